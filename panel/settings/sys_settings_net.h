// The settings page "Netzwerk": the daemon's quarzel_network.ini (UDP
// telegram broadcast between daemons, the message link's port and the
// password a panel must give) and the address of the daemon this panel
// connects to ([Network] IpAdressServer of quarzel.ini). A save writes both
// files, asks the daemon to re-initialise its parts (message 500), sends the
// network file and, when the server address or port changed, moves the
// panel's link there.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class QCheckBox;
class QLineEdit;

extern const char* const kSysSettingsNetFile;

class CQFrame_Sys_Settings_Net : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  explicit CQFrame_Sys_Settings_Net(QWidget* parent);

  QLineEdit* m_broadcast_ip = nullptr;
  QLineEdit* m_broadcast_port = nullptr;
  QCheckBox* m_broadcast_send = nullptr;
  QCheckBox* m_broadcast_receive = nullptr;
  QCheckBox* m_broadcast_block = nullptr;
  QLineEdit* m_server_ip = nullptr;
  QLineEdit* m_server_password = nullptr;
  QLineEdit* m_server_port = nullptr;

 public slots:
  bool slot_save() override;

 protected:
  void BuildInputs(QGridLayout* grid) override;
  void AfterBuild(QGridLayout*) override;
  void AfterLoad() override;
};
