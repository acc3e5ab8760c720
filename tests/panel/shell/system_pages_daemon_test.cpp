// The time programs page and the scene editor against the real
// quarzel_daemon: what the pages save reaches the daemon once (message 60)
// and is taken into use; a scene saved and recalled from the scene editor
// is sent by the daemon.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "clock.h"
#include "datapoints/dlg_eib_log.h"
#include "daemon_process.h"
#include "eis_codec.h"
#include "logging/timer_page.h"
#include "main_test_support.h"
#include "settings/scene_page.h"
#include "settings/sys_main.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"

namespace {

// How often needle stands in text.
int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class SystemPagesDaemon : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    // Internal addresses (main group above 15): the daemon passes them to
    // every panel.
    WriteFile("config_test/quarzel_eib_units.ini",
              "[Licht]\nEis_Typ=1\nAddr_Write=20:1:1\n\n[Rollo]\nEis_Typ=5\nAddr_Write=20:1:2\n\n"
              "[Szene]\nEis_Typ=14\nAddr_Write=20:1:9\n\n");
    WriteFile("config_test/quarzel_eibd.ini", "[EIBAddr]\nSceneAddress=Szene\n");
    WriteFile("config_test/quarzel_timers.ini",
              "[Timer_0]\nUseIt=1\nCaption=Haus\nCaption_On_Off_0=Flur\nTime_On_0=06:00:00\n"
              "Time_Off_0=22:00:00\nEib_Unit_0=Licht\nUse_Off_Value_0=1\nOn_Off_Enable_0=1\n"
              "WeekDays_0=127\n\n");
    WriteFile("config_test/quarzel_scene.ini",
              "[Scene_0]\nName=Abend\nUseIt_0=1\nEibUnitName_0=Rollo\nTimer_0=0\nValue_0=40\n");
    LoadConfig();
    for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);
    // Both run the same configuration: the panel loads nothing on connecting.
    g_server_is_local = true;
    g_config.User = 0;
    // The panel's own clock: a Wednesday evening after the channel's off
    // time. The daemon keeps the system clock.
    m_clock.set_local(2025, 3, 12, 23, 30);
    SetClock(&m_clock);
    ASSERT_NO_FATAL_FAILURE(StartConnected(
        {"quarzel_eib_units.ini", "quarzel_eibd.ini", "quarzel_timers.ini", "quarzel_scene.ini"}));
  }
  void TearDown() override {
    SetClock(nullptr);
    for (_timer& t : g_timers) t = _timer();
    DaemonWindowTest::TearDown();
  }

  CQFrame_Sys_Main* OpenMenu() {
    m_window->SetPage(PAGE_SYSTEM);
    return m_window->sys_main();
  }
  // The daemon handles one connection's messages in order: once it has
  // answered a version request sent now, it has handled all sent before.
  void SyncWithDaemon() {
    g_server_version.clear();
    m_client->send_cmd(MSG_VERSION_GET);
    ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); }));
  }

  CManualClock m_clock;
};

TEST_F(SystemPagesDaemon, SpeichernSendsTheTimersFileOnceAndMidnightIsStoredAs24) {
  LogCapture log;
  CQFrame_Sys_Main* menu = OpenMenu();
  menu->OnFKey(2);  // "Uhren"
  CQFrame_Timer* timers = menu->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  ASSERT_TRUE(timers->isVisible());

  timers->m_channel[0].off_hour->setValue(24);
  timers->m_channel[0].off_minute->setValue(30);
  timers->m_fkey[CQFrame_Timer::KEY_SAVE]->click();
  ASSERT_TRUE(m_daemon->WaitOutput("got remote file: quarzel_timers.ini")) << DaemonOutput();
  // The daemon logs the file before it has written it.
  EXPECT_TRUE(WaitFor([&] {
    return m_daemon->ConfigFile("config_test", "quarzel_timers.ini")
        .contains("Time_Off_0=24:00:00\n");
  }));
  // Evaluated on the panel at 23:30: the channel runs to midnight now.
  EXPECT_EQ(LogCapture::count("TIMER_ON: 0 - Wed Mar 12 23:30:00 2025"), 1) << LogCapture::text();
  EXPECT_TRUE(m_daemon->WaitOutput("quarzel_timers.ini changed, reloading...")) << DaemonOutput();

  timers->m_fkey[CQFrame_Timer::KEY_SAVE]->click();
  // A value telegram for the channel's data point comes back from the daemon.
  _eib_telegram value(CMD_WRITE);
  value.eis = 1;
  value.from = FROM_QZL;
  value.set_dest_addr(20, 1, 1);
  const uint8_t on = 1;
  value.set_data(&on, 1);
  m_other->send(value);
  ASSERT_TRUE(WaitFor([] {
    _eib_unit unit;
    return g_config.EibUnits().Find("Licht", unit) && unit.Valid;
  }));
  timers->m_fkey[CQFrame_Timer::KEY_SAVE]->click();
  ASSERT_NO_FATAL_FAILURE(SyncWithDaemon());
  EXPECT_EQ(CountOf(DaemonOutput(), "got remote file: quarzel_timers.ini"), 1) << DaemonOutput();
  EXPECT_EQ(LogCapture::count("transver: quarzel_timers.ini"), 1);
}

TEST_F(SystemPagesDaemon, ATimersFileSavedByAnotherPanelKeepsTheEditsOnDisplay) {
  CQFrame_Sys_Main* menu = OpenMenu();
  menu->OnFKey(2);  // "Uhren"
  CQFrame_Timer* timers = menu->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  timers->m_channel[0].on_hour->setValue(7);  // typed, not yet stored

  // The other panel saves the time programs with a second program.
  m_other->put_file("config_test/", "quarzel_timers.ini",
                    "[Timer_0]\nUseIt=1\nCaption=Haus\nCaption_On_Off_0=Flur\n"
                    "Time_On_0=06:00:00\nTime_Off_0=22:00:00\nEib_Unit_0=Licht\n"
                    "Use_Off_Value_0=1\nOn_Off_Enable_0=1\nWeekDays_0=127\n\n"
                    "[Timer_3]\nUseIt=1\nCaption=Garten\n\n");
  ASSERT_TRUE(WaitFor([timers] {
    return std::string(timers->m_timer_copy[3].Caption) == "Garten";
  })) << DaemonOutput();
  EXPECT_EQ(timers->m_channel[0].on_hour->value(), 7);

  timers->m_fkey[CQFrame_Timer::KEY_SAVE]->click();
  EXPECT_TRUE(WaitFor([&] {
    const QString file = m_daemon->ConfigFile("config_test", "quarzel_timers.ini");
    return file.contains("Time_On_0=07:00:00\n") && file.contains("Caption=Garten\n");
  })) << DaemonOutput();
}

TEST_F(SystemPagesDaemon, BusMonitorListsItsOwnSendAndEveryTelegramTheDaemonShowsOnce) {
  CQFrame_Sys_Main* menu = OpenMenu();
  menu->OnFKey(7);  // "KNX Monitor"
  CDlg_Eib_Log* monitor = menu->m_dlg_eib_log;
  ASSERT_NE(monitor, nullptr);
  ASSERT_TRUE(monitor->isVisible());
  monitor->m_fkey[1]->click();  // "Start"
  auto rows_to = [monitor](const QString& dest) {
    int n = 0;
    for (int row = 0; row < monitor->m_tab->numRows(); ++row)
      n += monitor->m_tab->text(row, CDlg_Eib_Log::COL_DEST) == dest ? 1 : 0;
    return n;
  };
  auto send = [monitor](int main, int middle, int sub, const char* value) {
    monitor->m_eib_addr->m_spin_main->setValue(main);
    monitor->m_eib_addr->m_spin_middle->setValue(middle);
    monitor->m_eib_addr->m_spin_sub->setValue(sub);
    monitor->m_combo_eis_typ->setCurrentIndex(EIS_SWITCH);
    monitor->m_combo_cmd->setCurrentIndex(CMD_WRITE);
    monitor->m_edit_value->setText(value);
    monitor->m_button_send->click();
  };

  // An internal address comes back from the daemon and is listed then.
  send(20, 1, 1, "1");
  _eib_telegram seen;
  ASSERT_TRUE(m_other->wait_telegram(20, 1, 1, seen));
  EXPECT_EQ(seen.data[0], 1);
  ASSERT_TRUE(WaitFor([&] { return rows_to("20/1/1") == 1; }));
  EXPECT_EQ(monitor->m_tab->text(0, CDlg_Eib_Log::COL_NAME), "Licht");
  // A bus address is listed by the send panel itself, and once more as the
  // daemon, which has no bus link to carry it, shows it to every panel.
  send(1, 2, 3, "0");
  EXPECT_GE(rows_to("1/2/3"), 1);
  ASSERT_TRUE(WaitFor([&] { return rows_to("1/2/3") == 2; }));
  // Another panel's telegram.
  const uint8_t group[3] = {20, 1, 2};
  const uint8_t source[3] = {0, 0, 0};
  _eib_telegram other;
  other.init(CMD_WRITE, group, source, EIS_FLOAT2, 21.5);
  m_other->send(other);
  ASSERT_TRUE(WaitFor([&] { return rows_to("20/1/2") == 1; }));
  ASSERT_NO_FATAL_FAILURE(SyncWithDaemon());
  QCoreApplication::processEvents();
  EXPECT_EQ(rows_to("20/1/1"), 1);
  EXPECT_EQ(rows_to("1/2/3"), 2);
  EXPECT_EQ(rows_to("20/1/2"), 1);
  EXPECT_EQ(monitor->m_row, 4);
}

TEST_F(SystemPagesDaemon, SavedSceneIsRecalledByTheDaemon) {
  CQFrame_Sys_Main* menu = OpenMenu();
  menu->OnFKey(4);  // "Szenen"
  CQFrame_Scene* scenes = menu->m_dlg_scene;
  ASSERT_NE(scenes, nullptr);
  ASSERT_EQ(scenes->m_tab_scene_eib->numRows(), 1);
  scenes->m_tab_scene_eib->setText(0, CQFrame_Scene::COL_VALUE, "55");

  m_prompt.push_text("0");
  scenes->m_button_copy->click();
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text, QString("Ungültige Szenennummer, nur 1-128"));

  scenes->m_fkey[CQFrame_Scene::KEY_RECALL]->click();  // "Laden"
  ASSERT_TRUE(m_daemon->WaitOutput("got remote file: quarzel_scene.ini")) << DaemonOutput();
  EXPECT_TRUE(WaitFor([&] {
    return CountOf(m_daemon->ConfigFile("config_test", "quarzel_scene.ini").toStdString(),
                   "[Scene_") == 128;
  }));
  // The daemon recalls scene 1 from the file just sent: Rollo gets 55.
  EXPECT_TRUE(WaitFor([&] {
    for (_eib_telegram t : m_other->telegrams()) {
      if (t.dest[0] == 20 && t.dest[1] == 1 && t.dest[2] == 2 &&
          DecodeEisValue(t.eis, t.data) == 55.0) {
        return true;
      }
    }
    return false;
  })) << DaemonOutput();
}

}  // namespace
