// Main window: page switching with user rights, special screens, the
// periodic work of the one-second timer and quitting.
#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>

#include "ini_file.h"
#include "main_test_support.h"
#include "shell/application.h"
#include "shell/base/dlg_config_start.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/msgbox.h"
#include "shell/screensaver.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_eib.h"
#include "shell/top_bar.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Runs a real main window through page changes, rights, quitting and its timed work. Most tests
// change g_config or the page files first and then call Show(), which builds the window from them.
// Answers for the scripted prompt are queued before the action that asks, and what was asked is
// read back afterwards. Countdowns are stepped by calling OnSecondTick() directly, so a minute
// passes without waiting, while the page tick and the link need WaitFor to pump the event loop.
const QString kRefusal = QString::fromUtf8("Aufruf im Test- oder Editmode nicht möglich!");

// Pages 0 and 2 get a file with one label each, and page 1 gets none. With MaxDlg=8 from the base
// fixture the valid page numbers are 0 to 7.
class PanelMainWindow : public MainWindowTest {
 protected:
  // The base comes first, since it makes the directory and quarzel.ini; LoadConfig comes last, so
  // that it reads finished files.
  void SetUp() override {
    MainWindowTest::SetUp();
    WritePage(0, "Start", 1);
    // The doubled backslash puts the two characters \n into the file, not a line break, which
    // would end the ini entry.
    WritePage(2, "Zwei\\nZeilen", 1);
    LoadConfig();
  }
  // Only writes the table. A test calls SetPage afterwards to have the new rights applied to the
  // window.
  void SetRights(int user, int page, int show, int operate) {
    g_config.m_users_config.ShowDlg[user][page] = show;
    g_config.m_users_config.OperateDlg[user][page] = operate;
  }
  QString Caption() { return m_window->top_bar()->m_button_page->text(); }
  // Judges a page by its first control. A page without controls counts as not enabled, which also
  // keeps index 0 valid.
  bool ControlEnabled(int page) {
    CQFrame_Eib_Control_Container* p = m_window->page(page);
    return !p->m_controls.empty() && p->m_controls[0]->isEnabled();
  }
};

TEST_F(PanelMainWindow, TheFirstStartsLanguageIsKeptWithoutTheStartDialog) {
  // No start dialog: nothing else writes quarzel.ini at this start.
  LoadConfig();
  WriteFile("firstinstall.tmp", "");
  // Stands in for the user: the function gets the dialog itself, picks the second language and
  // confirms. The cast relies on this being the first dialog asked for.
  m_prompt.push_fn([](QDialog* d) {
    auto* dlg = static_cast<CDlg_Config_Start_Sel_Language*>(d);
    dlg->m_combo_language->setCurrentIndex(1);
    dlg->slot_ok();
    return 1;
  });
  AskLanguageOnFirstStart();
  EXPECT_FALSE(QFile::exists(m_dir.path() + "/firstinstall.tmp"));
  EXPECT_STREQ(g_config.Language, "english");
  CIniFile ini(g_config.BaseDir, "", "quarzel.ini");
  EXPECT_EQ(ini.GetString("Global", "Language", "<none>"), "english") << "kept for the next start";
  EXPECT_EQ(ini.GetString("Global", "PathConfig", "<none>"), "config_test/")
      << "the rest of the file stays";
  EXPECT_EQ(ini.GetString("Network", "IpAdressServer", "<none>"), "127.0.0.1");
}

TEST_F(PanelMainWindow, FirstShowIsReadyOnPageZeroAndFitsTheDesktop) {
  // Has to be wider than the desktop for the test to show anything: the width is cut to the
  // available one, in the window and in g_config alike.
  g_config.m_system_config.ScreenWidth = 4000;
  Show();
  EXPECT_TRUE(g_main_ready);
  EXPECT_EQ(m_window->visible_page(), 0);
  EXPECT_EQ(Caption(), "Start");
  EXPECT_EQ(static_cast<int>(m_window->pages().size()), 8);
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(g_config.m_system_config.ScreenWidth, desktop.width());
  EXPECT_EQ(m_window->width(), desktop.width());
  EXPECT_EQ(m_window->windowTitle(), "Quarzel - config_test/");
}

TEST_F(PanelMainWindow, UserRightsDecideShowingAndOperating) {
  Show();
  g_config.User = 3;
  // Show 0 with operate 1: the right to operate does not make a page visible. The refusal is
  // silent, without a notice.
  SetRights(3, 2, 0, 1);
  m_window->SetPage(2);
  EXPECT_EQ(m_window->visible_page(), -1) << "no show right: no page visible";
  EXPECT_EQ(Caption(), "Zwei Zeilen") << "caption changes, \\n shown as a blank";
  EXPECT_TRUE(Asked(PromptKind::Notice).empty());

  SetRights(3, 2, 1, 0);
  m_window->SetPage(2);
  EXPECT_EQ(m_window->visible_page(), 2);
  EXPECT_FALSE(ControlEnabled(2));

  // User 0, and every user on pages 16 and above, has every right.
  EXPECT_TRUE(CDlg_Quarzel_Main::MayShowPage(0, 2));
  EXPECT_TRUE(CDlg_Quarzel_Main::MayOperatePage(3, 16));
  // Takes page 0 from user 3 only. User 0 then sees the page with its control enabled.
  SetRights(3, 0, 0, 0);
  g_config.User = 0;
  m_window->SetPage(0);
  EXPECT_EQ(m_window->visible_page(), 0);
  EXPECT_TRUE(ControlEnabled(0));
}

TEST_F(PanelMainWindow, OutOfRangePagesKeepTheVisiblePage) {
  Show();
  m_window->SetPage(2);
  // 8 is the first number past the eight pages, 244 lies far beyond them and -1 below.
  for (int page : {8, 244, -1}) {
    m_window->SetPage(page);
    EXPECT_EQ(m_window->visible_page(), 2) << page;
  }
}

TEST_F(PanelMainWindow, TestModeRefusesSpecialScreensAndQuitsWithoutQuestion) {
  g_test_mode = true;
  Show();
  for (int page : {247, 248, 249, 251, 252, 254}) {
    // Cleared for each number, so that the comparison below demands exactly one notice per special
    // screen.
    m_prompt.clear();
    m_window->SetPage(page);
    EXPECT_EQ(Asked(PromptKind::Notice), std::vector<QString>{kRefusal}) << page;
  }
  m_prompt.clear();
  m_window->SetPage(PAGE_CLEAN_SCREEN);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Dialog) << "clean screen runs in test mode";
  // The window has to take input again once the clean screen is over.
  EXPECT_TRUE(m_window->isEnabled());

  m_prompt.clear();
  m_window->SetPage(PAGE_QUIT);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_FALSE(g_main_ready);
}

TEST_F(PanelMainWindow, TimeProgramsNeedUserZeroWithoutCaller) {
  Show();
  g_config.User = 2;
  m_window->OnButtonLeft_Clock(3, nullptr);
  EXPECT_EQ(Asked(PromptKind::Notice),
            std::vector<QString>{QString::fromUtf8(
                "Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an.")});
  LogCapture log;
  // User 2 is still set, but a caller is given this time. The number 256 is out of range and ends
  // in a log entry.
  m_window->OnButtonLeft_Clock(256, m_window.get());
  EXPECT_TRUE(log.contains("CDlg_Quarzel_Main::OnButtonLeft_Clock - MAX_TIMER\n"));
}

TEST_F(PanelMainWindow, QuitAsksOutsideTestModeAndStaysOnNo) {
  Show();
  m_prompt.push(QMessageBox::No);
  m_window->Quit();
  EXPECT_TRUE(g_main_ready);
  EXPECT_EQ(Asked(PromptKind::Question), std::vector<QString>{"Programm wirklich beenden?"});

  // In edit mode with nothing unsaved (here no page editor at all) the
  // program ends without a question; the page editor's tests ask it.
  m_prompt.clear();
  g_config.EditMode = 1;
  m_window->Quit();
  EXPECT_FALSE(g_main_ready);
  EXPECT_TRUE(m_prompt.asked().empty());
  // g_config outlives the test and TearDown does not reset EditMode, so it is put back here for
  // the tests that follow.
  g_config.EditMode = 0;
}

// An edited settings page is left by the installer's page change and by
// the top bar's close button: each asks "Änderungen speichern?" once, after
// the question of quitting; an automatic page switch does not ask, and the
// page keeps its edit.
TEST_F(PanelMainWindow, LeavingAnEditedSettingsPageAsksOnPageChangeAndAtTheEnd) {
  WritePage(0, "Start", 1);
  LoadConfig();
  // ChangePage counts from 1, so 1 means page 0; the test below uses 3 for page 2.
  g_config.m_system_config.ChangePage = 1;
  g_config.m_system_config.AutoSwitchPageTime = 60;
  Show();
  const QString question = QString::fromUtf8("Änderungen speichern?");
  // Opens the settings, brings the KNX tab to the front and clicks its check box, which leaves the
  // page with an unsaved edit. The tab is looked up by type, so its position does not matter.
  auto edit_knx = [&] {
    m_window->SetPage(PAGE_SETTINGS);
    CQFrame_Sys_Settings* settings = m_window->sys_main()->m_dlg_sys_settings;
    ASSERT_NE(settings, nullptr);
    settings->SelectPage(settings->m_tab->indexOf(settings->page<CQFrame_Sys_Settings_Eib>()));
    QCheckBox* use = settings->page<CQFrame_Sys_Settings_Eib>()->m_use_it;
    ASSERT_TRUE(use->isVisible());
    use->click();
  };
  edit_knx();
  // Drops whatever was asked while editing, so that only questions of the page change are counted.
  m_prompt.clear();
  m_prompt.push(QMessageBox::No);
  m_window->SetPage(0);
  EXPECT_EQ(Asked(PromptKind::Question), std::vector<QString>{question});
  EXPECT_EQ(m_window->visible_page(), 0);

  edit_knx();
  m_prompt.clear();
  for (int i = 0; i < 60; ++i) m_window->OnSecondTick();
  EXPECT_EQ(m_window->visible_page(), 0) << "switched automatically";
  EXPECT_TRUE(Asked(PromptKind::Question).empty());

  // Answers are used in order: the first Yes is for quitting, the second for saving, which writes
  // quarzel_eibd.ini.
  m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::Yes);
  m_window->top_bar()->m_button_close->click();
  EXPECT_EQ(Asked(PromptKind::Question),
            (std::vector<QString>{"Programm wirklich beenden?", question}));
  EXPECT_FALSE(g_main_ready);
  QFile eibd(ConfigPath("quarzel_eibd.ini"));
  ASSERT_TRUE(eibd.open(QIODevice::ReadOnly));
  EXPECT_TRUE(eibd.readAll().contains("UseEibd="));
}

TEST_F(PanelMainWindow, AutomaticPageSwitchEverySixtySeconds) {
  g_config.m_system_config.ChangePage = 3;
  g_config.m_system_config.AutoSwitchPageTime = 60;
  Show();
  m_window->SetPage(0);
  // 59 ticks leave page 0 in place and the 60th switches. The next period begins with that switch,
  // so 60 more ticks are needed after going back.
  for (int i = 0; i < 59; ++i) m_window->OnSecondTick();
  EXPECT_EQ(m_window->visible_page(), 0);
  m_window->OnSecondTick();
  EXPECT_EQ(m_window->visible_page(), 2);
  m_window->SetPage(0);
  for (int i = 0; i < 60; ++i) m_window->OnSecondTick();
  EXPECT_EQ(m_window->visible_page(), 2) << "input does not restart the countdown";
}

TEST_F(PanelMainWindow, AutomaticUserSwitchShowsPageZeroOnlyOnChange) {
  g_config.m_system_config.AutoSwitchUser = 1;
  g_config.m_system_config.AutoSwitchUserNum = 1;
  g_config.m_system_config.AutoSwitchUserTime = 60;
  Show();
  EXPECT_EQ(g_config.User, 1);
  // Show() has already switched to user 1 and started the countdown. It starts again at 60 when it
  // runs out, even if the user stays the same.
  EXPECT_EQ(m_window->m_auto_user_countdown, 60);
  m_window->SetPage(2);
  for (int i = 0; i < 60; ++i) m_window->OnSecondTick();
  EXPECT_EQ(m_window->visible_page(), 2) << "same user: page stays";
  EXPECT_EQ(m_window->m_auto_user_countdown, 60);

  // Set directly, which leaves page 2 visible. When the countdown ends, the user really changes
  // from 0 to 1, and that brings page 0.
  g_config.User = 0;
  for (int i = 0; i < 60; ++i) m_window->OnSecondTick();
  EXPECT_EQ(g_config.User, 1);
  EXPECT_EQ(m_window->visible_page(), 0);
}

TEST_F(PanelMainWindow, ScreensaverAfterIdleSecondsAndNeverWithZero) {
  Show();
  CDlg_Quarzel_Main_Screensaver* saver = m_window->screensaver();
  g_config.ScreensaverSeconds = 0;
  g_screensaver_countdown = 0;
  for (int i = 0; i < 100; ++i) m_window->OnSecondTick();
  EXPECT_FALSE(saver->isVisible());

  g_config.ScreensaverSeconds = 3;
  // The running countdown is separate from the configured seconds, so both are set. It goes 3, 2,
  // 1, and the third tick shows the screensaver and reloads 3.
  g_screensaver_countdown = 3;
  m_window->OnSecondTick();
  m_window->OnSecondTick();
  EXPECT_FALSE(saver->isVisible());
  m_window->OnSecondTick();
  EXPECT_TRUE(saver->isVisible());
  EXPECT_EQ(g_screensaver_countdown, 3);

  ResetScreensaver();
  EXPECT_FALSE(saver->isVisible());
  EXPECT_EQ(g_screensaver_countdown, 3);
}

// The page tick stops after a tick that left no page anything to do, and
// runs again when a page has work: a password grace, a control that wakes
// (a slider's new record), new controls; once the work is done it stops
// again.
TEST_F(PanelMainWindow, ThePageTickRestsWhileNoPageHasWorkAndRunsWhenOneWakes) {
  // Written by hand because WritePage makes only labels (Typ=0) and this test needs a slider. It
  // comes after LoadConfig, as the page files are read again for the window.
  WriteFile("config_test/quarzel_dlg_1.ini",
            "[Global]\nCaption=Schieber\n\n[Control_0]\nUseIt=1\nTyp=3\nx=10\ny=10\nw=200\n"
            "h=40\n\n");
  Show();
  ASSERT_TRUE(WaitFor([&] { return !m_window->page_tick_running(); })) << "nothing to do";
  // Asks Qt for the timers registered on the window, so a timer still firing is found even if
  // page_tick_running() denies it. Timers with another interval are not counted.
  const auto page_tick_timers = [&] {
    int n = 0;
    for (const QAbstractEventDispatcher::TimerInfo& t :
         QAbstractEventDispatcher::instance()->registeredTimers(m_window.get())) {
      n += t.interval == PAGE_TICK_MS;
    }
    return n;
  };
  EXPECT_EQ(page_tick_timers(), 0) << "no page tick timer left running";

  CQFrame_Eib_Control* label = m_window->page(0)->m_controls.at(0);
  label->set_password_grace(3);
  EXPECT_TRUE(m_window->page_tick_running()) << "a password grace counts down";
  ASSERT_TRUE(WaitFor([&] { return !m_window->page_tick_running(); }));
  EXPECT_EQ(label->m_password_grace, 0) << "the grace ran out with the tick";

  CQFrame_Eib_Control* slider = m_window->page(1)->m_controls.at(0);
  // The slider must be at rest first, or the tick seen below would prove nothing about waking.
  ASSERT_TRUE(slider->m_tick_resting);
  // Hands the slider its own record back: setting a record wakes it even when no value differs.
  slider->set_eib_control(slider->m_eib_control);
  EXPECT_TRUE(m_window->page_tick_running()) << "a control woke";
  ASSERT_TRUE(WaitFor([&] { return !m_window->page_tick_running(); }));
  EXPECT_TRUE(slider->m_tick_resting);

  m_window->page(1)->addresses_changed();
  EXPECT_TRUE(m_window->page_tick_running()) << "the page's lists change";
  ASSERT_TRUE(WaitFor([&] { return !m_window->page_tick_running(); }));
  EXPECT_FALSE(m_window->page(1)->tick_wanted());
  EXPECT_EQ(page_tick_timers(), 0);
}

TEST_F(PanelMainWindow, WatchdogReportsConnectionLostAfter600IdleSeconds) {
  Show();
  LogCapture log;
  // Taking the present byte count as seen makes every tick count as idle, since no daemon is
  // connected to send anything. From 1, 600 ticks stay silent; the 601st reports once and sets the
  // count back to 0.
  m_window->m_rx_bytes_seen = LinkRxBytes();
  m_window->m_link_idle_seconds = 1;
  for (int i = 0; i < 600; ++i) m_window->OnSecondTick();
  EXPECT_FALSE(log.contains("Connection lost\n"));
  m_window->OnSecondTick();
  EXPECT_EQ(log.count("Connection lost\n"), 1);
  EXPECT_EQ(m_window->m_link_idle_seconds, 0);
}

TEST_F(PanelMainWindow, SyncAndStatusRequestCountdowns) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  LogCapture log;
  g_sync_countdown = 2;
  m_window->m_status_request_countdown = 2;
  // A file still in the download list holds the status request at 2, while the sync countdown runs
  // out in the same two ticks.
  m_window->m_download_list << "quarzel_dlg_1.ini";
  m_window->OnSecondTick();
  m_window->OnSecondTick();
  EXPECT_TRUE(log.contains("Syncing filesystem...\n"));
  EXPECT_EQ(m_window->m_status_request_countdown, 2) << "waits for the download list";
  // With the list empty the countdown goes on from 2, so two more ticks send the request.
  m_window->m_download_list.clear();
  m_window->OnSecondTick();
  m_window->OnSecondTick();
  EXPECT_TRUE(daemon.wait_msg(2));
  EXPECT_TRUE(g_dlg_progress->isVisible());
  EXPECT_EQ(g_dlg_progress->text1(), "Request Status Update...");
}

TEST_F(PanelMainWindow, ShowBusyKeepsAVisibleProgressDialog) {
  Show();
  ShowBusy(true, nullptr, "Eins");
  EXPECT_TRUE(ProgressIsVisible());
  EXPECT_EQ(g_dlg_progress->value(), 5);
  // A second call while the dialog is visible does not replace its text. Calls are not counted
  // either: one ShowBusy(false) closes it after two calls with true.
  ShowBusy(true, nullptr, "Zwei");
  EXPECT_EQ(g_dlg_progress->text1(), "Eins");
  ShowBusy(false, nullptr, QString());
  EXPECT_FALSE(ProgressIsVisible());
}

TEST_F(PanelMainWindow, EscapeNeverClosesTheWindow) {
  Show();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // the result can be checked without pumping the event loop.
  QCoreApplication::sendEvent(m_window.get(), &press);
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_TRUE(m_prompt.asked().empty());
}

}  // namespace
