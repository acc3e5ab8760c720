// CQFrame_Sys_Main: the system menu, the full-screen twelve-key page from
// which a user reaches every screen that is not a visualisation page. The
// main window builds exactly one, keeps it hidden while a user page shows
// and hands it every received telegram. It decides who may open what (the
// root user only for most keys; some keys are refused in test mode), builds
// each sub-page on its first opening with the menu's position and size, and
// comes back when a sub-page's "Zurück" key is pressed.
//
// Of the sub-pages the panel has the settings container ("Einstellungen"),
// the bus monitor ("KNX Monitor") and the data-point list ("KNX Liste");
// the keys of the others make their checks and then answer that the
// screen is not available in this panel.
//
// GUI thread only.
#pragma once

#include "eib_telegram.h"
#include "shell/base/fkey_frame.h"

class CAnalogClock;
class CDlg_Config_Eib_Unit_List;
class CDlg_Eib_Log;
class CQFrame_Sys_Settings;

class CQFrame_Sys_Main : public CQFrame_FKey {
  Q_OBJECT

 public:
  // Sub-page numbers of InitDlg.
  static constexpr int DLG_SYS_SETTINGS = 0;
  static constexpr int DLG_EIB_LOG = 5;
  static constexpr int DLG_EIB_UNIT_LIST = 6;

  explicit CQFrame_Sys_Main(QWidget* parent);

  void SetGeometry(int x, int y, int w, int h);
  void ShowDlg();
  void HideDlg();
  // Opens the time programs screen; force skips the root check.
  void ShowDlg_Timer(bool force);
  void OnFKey(int index) override;
  void OnEibTelegram(_eib_telegram telegram);
  // Every message from the daemon, to every sub-page built so far.
  void OnSvrMsg(int id, uint32_t size, const char* payload);
  // Opens the settings container on tab (any user).
  void ShowDlg_SysSettings(int tab);
  // Creates sub-page number on its first use.
  void InitDlg(int number);
  void HideAllDlg();

  CAnalogClock* m_clock;
  CDlg_Eib_Log* m_dlg_eib_log = nullptr;
  CDlg_Config_Eib_Unit_List* m_dlg_eib_unit_list = nullptr;
  CQFrame_Sys_Settings* m_dlg_sys_settings = nullptr;

 public slots:
  void slot_fkey_Dlg_SysSettings(int index);
  void slot_fkey_Dlg_EibLog(int index);
  void slot_fkey_Dlg_EibUnitList(int index);

 private:
  // The checks of the keys: false (after the refusal box) when refused.
  bool allowed_in_test_mode();
  bool allowed_for_user();
  // A screen this panel does not have.
  void refuse_missing_screen();
};
