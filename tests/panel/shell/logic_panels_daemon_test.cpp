// The remote panels against the real quarzel_daemon: the panel's main
// window and the daemon share one working folder (configuration folder
// config_test/ with data points, a logic file and time programs) and talk
// over 127.0.0.1. A room-controller panel's setpoint key reaches the
// daemon's block, whose active setpoint comes back on the panel; a
// time-switch panel's change is written, transferred (message 60), taken
// into use by the daemon and passed on to another panel (message 62).
#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <atomic>
#include <mutex>

#include "controls/control_raumr_fernv.h"
#include "controls/control_timer_fernv.h"
#include "link_path.h"
#include "msg_ids.h"
#include "real_daemon_test.h"
#include "shell/base/keyboard.h"
#include "visu/qframe_eib_control_container.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// A second panel's link: logs on and records the files it is sent.
class OtherPanel {
 public:
  explicit OtherPanel(int port) {
    NetworkClientHandlers handlers;
    handlers.network_client_connected = [this](int) {
      char password[64] = {};
      m_client.send_msg(MSG_PASSWORD, sizeof(password), password);
    };
    handlers.network_client_received = [this](int id, uint32_t size, const char* payload) {
      if (id == MSG_PASSWORD_OK) m_logged_on = true;
      if (id != MSG_FILE || size < FILE_HEADER_SIZE) return;
      std::lock_guard<std::mutex> lock(m_lock);
      m_files.push_back(std::string(payload, size));
    };
    m_client.set_handlers(handlers);
    m_client.set_reconnect_interval_ms(50);
    m_client.set_server("127.0.0.1", port);
    m_client.start();
  }
  ~OtherPanel() { m_client.close(); }
  bool logged_on() const { return m_logged_on.load(); }
  // The content of the last file of that name.
  bool file(const char* name, std::string& content) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string& f : m_files) {
      if (std::strcmp(f.c_str() + FILE_FIELD_SIZE, name) == 0) content = f.substr(FILE_HEADER_SIZE);
    }
    return !content.empty();
  }

 private:
  CNetwork_Client m_client;
  std::mutex m_lock;
  std::vector<std::string> m_files;
  std::atomic<bool> m_logged_on{false};
};

class LogicPanelsDaemon : public RealDaemonTest {
 protected:
  void SetUp() override {
    RealDaemonTest::SetUp();
    QByteArray units;
    const char* const names[] = {"Mode", "Komfort", "Standby", "Nacht", "Raum", "SollAkt"};
    for (int i = 0; i < 6; ++i) {
      units += QByteArray("[") + names[i] + "]\nEis_Typ=" + (i == 0 ? "14" : "5") +
               "\nAddr_Write=20:0:" + QByteArray::number(i + 1) + "\n";
    }
    WriteFile("config_test/quarzel_eib_units.ini", units);
    WriteFile("config_test/quarzel_logic_gui.ini",
              "[Control_0]\nUseIt=1\nTyp=14\nName=Bad\nEibUnitIn_0=Mode\nEibUnitIn_1=Komfort\n"
              "EibUnitIn_2=Standby\nEibUnitIn_3=Nacht\nEibUnitIn_4=Raum\nEibUnitOut_4=SollAkt\n\n");
    WriteFile("config_test/quarzel_timers.ini",
              "[Timer_0]\nUseIt=1\nCaption=Haus\nCaption_On_Off_0=Flur\nTime_On_0=06:30:00\n"
              "Time_Off_0=22:00:00\nUse_Off_Value_0=1\nOn_Off_Enable_0=1\nWeekDays_0=127\n\n");
    WriteFile(
        "config_test/quarzel_dlg_0.ini",
        "[Global]\nCaption=Test\n\n"
        "[Control_0]\nUseIt=1\nTyp=16\nx=10\ny=10\nw=350\nh=250\nStep=0.5\nParam_Str_0=Bad\n\n"
        "[Control_1]\nUseIt=1\nTyp=17\nx=400\ny=10\nw=300\nh=200\nParam_Float_0=0\n"
        "Param_Float_1=0\n\n");

    StartDaemon();
  }
  void TearDown() override {
    for (_timer& t : g_timers) t = _timer();
    RealDaemonTest::TearDown();
  }
};

TEST_F(LogicPanelsDaemon, SetpointKeyReachesTheBlockAndItsOutputComesBack) {
  ShowConnected();
  CQFrame_Eib_Control_Container* page = m_window->page(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->m_controls.size(), 2u);
  auto* room = dynamic_cast<CQFrame_Eib_Control_RaumR_Fernv*>(page->m_controls[0]);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->m_logic_id, 0);
  EXPECT_EQ(room->m_unit_set_komfort.Addr_Write[0], 20);
  room->m_button_komfort_plus->click();  // 22 -> 22.5
  // The block runs once a second with the new comfort setpoint and sends
  // its active setpoint, which the panel shows.
  EXPECT_TRUE(WaitFor([&] { return room->m_label_set_actual->text() == "S:22.5"; }, 20000))
      << room->m_label_set_actual->text().toStdString() << "\n"
      << DaemonLog();
  room->m_button_komfort_minus->click();
  room->m_button_komfort_minus->click();
  EXPECT_TRUE(WaitFor([&] { return room->m_label_set_actual->text() == "S:21.5"; }, 20000));
}

TEST_F(LogicPanelsDaemon, TimeSwitchChangeIsTransferredTakenAndPassedOn) {
  LogCapture log;
  ShowConnected();
  OtherPanel other(m_port);
  ASSERT_TRUE(WaitFor([&] { return other.logged_on(); }, 20000));
  auto* sw = dynamic_cast<CQFrame_Eib_Control_Timer_Fernv*>(m_window->page(0)->m_controls[1]);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->m_spin_on_h->value(), 6);
  sw->m_button_on_0_plus->click();
  sw->m_button_on_1_plus->click();
  sw->m_button_on_1_plus->click();
  // The main window's ticks run while the test waits in the event loop.
  ASSERT_TRUE(WaitFor([] { return LogCapture::contains("transver: quarzel_timers.ini"); }, 20000));
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_timers.ini")) << DaemonLog();
  std::string content;
  EXPECT_TRUE(WaitFor([&] { return other.file("quarzel_timers.ini", content); }, 20000));
  EXPECT_NE(content.find("Time_On_0=07:32:00"), std::string::npos) << content;
  EXPECT_TRUE(WaitForDaemonLog("quarzel_timers.ini changed, reloading...")) << DaemonLog();
  // One write for the three steps.
  WaitFor([] { return false; }, 2500);
  EXPECT_EQ(LogCapture::count("transver: quarzel_timers.ini"), 1);
}

}  // namespace
