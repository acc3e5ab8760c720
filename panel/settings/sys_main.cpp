/*
 * Runs the system menu: a key press is checked against test mode and user where the key asks for
 * it, the sub-page is built if its pointer is still null, the menu hides and the sub-page shows. A
 * sub-page's key signal comes back through its slot to BackFromPage, which shows the menu again
 * once the sub-page has hidden itself. HideDlg also hides the sub-pages, so it has to run before
 * the chosen one is shown. Built pages stay in their pointers and are reused, and three of them
 * receive telegrams even while hidden.
 */
#include "sys_main.h"

#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "controls/control_menu_dialog.h"
#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_eib_log.h"
#include "log.h"
#include "logging/log_page.h"
#include "logging/timer_page.h"
#include "logic/logic_gui_page.h"
#include "logic/logic_script.h"
#include "scene_page.h"
#include "shell/base/analog_clock.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "sys_settings.h"

namespace {

constexpr int KEY_BACK = 5;
constexpr int PAGE_USER_FIRST = 0;

const char kProgramName[] = QT_TR_NOOP("Quarzel Visualisierung\nQuarzel Gebäudeautomation");
const char kVersion[] = "4.251";
const char kBuildDate[] = "09092013";

}  // namespace

CQFrame_Sys_Main::CQFrame_Sys_Main(QWidget* parent) : CQFrame_FKey(parent, true) {
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(0, 0, 0, 0);
  // Equal stretch gives the empty cells space too: the clock covers rows 4 to 11 of 0 to 15 and
  // columns 1 to 4 of 0 to 5, which puts it in the middle, with the version text in row 12 below
  // it.
  for (int row = 0; row < 16; ++row) grid->setRowStretch(row, 1);
  for (int col = 0; col < 6; ++col) grid->setColumnStretch(col, 1);
  m_clock = new CAnalogClock(m_content);
  grid->addWidget(m_clock, 4, 1, 8, 4);
  auto* about = new QLabel(
      QStringLiteral("%1\n\nVersion: %2 (%3)")
          .arg(tr(kProgramName), QString::fromLatin1(kVersion), QString::fromLatin1(kBuildDate)),
      m_content);
  about->setMinimumHeight(100);
  about->setAlignment(Qt::AlignCenter);
  grid->addWidget(about, 12, 2, 1, 2);

  const char* const keys[FKEY_COUNT] = {QT_TR_NOOP("Logik"),     QT_TR_NOOP("Einstellungen"),
                                        QT_TR_NOOP("Uhren"),     nullptr,
                                        QT_TR_NOOP("Szenen"),    QT_TR_NOOP("Zurück"),
                                        QT_TR_NOOP("KNX Liste"), QT_TR_NOOP("KNX Monitor"),
                                        QT_TR_NOOP("Logger"),    nullptr,
                                        QT_TR_NOOP("Beenden"),   nullptr};
  // A null entry leaves its key's text untouched. The position in keys is the index that OnFKey
  // switches on, so the two have to change together.
  for (int i = 0; i < FKEY_COUNT; ++i) {
    if (keys[i]) m_fkey[i]->setText(tr(keys[i]));
  }
}

bool CQFrame_Sys_Main::AllowedInTestMode() {
  if (!g_test_mode) return true;
  ShowInfoBox(tr("Aufruf im Test- oder Editmode nicht möglich!"), 60);
  return false;
}

// User number 0 is the one let through, the root user of the message; any other number gets the
// box.
bool CQFrame_Sys_Main::AllowedForUser() {
  if (g_config.User == 0) return true;
  ShowInfoBox(tr("Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an."), 60);
  return false;
}

// Open sub-pages are hidden before any check, so a refused key closes them as well. The checks
// come before InitDlg, so a refusal never builds a page. The logger key makes no check, and the
// timer key leaves its checks to ShowDlg_Timer.
void CQFrame_Sys_Main::OnFKey(int index) {
  HideAllDlg();
  switch (index) {
    case 0:  // "Logik"
      // The && stops at the first refusal, so one press brings up one box at most.
      if (AllowedInTestMode() && AllowedForUser()) RunLogicMenu();
      return;
    case 1:  // "Einstellungen"
      if (!AllowedForUser()) return;
      if (!m_dlg_sys_settings) InitDlg(DLG_SYS_SETTINGS);
      // Has to come before ShowDlg: it hides the sub-pages and restarts the screensaver countdown,
      // which the settings container then sets to 0 as it shows.
      HideDlg();
      m_dlg_sys_settings->ShowDlg();
      return;
    case 4:  // "Szenen"
      if (!AllowedForUser()) return;
      if (!m_dlg_scene) InitDlg(DLG_SCENE);
      HideDlg();
      m_dlg_scene->ShowDlg();
      return;
    case 2:  // "Uhren"
      ShowDlg_Timer(false);
      return;
    case 3:
      AllowedForUser();
      return;
    case KEY_BACK:
      if (CMainWindow_Services* main = MainServices()) main->set_page(PAGE_USER_FIRST);
      return;
    case 6:  // "KNX Liste"
      if (!AllowedInTestMode() || !AllowedForUser()) return;
      if (!m_dlg_eib_unit_list) InitDlg(DLG_EIB_UNIT_LIST);
      HideDlg();
      m_dlg_eib_unit_list->show_list();
      return;
    case 7:  // "KNX Monitor"
      if (!AllowedForUser()) return;
      if (!m_dlg_eib_log) InitDlg(DLG_EIB_LOG);
      HideDlg();
      m_dlg_eib_log->show_log();
      return;
    case 8:  // "Logger"
      if (!m_dlg_log) InitDlg(DLG_LOG);
      HideDlg();
      m_dlg_log->ShowDlg();
      return;
    case 10:  // "Beenden"
      if (!AllowedForUser()) return;
      if (CMainWindow_Services* main = MainServices()) main->set_page(PAGE_QUIT);
      return;
    default:
      return;
  }
}

// Makes no user check of its own. The tab is chosen once the container is visible, because
// OnTabChanged deals with unsaved edits of the tab being left only then.
void CQFrame_Sys_Main::ShowDlg_SysSettings(int tab) {
  HideAllDlg();
  if (!m_dlg_sys_settings) InitDlg(DLG_SYS_SETTINGS);
  HideDlg();
  m_dlg_sys_settings->ShowDlg();
  m_dlg_sys_settings->m_tab->setCurrentIndex(tab);
}

// Test mode refuses even when force is set; force skips the user check alone.
void CQFrame_Sys_Main::ShowDlg_Timer(bool force) {
  if (!AllowedInTestMode()) return;
  if (!force && !AllowedForUser()) return;
  if (!m_dlg_timer) InitDlg(DLG_TIMER);
  HideDlg();
  m_dlg_timer->ShowDlg();
}

void CQFrame_Sys_Main::RunLogicMenu() {
  CControl_Menu_Dialog menu(this, QCursor::pos());
  CControl_Menu_Dialog::add_item(menu.menu(), tr("Logik GUI"), MENU_LOGIC_GUI);
  CControl_Menu_Dialog::add_item(menu.menu(), tr("Logik Script"), MENU_LOGIC_SCRIPT);
  int chosen = 0;
  // A false result means that no entry was picked, and chosen is then not looked at.
  if (!menu.run(chosen)) {
    ShowDlg();
  } else if (chosen == MENU_LOGIC_GUI) {
    ShowDlg_Logic_Gui();
  } else if (chosen == MENU_LOGIC_SCRIPT) {
    ShowDlg_Logic_Script();
  }
}

// Checks the user itself because it can be called without the key's check. The check comes before
// anything is hidden, so a refusal leaves the present screen as it is.
void CQFrame_Sys_Main::ShowDlg_Logic_Gui() {
  if (!AllowedForUser()) return;
  HideAllDlg();
  if (!m_dlg_logic_gui) InitDlg(DLG_LOGIC_GUI);
  HideDlg();
  m_dlg_logic_gui->show_page();
}

void CQFrame_Sys_Main::ShowDlg_Logic_Script() {
  if (!AllowedForUser()) return;
  HideAllDlg();
  if (!m_dlg_logic_script) InitDlg(DLG_LOGIC_SCRIPT);
  HideDlg();
  m_dlg_logic_script->show_page();
}

// The connection is what brings the menu back, so a new sub-page has to pass through here with a
// slot that ends in BackFromPage.
void CQFrame_Sys_Main::AdoptPage(CQFrame_FKey* page, void (CQFrame_Sys_Main::*slot)(int)) {
  page->setGeometry(geometry());
  connect(page, &CQFrame_FKey::signal_fkey, this, slot);
}

// Callers test the page's pointer first: a second call with the same number would build another
// page and overwrite the pointer to the first. Each page is hidden right after it is built, so the
// caller decides when it shows.
void CQFrame_Sys_Main::InitDlg(int number) {
  ProgressShow(5, 10, tr("Erzeuge Dialoge..."), QString());
  switch (number) {
    case DLG_SYS_SETTINGS:
      write_log("init dialog m_dlg_sys_settings\n");
      ProgressSetText2(QStringLiteral("CQFrame_Sys_Settings"));
      // Built on m_parent and not on the menu itself, since Qt hides child widgets along with
      // their parent and HideDlg hides the menu.
      m_dlg_sys_settings = new CQFrame_Sys_Settings(m_parent);
      AdoptPage(m_dlg_sys_settings, &CQFrame_Sys_Main::slot_fkey_Dlg_SysSettings);
      m_dlg_sys_settings->HideDlg();
      break;
    case DLG_LOGIC_GUI:
      write_log("init dialog m_dlg_logic_gui\n");
      ProgressSetText2(QStringLiteral("CQFrame_Logic_GUI"));
      m_dlg_logic_gui = new CQFrame_Logic_GUI(m_parent);
      AdoptPage(m_dlg_logic_gui, &CQFrame_Sys_Main::slot_fkey_Dlg_Logic_Gui);
      m_dlg_logic_gui->hide_page();
      break;
    case DLG_LOGIC_SCRIPT:
      write_log("init dialog m_dlg_logic_script\n");
      ProgressSetText2(QStringLiteral("CQFrame_Logic_Script"));
      m_dlg_logic_script = new CQFrame_Logic_Script(m_parent);
      AdoptPage(m_dlg_logic_script, &CQFrame_Sys_Main::slot_fkey_Dlg_Logic_Script);
      m_dlg_logic_script->hide_page();
      break;
    case DLG_EIB_LOG:
      write_log("init dialog m_dlg_eib_log\n");
      ProgressSetText2(QStringLiteral("CDlg_Eib_Log"));
      m_dlg_eib_log = new CDlg_Eib_Log(m_parent);
      AdoptPage(m_dlg_eib_log, &CQFrame_Sys_Main::slot_fkey_Dlg_EibLog);
      m_dlg_eib_log->hide_log();
      break;
    case DLG_TIMER:
      write_log("init dialog m_dlg_timer\n");
      ProgressSetText2(QStringLiteral("CQFrame_Timer"));
      m_dlg_timer = new CQFrame_Timer(m_parent);
      AdoptPage(m_dlg_timer, &CQFrame_Sys_Main::slot_fkey_Dlg_Timer);
      m_dlg_timer->HideDlg();
      break;
    case DLG_SCENE:
      write_log("init dialog m_dlg_scene\n");
      ProgressSetText2(QStringLiteral("CQFrame_Scene"));
      m_dlg_scene = new CQFrame_Scene(m_parent);
      AdoptPage(m_dlg_scene, &CQFrame_Sys_Main::slot_fkey_Dlg_Scene);
      m_dlg_scene->HideDlg();
      break;
    case DLG_LOG:
      write_log("init dialog m_dlg_log\n");
      ProgressSetText2(QStringLiteral("CQFrame_Log"));
      m_dlg_log = new CQFrame_Log(m_parent);
      AdoptPage(m_dlg_log, &CQFrame_Sys_Main::slot_fkey_Dlg_Log);
      m_dlg_log->HideDlg();
      break;
    case DLG_EIB_UNIT_LIST:
      write_log("init dialog m_dlg_eib_unit_list\n");
      ProgressSetText2(QStringLiteral("CDlg_Config_Eib_Unit_List"));
      m_dlg_eib_unit_list = new CDlg_Config_Eib_Unit_List(m_parent);
      AdoptPage(m_dlg_eib_unit_list, &CQFrame_Sys_Main::slot_fkey_Dlg_EibUnitList);
      m_dlg_eib_unit_list->hide_list();
      break;
    default:
      break;
  }
  // Reached from the default branch too, so the progress display opened above is closed for an
  // unknown number as well.
  ProgressHide();
}

// Pages not built yet are null and skipped. Hidden ones are skipped too, so side effects of
// hiding, such as the settings container restarting the screensaver countdown, come only from a
// page that was showing.
void CQFrame_Sys_Main::HideAllDlg() {
  if (m_dlg_sys_settings && m_dlg_sys_settings->isVisible()) m_dlg_sys_settings->HideDlg();
  if (m_dlg_timer && m_dlg_timer->isVisible()) m_dlg_timer->HideDlg();
  if (m_dlg_logic_gui && m_dlg_logic_gui->isVisible()) m_dlg_logic_gui->hide_page();
  if (m_dlg_logic_script && m_dlg_logic_script->isVisible()) m_dlg_logic_script->hide_page();
  if (m_dlg_eib_log && m_dlg_eib_log->isVisible()) m_dlg_eib_log->hide_log();
  if (m_dlg_scene && m_dlg_scene->isVisible()) m_dlg_scene->HideDlg();
  if (m_dlg_log && m_dlg_log->isVisible()) m_dlg_log->HideDlg();
  if (m_dlg_eib_unit_list && m_dlg_eib_unit_list->isVisible()) m_dlg_eib_unit_list->hide_list();
}

void CQFrame_Sys_Main::HideDlg() {
  hide_page();
  HideAllDlg();
  g_screensaver_countdown = g_config.ScreensaverSeconds;
}

void CQFrame_Sys_Main::ShowDlg() {
  g_screensaver_countdown = 0;
  if (CMainWindow_Services* main = MainServices()) main->hide_screensaver();
  show_page();
  HideAllDlg();
}

// Sub-pages built later get the rectangle from AdoptPage. A new sub-page pointer has to be added
// to this list and to HideAllDlg.
void CQFrame_Sys_Main::SetGeometry(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  for (QWidget* page : std::initializer_list<QWidget*>{
           m_dlg_sys_settings, m_dlg_timer, m_dlg_logic_gui, m_dlg_logic_script, m_dlg_eib_log,
           m_dlg_scene, m_dlg_log, m_dlg_eib_unit_list}) {
    if (page) page->setGeometry(geometry());
  }
}

// Pages receive telegrams whether shown or hidden, but only once they are built: one that arrives
// before the bus monitor is first opened does not reach it from here.
void CQFrame_Sys_Main::OnEibTelegram(_eib_telegram telegram) {
  if (m_dlg_logic_gui) m_dlg_logic_gui->receive_telegram(&telegram);
  if (m_dlg_logic_script) m_dlg_logic_script->receive_telegram(&telegram);
  if (m_dlg_eib_log) m_dlg_eib_log->add_telegram(telegram);
}

// Relies on running inside a slot called by a sub-page's signal, because sender() then gives the
// page whose key was pressed. A page that is still visible has refused to close and is left alone;
// without a sender the menu simply shows.
void CQFrame_Sys_Main::BackFromPage(int index) {
  if (index != KEY_BACK) return;
  // A page whose edits could not be saved stays shown.
  auto* page = qobject_cast<QWidget*>(sender());
  if (page != nullptr && page->isVisible()) return;
  // Comes before ShowDlg so that a settings container still open restarts the screensaver
  // countdown before ShowDlg sets it to 0, not after.
  HideAllDlg();
  ShowDlg();
}

void CQFrame_Sys_Main::slot_fkey_Dlg_SysSettings(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_EibLog(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_Logic_Gui(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_Logic_Script(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_Timer(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_Scene(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_Log(int index) { BackFromPage(index); }
void CQFrame_Sys_Main::slot_fkey_Dlg_EibUnitList(int index) { BackFromPage(index); }
