// The settings page "KNX/EIB": the daemon's bus access (quarzel_eibd.ini):
// on switch, TP-UART or up to eight KNXnet/IP tunnelling gateways, TP-UART
// settings, the sender address and the time-server, date-server and scene
// data points; and the state of the bus access as the daemon reports it
// (MSG_EIB_STATE), one state per gateway in KNXnet/IP mode.
//
// The gateway combo box switches which gateway the address, port and use
// widgets show; a switch puts the shown gateway into CConfig's record, where
// an unsaved gateway edit stays an unsaved edit of the page until it is
// saved or dropped.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "config.h"
#include "sys_settings_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

extern const char* const kSysSettingsEibFile;

class CQFrame_Sys_Settings_Eib : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  static constexpr int kModeKnxNetIp = 2;

  explicit CQFrame_Sys_Settings_Eib(QWidget* parent);

  // 42 shows the bus state, 62 of quarzel_eibd.ini reloads.
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // The state label from the state of the gateway shown.
  void ShowGatewayState();

  QCheckBox* m_use_it = nullptr;
  QCheckBox* m_loopback = nullptr;
  QCheckBox* m_linked = nullptr;
  QComboBox* m_mode = nullptr;
  QComboBox* m_gateway = nullptr;
  QLineEdit* m_gateway_addr = nullptr;
  QLineEdit* m_gateway_port = nullptr;
  QCheckBox* m_gateway_use = nullptr;
  QCheckBox* m_ignore_errors = nullptr;
  QLabel* m_state = nullptr;
  QLineEdit* m_comm_port = nullptr;
  QSpinBox* m_sleeptime = nullptr;
  QSpinBox* m_readtime = nullptr;
  QCheckBox* m_routing = nullptr;
  QSpinBox* m_sender[3] = {};
  QLabel* m_timeserver = nullptr;
  QLabel* m_dateserver = nullptr;
  QLabel* m_scene = nullptr;
  uint8_t m_gateway_state[EIBD_TUNNEL_COUNT][4] = {};
  int m_current_gateway = 0;

 public slots:
  void slot_combo_uart_mode_activated(int mode);
  void slot_combo_gateway_activated(int index);
  void slot_button_sel_eib_addr_timeserver();
  void slot_button_clr_eib_addr_timeserver();
  void slot_button_sel_eib_addr_dateserver();
  void slot_button_clr_eib_addr_dateserver();
  void slot_button_sel_eib_addr_scene();
  void slot_button_clr_eib_addr_scene();
  void slot_button_sel_eib_addr(QLabel* label);
  void slot_button_clr_eib_addr(QLabel* label);

 protected:
  void BuildInputs(QGridLayout* grid) override;
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  bool InputsAccepted() override;
  void BeforeWrite() override;
  void AfterWrite() override;

 private:
  void ShowGateway(int index);
  // The shown gateway's address, port and use flag into the store.
  void StoreGateway();
};
