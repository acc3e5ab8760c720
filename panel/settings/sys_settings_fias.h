// The settings page "FIAS": quarzel_fias.ini, the daemon's link to a hotel
// front-office system (service on, server address and port, protocol and 64
// rooms with name, room number and the data point written at check-in and
// check-out), written and sent to the daemon.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;

extern const char* const kSysSettingsFiasFile;

class CQFrame_Sys_Settings_FIAS : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  static constexpr int MENU_SELECT = 1;
  static constexpr int MENU_CLEAR = 2;
  // Table columns.
  static constexpr int COL_NAME = 0;
  static constexpr int COL_ROOM_NR = 1;
  static constexpr int COL_UNIT = 2;

  explicit CQFrame_Sys_Settings_FIAS(QWidget* parent);

  void RunMenuAction(int data);

  QCheckBox* m_enable = nullptr;
  QLineEdit* m_ip_addr = nullptr;
  QSpinBox* m_port = nullptr;
  QComboBox* m_protokol = nullptr;
  QPushButton* m_reset = nullptr;
  QTableWidget* m_table = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;

 public slots:
  void slot_tab_customContextMenuRequested(const QPoint& pos);
  void slot_fias_eib_unit_selected(const QString name);
  void slot_reset();

 protected:
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  bool InputsAccepted() override;
  void BeforeWrite() override;
};
