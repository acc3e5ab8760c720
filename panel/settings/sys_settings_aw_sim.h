// The settings page "Anwesenheitssimulation": quarzel_aw_sim.ini, the
// daemon's presence simulation (service on, recording length, test switch
// and 66 data points: recording start/stop, replay start/stop and 64
// devices), written and sent to the daemon; "Reset" asks the daemon to
// discard the recording.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class QCheckBox;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;

extern const char* const kSysSettingsAwSimFile;

class CQFrame_Sys_Settings_AW_Sim : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  // Context-menu entries (action data).
  static constexpr int MENU_SELECT = 1;
  static constexpr int MENU_CLEAR = 2;

  explicit CQFrame_Sys_Settings_AW_Sim(QWidget* parent);

  // Once created: 62 of its own file reloads, 151 shows "Aufzeichnung
  // gelöscht!"; visible or not.
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // What a context-menu entry does to the current row.
  void RunMenuAction(int data);

  QCheckBox* m_enable = nullptr;
  QSpinBox* m_record_days = nullptr;
  QCheckBox* m_record_test = nullptr;
  QPushButton* m_reset = nullptr;
  QTableWidget* m_table = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;

 public slots:
  void slot_tab_customContextMenuRequested(const QPoint& pos);
  void slot_aw_sim_eib_unit_selected(const QString name);
  void slot_reset();

 protected:
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  void BeforeWrite() override;
};
