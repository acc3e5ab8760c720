#include "sys_main.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_eib_log.h"
#include "log.h"
#include "shell/base/analog_clock.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "sys_settings.h"

namespace {

constexpr int KEY_BACK = 5;
constexpr int PAGE_USER_FIRST = 0;
constexpr int PAGE_QUIT = 255;

const char kProgramName[] = "Quarzel Visualisierung\nQuarzel Gebäudeautomation";
const char kVersion[] = "4.251";
const char kBuildDate[] = "09092013";

}  // namespace

CQFrame_Sys_Main::CQFrame_Sys_Main(QWidget* parent) : CQFrame_FKey(parent, true) {
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int row = 0; row < 16; ++row) grid->setRowStretch(row, 1);
  for (int col = 0; col < 6; ++col) grid->setColumnStretch(col, 1);
  m_clock = new CAnalogClock(m_content);
  grid->addWidget(m_clock, 4, 1, 8, 4);
  auto* about = new QLabel(QStringLiteral("%1\n\nVersion: %2 (%3)")
                               .arg(QString::fromUtf8(kProgramName), QString::fromLatin1(kVersion),
                                    QString::fromLatin1(kBuildDate)),
                           m_content);
  about->setMinimumHeight(100);
  about->setAlignment(Qt::AlignCenter);
  grid->addWidget(about, 12, 2, 1, 2);

  const char* const keys[FKEY_COUNT] = {"Logik",  "Einstellungen", "Uhren",     nullptr,
                                        "Szenen", "Zurück",        "KNX Liste", "KNX Monitor",
                                        "Logger", nullptr,         "Beenden",   nullptr};
  for (int i = 0; i < FKEY_COUNT; ++i) {
    if (keys[i]) m_fkey[i]->setText(tr(keys[i]));
  }
}

bool CQFrame_Sys_Main::allowed_in_test_mode() {
  if (!g_test_mode) return true;
  ShowInfoBox(tr("Aufruf im Test- oder Editmode nicht möglich!"), 60);
  return false;
}

bool CQFrame_Sys_Main::allowed_for_user() {
  if (g_config.User == 0) return true;
  ShowInfoBox(tr("Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an."), 60);
  return false;
}

void CQFrame_Sys_Main::refuse_missing_screen() {
  // The same answer the main window gives for the screens this panel
  // does not have.
  ShowInfoBox(tr("Aufruf im Test- oder Editmode nicht möglich!"), 60);
}

void CQFrame_Sys_Main::OnFKey(int index) {
  HideAllDlg();
  switch (index) {
    case 0:  // "Logik"
      if (allowed_in_test_mode() && allowed_for_user()) refuse_missing_screen();
      return;
    case 1:  // "Einstellungen"
      if (!allowed_for_user()) return;
      if (!m_dlg_sys_settings) InitDlg(DLG_SYS_SETTINGS);
      HideDlg();
      m_dlg_sys_settings->ShowDlg();
      return;
    case 4:  // "Szenen"
      if (allowed_for_user()) refuse_missing_screen();
      return;
    case 2:  // "Uhren"
      ShowDlg_Timer(false);
      return;
    case 3:
      allowed_for_user();
      return;
    case KEY_BACK:
      if (CMainWindow_Services* main = MainServices()) main->set_page(PAGE_USER_FIRST);
      return;
    case 6:  // "KNX Liste"
      if (!allowed_in_test_mode() || !allowed_for_user()) return;
      if (!m_dlg_eib_unit_list) InitDlg(DLG_EIB_UNIT_LIST);
      HideDlg();
      m_dlg_eib_unit_list->show_list();
      return;
    case 7:  // "KNX Monitor"
      if (!allowed_for_user()) return;
      if (!m_dlg_eib_log) InitDlg(DLG_EIB_LOG);
      HideDlg();
      m_dlg_eib_log->show_log();
      return;
    case 8:  // "Logger"
      refuse_missing_screen();
      return;
    case 10:  // "Beenden"
      if (!allowed_for_user()) return;
      if (CMainWindow_Services* main = MainServices()) main->set_page(PAGE_QUIT);
      return;
    default:
      return;
  }
}

void CQFrame_Sys_Main::ShowDlg_Timer(bool force) {
  if (!allowed_in_test_mode()) return;
  if (!force && !allowed_for_user()) return;
  refuse_missing_screen();
}

void CQFrame_Sys_Main::InitDlg(int number) {
  ProgressShow(5, 10, tr("Erzeuge Dialoge..."), QString());
  if (number == DLG_SYS_SETTINGS) {
    write_log("init dialog m_dlg_sys_settings\n");
    ProgressSetText2(QStringLiteral("CQFrame_Sys_Settings"));
    m_dlg_sys_settings = new CQFrame_Sys_Settings(m_parent);
    m_dlg_sys_settings->setGeometry(geometry());
    m_dlg_sys_settings->HideDlg();
    connect(m_dlg_sys_settings, &CQFrame_FKey::signal_fkey, this,
            &CQFrame_Sys_Main::slot_fkey_Dlg_SysSettings);
  }
  if (number == DLG_EIB_LOG) {
    write_log("init dialog m_dlg_eib_log\n");
    ProgressSetText2(QStringLiteral("CDlg_Eib_Log"));
    m_dlg_eib_log = new CDlg_Eib_Log(m_parent);
    m_dlg_eib_log->setGeometry(geometry());
    m_dlg_eib_log->hide_log();
    connect(m_dlg_eib_log, &CQFrame_FKey::signal_fkey, this,
            &CQFrame_Sys_Main::slot_fkey_Dlg_EibLog);
  } else if (number == DLG_EIB_UNIT_LIST) {
    write_log("init dialog m_dlg_eib_unit_list\n");
    ProgressSetText2(QStringLiteral("CDlg_Config_Eib_Unit_List"));
    m_dlg_eib_unit_list = new CDlg_Config_Eib_Unit_List(m_parent);
    m_dlg_eib_unit_list->setGeometry(geometry());
    m_dlg_eib_unit_list->hide_list();
    connect(m_dlg_eib_unit_list, &CQFrame_FKey::signal_fkey, this,
            &CQFrame_Sys_Main::slot_fkey_Dlg_EibUnitList);
  }
  ProgressHide();
}

void CQFrame_Sys_Main::HideAllDlg() {
  if (m_dlg_sys_settings && m_dlg_sys_settings->isVisible()) m_dlg_sys_settings->HideDlg();
  if (m_dlg_eib_log && m_dlg_eib_log->isVisible()) m_dlg_eib_log->hide_log();
  if (m_dlg_eib_unit_list) m_dlg_eib_unit_list->hide_list();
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

void CQFrame_Sys_Main::SetGeometry(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  if (m_dlg_sys_settings) m_dlg_sys_settings->setGeometry(geometry());
  if (m_dlg_eib_log) m_dlg_eib_log->setGeometry(geometry());
  if (m_dlg_eib_unit_list) m_dlg_eib_unit_list->setGeometry(geometry());
}

void CQFrame_Sys_Main::OnEibTelegram(_eib_telegram telegram) {
  if (m_dlg_eib_log) m_dlg_eib_log->add_telegram(telegram);
}

void CQFrame_Sys_Main::OnSvrMsg(int id, uint32_t size, const char* payload) {
  if (m_dlg_sys_settings) m_dlg_sys_settings->OnSvrMsg(id, size, payload);
  if (m_dlg_eib_unit_list) m_dlg_eib_unit_list->on_svr_msg(id, size, payload);
}

void CQFrame_Sys_Main::ShowDlg_SysSettings(int tab) {
  HideAllDlg();
  if (!m_dlg_sys_settings) InitDlg(DLG_SYS_SETTINGS);
  HideDlg();
  m_dlg_sys_settings->ShowDlg();
  m_dlg_sys_settings->m_tab->setCurrentIndex(tab);
}

void CQFrame_Sys_Main::slot_fkey_Dlg_SysSettings(int index) { slot_fkey_Dlg_EibLog(index); }

void CQFrame_Sys_Main::slot_fkey_Dlg_EibLog(int index) {
  if (index != KEY_BACK) return;
  HideAllDlg();
  ShowDlg();
}

void CQFrame_Sys_Main::slot_fkey_Dlg_EibUnitList(int index) { slot_fkey_Dlg_EibLog(index); }
