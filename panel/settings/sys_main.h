// CQFrame_Sys_Main: the system menu, the full-screen twelve-key page from
// which a user reaches every screen that is not a visualisation page. The
// main window builds exactly one, keeps it hidden while a user page shows
// and hands it every received telegram. It decides who may open what (the
// root user only for most keys; some keys are refused in test mode), builds
// each sub-page on its first opening with the menu's position and size, and
// comes back when a sub-page's "Zurück" key is pressed.
//
// The sub-pages are the settings container ("Einstellungen"), the logic
// editor and the script page ("Logik"), the bus monitor ("KNX Monitor"), the
// data-point list ("KNX Liste"), the time programs ("Uhren"), the scene
// editor ("Szenen") and the data-logger page ("Logger", for every user and
// also in test mode); each subscribes to the daemon's messages it handles.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "eib_telegram.h"
#include "shell/base/fkey_frame.h"

class CAnalogClock;
class CDlg_Config_Eib_Unit_List;
class CDlg_Eib_Log;
class CQFrame_Log;
class CQFrame_Logic_GUI;
class CQFrame_Logic_Script;
class CQFrame_Scene;
class CQFrame_Sys_Settings;
class CQFrame_Timer;

class CQFrame_Sys_Main : public CQFrame_FKey {
  Q_OBJECT

 public:
  // Sub-page numbers of InitDlg.
  static constexpr int DLG_SYS_SETTINGS = 0;
  static constexpr int DLG_LOGIC_GUI = 2;
  static constexpr int DLG_LOGIC_SCRIPT = 3;
  static constexpr int DLG_EIB_LOG = 5;
  static constexpr int DLG_TIMER = 6;
  static constexpr int DLG_SCENE = 7;
  static constexpr int DLG_LOG = 8;
  static constexpr int DLG_EIB_UNIT_LIST = 9;
  // Key indexes the main window presses for its special screens.
  static constexpr int KEY_SCENES = 4;
  static constexpr int KEY_LOGGER = 8;
  // Entries of the F1 pop-up menu.
  static constexpr int MENU_LOGIC_GUI = 1;
  static constexpr int MENU_LOGIC_SCRIPT = 2;

  explicit CQFrame_Sys_Main(QWidget* parent);

  void SetGeometry(int x, int y, int w, int h);
  void ShowDlg();
  void HideDlg();
  // Opens the settings container on tab (any user).
  void ShowDlg_SysSettings(int tab);
  // Opens the time programs screen; force skips the root check.
  void ShowDlg_Timer(bool force);
  // The logic editor and the script page (F1 pop-up, pages 249 and 248).
  void ShowDlg_Logic_Gui();
  void ShowDlg_Logic_Script();
  void OnFKey(int index) override;
  void OnEibTelegram(_eib_telegram telegram);
  // Creates sub-page number on its first use.
  void InitDlg(int number);
  void HideAllDlg();

  CAnalogClock* m_clock;
  CQFrame_Sys_Settings* m_dlg_sys_settings = nullptr;
  CDlg_Eib_Log* m_dlg_eib_log = nullptr;
  CQFrame_Timer* m_dlg_timer = nullptr;
  CQFrame_Logic_GUI* m_dlg_logic_gui = nullptr;
  CQFrame_Logic_Script* m_dlg_logic_script = nullptr;
  CQFrame_Scene* m_dlg_scene = nullptr;
  CQFrame_Log* m_dlg_log = nullptr;
  CDlg_Config_Eib_Unit_List* m_dlg_eib_unit_list = nullptr;

 public slots:
  // A sub-page's key index 5 ("Zurück") brings the menu back.
  void slot_fkey_Dlg_SysSettings(int index);
  void slot_fkey_Dlg_EibLog(int index);
  void slot_fkey_Dlg_Timer(int index);
  void slot_fkey_Dlg_Logic_Gui(int index);
  void slot_fkey_Dlg_Logic_Script(int index);
  void slot_fkey_Dlg_Scene(int index);
  void slot_fkey_Dlg_Log(int index);
  void slot_fkey_Dlg_EibUnitList(int index);

 private:
  // The checks of the keys: false (after the refusal box) when refused.
  bool AllowedInTestMode();
  bool AllowedForUser();
  // The F1 pop-up; the menu shows itself again when nothing was chosen.
  void RunLogicMenu();
  // The body of every slot_fkey_Dlg_*.
  void BackFromPage(int index);
  // Gives a new sub-page the menu's geometry and connects its keys.
  void AdoptPage(CQFrame_FKey* page, void (CQFrame_Sys_Main::*slot)(int));
};
