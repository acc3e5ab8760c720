// Main window: the page widgets, page switching with the user rights, the
// special screens and the time programs entry.
#include <QDialog>
#include <QLabel>
#include <utility>

#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "log.h"
#include "main_window.h"
#include "screensaver.h"
#include "logging/timer_page.h"
#include "settings/scene_page.h"
#include "settings/sys_main.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"
#include "top_bar.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

// --- page widgets ----------------------------------------------------------------

void CDlg_Quarzel_Main::CreatePages() {
  // A page's index in m_pages is its page number for page(), SwitchPage() and the rights tables,
  // so the containers must be pushed in ascending order.
  const int count = VisuUserPageCount();
  m_pages.reserve(count);
  for (int n = 0; n < count; ++n) {
    ProgressSetText1(QString("Init User Dialog: %1").arg(n + 1));
    auto* page = new CQFrame_Eib_Control_Container(this, n);
    // Qt shows a child that was never explicitly hidden together with its parent, so each page is
    // hidden before the main window appears.
    page->hide_page();
    page->m_page_number = n;
    // With the filter installed, the main window's eventFilter() gets each event of the page
    // before the page itself does.
    page->installEventFilter(this);
    m_pages.push_back(page);
    ProgressStep();
  }
}

void CDlg_Quarzel_Main::DeletePages() {
  // Deleting a child also takes it out of its parent's child list, so Qt does not delete it a
  // second time. Clearing the vector afterwards makes page() return nullptr for every number
  // instead of a dangling pointer.
  for (CQFrame_Eib_Control_Container* page : m_pages) delete page;
  m_pages.clear();
}

void CDlg_Quarzel_Main::PlacePages(int x, int y, int width, int height) {
  for (CQFrame_Eib_Control_Container* page : m_pages) page->set_page_geometry(x, y, width, height);
}

void CDlg_Quarzel_Main::CreateUserDialogs() {
  const int count = static_cast<int>(m_pages.size());
  ProgressShow(0, count, "Create User Dialog", QString());
  for (int n = 0; n < count; ++n) {
    CQFrame_Eib_Control_Container* page = m_pages[n];
    ProgressSetText1(QString("Init User Dialog: %1").arg(n + 1));
    // The number is assigned again because swap_pages() exchanges the pointers only and leaves
    // m_page_number as it was.
    page->m_page_number = n;
    page->load_page(n, false);
    const int controls = static_cast<int>(page->m_controls.size());
    write_log("Init User Dialog: %d, Controls: %d\n", n, controls);
    ProgressSetText2(QString("Controls: %1").arg(controls));
    ProgressStep();
  }
  // A second pass, because update_menu_controls() is to run only when every page has been loaded.
  // The progress bar stays at its end value meanwhile.
  for (int n = 0; n < count; ++n) {
    ProgressSetValue(count);
    ProgressSetText1(QString("Init User Dialog: %1").arg(n + 1));
    m_pages[n]->update_menu_controls();
  }
  ProgressHide();
}

void CDlg_Quarzel_Main::swap_pages(int a, int b) {
  const int count = static_cast<int>(m_pages.size());
  // If either index is out of range, nothing is exchanged. Equal indexes are harmless.
  if (a < 0 || b < 0 || a >= count || b >= count) return;
  std::swap(m_pages[a], m_pages[b]);
}

CQFrame_Eib_Control_Container* CDlg_Quarzel_Main::page(int n) const {
  // Callers may pass any number: page_caption() turns the nullptr into an empty string,
  // page_has_controls() and page_visible() into false, and SwitchPage() into no change.
  if (n < 0 || n >= static_cast<int>(m_pages.size())) return nullptr;
  return m_pages[n];
}

bool CDlg_Quarzel_Main::page_visible(int n) {
  CQFrame_Eib_Control_Container* p = page(n);
  return p && p->isVisible();
}

int CDlg_Quarzel_Main::visible_page() const {
  // Gives the lowest index if several pages should be visible, and -1 if none is, for example
  // while a special screen has replaced the pages.
  for (size_t n = 0; n < m_pages.size(); ++n) {
    if (m_pages[n]->isVisible()) return static_cast<int>(n);
  }
  return -1;
}

QString CDlg_Quarzel_Main::page_caption(int n) const {
  CQFrame_Eib_Control_Container* p = page(n);
  return p ? p->caption_line() : QString();
}

bool CDlg_Quarzel_Main::page_has_controls(int n) const {
  CQFrame_Eib_Control_Container* p = page(n);
  return p && p->m_has_controls;
}

int CDlg_Quarzel_Main::top_bar_height() { return m_menu_top->minimumHeight(); }

void CDlg_Quarzel_Main::set_top_bar_style(const QColor& bg, const QColor& font) {
  m_menu_top->set_style(bg, font);
}

void CDlg_Quarzel_Main::HideAllPages() {
  for (CQFrame_Eib_Control_Container* p : m_pages) {
    if (p->isVisible()) p->hide_page();
  }
}

void CDlg_Quarzel_Main::SetCaption(const QString& text) { m_menu_top->set_caption(text); }

// --- rights --------------------------------------------------------------------------

bool CDlg_Quarzel_Main::MayShowPage(int user, int page) {
  // The table is read only with indexes inside its bounds. User 0 has no lookup and sees every
  // page; for user 2 and page 3 the entry ShowDlg[2][3] decides, and any value but 0 grants the
  // page.
  if (user <= 0 || user >= USER_COUNT || page >= USER_PAGE_COUNT || page < 0) return true;
  return g_config.m_users_config.ShowDlg[user][page] != 0;
}

bool CDlg_Quarzel_Main::MayOperatePage(int user, int page) {
  // Separate from the right to see a page: with ShowDlg set and OperateDlg at 0, SwitchPage()
  // shows the page with its controls disabled.
  if (user <= 0 || user >= USER_COUNT || page >= USER_PAGE_COUNT || page < 0) return true;
  return g_config.m_users_config.OperateDlg[user][page] != 0;
}

// --- page switching ---------------------------------------------------------------------

void CDlg_Quarzel_Main::SetPage(int n) {
  // The installer's page change leaves the editors shown (the program's end
  // asks for itself).
  if (n != PAGE_QUIT && !LeaveShownEditors()) return;
  // Calling SwitchPage() directly skips the question to the open editors, so a page change by the
  // user belongs in SetPage().
  SwitchPage(n);
}

void CDlg_Quarzel_Main::SwitchPage(int n) {
  ResetScreensaver();
  // The special screens occupy one closed range of numbers that ends with PAGE_QUIT. They are
  // sorted out before page() is asked, and a number in the range without its own case ends in the
  // default branch of OpenSpecialScreen().
  if (n >= PAGE_CLEAN_SCREEN && n <= PAGE_QUIT) {
    OpenSpecialScreen(n);
    return;
  }
  CQFrame_Eib_Control_Container* p = page(n);
  // Nothing has been hidden up to here, so an unknown number leaves the present page on screen.
  if (!p) return;
  m_sys_main->HideDlg();
  HideAllPages();
  // The controls get their state before the page is shown, so that it does not appear operable to
  // a user who may only look at it.
  p->set_controls_enabled(MayOperatePage(g_config.User, n));
  if (MayShowPage(g_config.User, n)) p->show();
  SetCaption(page_caption(n));
}

void CDlg_Quarzel_Main::RefuseInTestMode() {
  ShowInfoBox(tr("Aufruf im Test- oder Editmode nicht möglich!"), 60);
}

void CDlg_Quarzel_Main::RefuseMissingScreen() {
  // Screens this panel build does not have answer with the refusal text.
  ShowInfoBox(tr("Aufruf im Test- oder Editmode nicht möglich!"), 60);
}

void CDlg_Quarzel_Main::OpenSpecialScreen(int n) {
  switch (n) {
    case PAGE_CLEAN_SCREEN:
      RunCleanScreen();
      return;
    case PAGE_NONE:
      // Outside test mode this number does nothing and the present page stays.
      if (g_test_mode) RefuseInTestMode();
      return;
    case PAGE_TIMERS:
      // A null caller marks an opening by page number, which OnButtonLeft_Clock() grants to user 0
      // only.
      OnButtonLeft_Clock(0, nullptr);
      return;
    case PAGE_LOGON:
      if (g_test_mode) {
        RefuseInTestMode();
      } else {
        m_menu_top->slot_button_user_logon();
      }
      return;
    case PAGE_QUIT:
      Quit();
      return;
    case PAGE_SCRIPT:
    case PAGE_LOGIC:
      if (g_test_mode) {
        RefuseInTestMode();
        return;
      }
      // Reached only after the test mode check, so a refused call leaves both the caption and the
      // page as they were.
      SetCaption(n == PAGE_SCRIPT ? QStringLiteral("Script") : tr("Logiken"));
      HideAllPages();
      if (n == PAGE_SCRIPT) {
        m_sys_main->ShowDlg_Logic_Script();
      } else {
        m_sys_main->ShowDlg_Logic_Gui();
      }
      return;
    case PAGE_LOGGER:
      if (g_test_mode) {
        RefuseInTestMode();
        return;
      }
      SetCaption(tr("Logger"));
      HideAllPages();
      m_sys_main->OnFKey(CQFrame_Sys_Main::KEY_LOGGER);
      return;
    case PAGE_SYSTEM:
      // The caption follows from the menu's showing (eventFilter).
      HideAllPages();
      m_sys_main->ShowDlg();
      return;
    case PAGE_SETTINGS:
      SetCaption(tr("System"));
      HideAllPages();
      m_sys_main->ShowDlg_SysSettings(0);
      return;
    case PAGE_SCENES:
      m_sys_main->OnFKey(CQFrame_Sys_Main::KEY_SCENES);
      // Whether the scenes really opened is known only after the call. If they did not, the
      // present page and its caption stay instead of leaving an empty window.
      if (m_sys_main->m_dlg_scene && m_sys_main->m_dlg_scene->isVisible()) {
        SetCaption(tr("Szenen"));
        HideAllPages();
      }
      return;
    default:
      RefuseMissingScreen();
      return;
  }
}

void CDlg_Quarzel_Main::RunCleanScreen() {
  setEnabled(false);
  {
    // The inner block destroys the dialog before the main window is enabled again. The dialog ends
    // itself through its own countdown.
    CDlg_Quarzel_Main_Clean clean(this);
    CenterOverWidget(this, &clean);
    clean.setStyleSheet(m_menu_top->m_style_frame + m_menu_top->m_style_label +
                        m_menu_top->m_style_font);
    Prompt()->run(PromptKind::Dialog, &clean, clean.m_label->text());
  }
  setEnabled(true);
  ResetScreensaver();
}

void CDlg_Quarzel_Main::OnButtonLeft_Clock(int index, QObject* caller) {
  if (g_test_mode) {
    RefuseInTestMode();
    return;
  }
  // A call from a control passes itself as caller and skips this test; without a caller, only user
  // 0 gets in.
  if (caller == nullptr && g_config.User != 0) {
    ShowInfoBox(tr("Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an."), 60);
    return;
  }
  // The highest index let through is 255; 256 is logged and dropped.
  if (index > 255) {
    write_log("CDlg_Quarzel_Main::OnButtonLeft_Clock - MAX_TIMER\n");
    return;
  }
  m_sys_main->ShowDlg_Timer(caller != nullptr);
  // The pointer is read after ShowDlg_Timer() and checked, and the pages are hidden only if the
  // timer page is visible afterwards.
  if (CQFrame_Timer* timers = m_sys_main->m_dlg_timer) {
    timers->SelectTimerChannel(index);
    if (timers->isVisible()) {
      SetCaption(tr("Uhr"));
      HideAllPages();
    }
  }
}

void CDlg_Quarzel_Main::OnPageTick() {
  for (CQFrame_Eib_Control_Container* p : m_pages) p->on_timer();
  // The tick runs on while a control is in its password grace, even if no page asks for it.
  if (CQFrame_Eib_Control::controls_in_password_grace() > 0) return;
  for (CQFrame_Eib_Control_Container* p : m_pages) {
    // One page that still wants the tick is enough to keep the timer for all of them.
    if (p->tick_wanted()) return;
  }
  // Nothing left to do on any page: no wake-ups ten times a second for it.
  if (m_timer_page != 0) killTimer(m_timer_page);
  // 0 stands for "no timer running". wake_page_tick() starts one only in that state, so repeated
  // calls do not stack up timers.
  m_timer_page = 0;
}

void CDlg_Quarzel_Main::wake_page_tick() {
  if (m_timer_page == 0) m_timer_page = startTimer(Prompt()->timer_ms(PAGE_TICK_MS));
}

// --- the page editor's data-point book -------------------------------------------

QWidget* CDlg_Quarzel_Main::create_unit_table(QWidget* parent,
                                              std::function<void(const QString&)> on_selected) {
  auto* table = new CDlg_Select_Eib_Unit_Table(parent);
  table->set_select_mode(true);
  // The table is also the context object, so the connection ends with it. The lambda holds its own
  // copy of on_selected, which therefore may outlive the caller's.
  connect(table, &CDlg_Select_Eib_Unit_Table::signal_selected, table,
          [on_selected](const QString& name) { on_selected(name); });
  return table;
}

void CDlg_Quarzel_Main::reload_unit_table(QWidget* table) {
  // The cast yields nullptr for a null pointer or a widget of another class, and the call then
  // does nothing.
  if (auto* units = qobject_cast<CDlg_Select_Eib_Unit_Table*>(table)) units->slot_load();
}

int CDlg_Quarzel_Main::exec_unit_editor(QWidget* parent) {
  // "EIB Config": its "Speichern" writes the data points, hands them to the
  // daemon and ends the dialog with 1.
  CDlg_Config_Eib_Unit dialog(parent);
  return dialog.exec();
}
