// The device settings pages against the real quarzel_daemon, reached
// through the settings container: the M-Bus page saves and the daemon
// reloads its part, its search probes a scripted meter on a
// pseudo-terminal through the daemon; the remote-control page learns a key
// code that a datagram brings to the daemon's infrared port; the KNX/EIB
// page's save restarts the daemon's bus access, which reports its state.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <atomic>
#include <thread>

#include "msg_ids.h"
#include "real_daemon_test.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_eib.h"
#include "settings/sys_settings_mbus.h"
#include "settings/sys_settings_remote.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/qtable.h"
#include "test_support/private_network.h"

namespace {

// Drives the settings pages in the real main window and checks both ends: what the page's widgets
// show and what the daemon logs. Each test first puts in place what the daemon will need, then
// calls Start, brings its page to the front with ShowTab, works its widgets and polls until the
// expected log line or text appears. PtyMeter answers from a thread of its own while the test
// thread waits. The two tests that use the network enter a private one before Start, or are
// skipped.
constexpr int kIrPort = 21000;  // the daemon's infrared receiver
constexpr uint8_t kMeterAddress = 1;

// A meter on the master side of a pseudo-terminal: acknowledges the
// initialisation (SND_NKE) of its own address with 0xE5.
class PtyMeter {
 public:
  // If a step fails, the path stays empty and no thread starts. The test checks the path before it
  // uses the meter.
  PtyMeter() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    m_fd = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0 ||
        ptsname_r(m_fd, name, sizeof(name)) != 0)
      return;
    m_path = name;
    m_thread = std::thread([this] { run(); });
  }
  // The order matters: the thread polls m_fd, so it must have ended before the descriptor is
  // closed. It sees m_quit after at most one poll timeout of 10 ms when the line is idle.
  ~PtyMeter() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  const std::string& path() const { return m_path; }

 private:
  void run() {
    // Kept across reads, because one read may bring only part of a frame or several frames at
    // once.
    std::string frame;
    while (!m_quit) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[256];
      const ssize_t n = read(m_fd, buf, sizeof(buf));
      if (n <= 0) continue;
      frame.append(buf, static_cast<size_t>(n));
      // Short frames have five bytes: start 0x10, control, address, checksum, stop 0x16. For
      // example 10 40 01 41 16 is acknowledged, while 10 40 00 40 16 goes to address 0 and is
      // taken out without an answer.
      while (frame.size() >= 5 && static_cast<uint8_t>(frame[0]) == 0x10) {
        const bool mine = static_cast<uint8_t>(frame[1]) == 0x40 &&
                          static_cast<uint8_t>(frame[2]) == kMeterAddress;
        frame.erase(0, 5);
        const char ack = static_cast<char>(0xE5);
        if (mine) (void)write(m_fd, &ack, 1);
      }
      // Drops input that does not begin with a start byte, so the next frame is read from its
      // beginning. The first bytes of an unfinished short frame stay until the rest arrives.
      if (!frame.empty() && static_cast<uint8_t>(frame[0]) != 0x10) frame.clear();
    }
  }

  int m_fd = -1;
  std::string m_path;
  // Atomic because the destructor sets it while the meter's thread reads it.
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

class DevicePagesDaemon : public RealDaemonTest {
 protected:
  // Configuration files and servers a test relies on have to be ready before this call. The
  // settings container is fetched only after the switch to its page.
  void Start() {
    StartDaemon();
    ShowConnected();
    g_config.User = 0;
    m_window->SetPage(PAGE_SETTINGS);
    m_settings = m_window->sys_main()->m_dlg_sys_settings;
    ASSERT_NE(m_settings, nullptr);
  }
  // A caption that matches no tab leaves the current tab in place; the tests notice it by checking
  // that their page is visible.
  void ShowTab(const QString& caption) {
    for (int i = 0; i < m_settings->m_tab->count(); ++i) {
      if (m_settings->m_tab->tabText(i) == caption) m_settings->m_tab->setCurrentIndex(i);
    }
  }

  CQFrame_Sys_Settings* m_settings = nullptr;
};

TEST_F(DevicePagesDaemon, MbusSaveReloadsAndSearchFindsTheMeter) {
  PtyMeter meter;
  ASSERT_FALSE(meter.path().empty());
  // Written before Start, so the meter's terminal is already the configured port when daemon and
  // window come up. The value 5 for m_baudrate is the entry that the page shows as 9600.
  WriteFile("config_test/quarzel_mbus.ini",
            QString("[Global]\nm_fuse_it=1\nm_comm_port=%1\nm_baudrate=5\n")
                .arg(QString::fromStdString(meter.path()))
                .toLatin1());
  Start();
  ShowTab("MBUS");
  auto* mbus = m_settings->page<CQFrame_Sys_Settings_MBus>();
  ASSERT_TRUE(mbus->isVisible());
  EXPECT_EQ(mbus->m_baudrate->currentText(), "9600");
  mbus->m_save->click();
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_mbus.ini")) << DaemonLog();
  EXPECT_TRUE(WaitForDaemonLog("quarzel_mbus.ini changed, reloading...")) << DaemonLog();

  // Address 0 stays silent, address 1 acknowledges: row 0 gets ID 1.
  mbus->m_button_search->click();
  ASSERT_TRUE(WaitFor([&] { return mbus->m_table->text(0, 1) == "1"; }, 60000)) << DaemonLog();
  EXPECT_EQ(mbus->m_table->cellColor(0, 1), QColor(Qt::green));
  // The dump shows sent bytes in hex: 10 40 are the start and control bytes of the SND_NKE that
  // the meter answers.
  EXPECT_TRUE(WaitFor([&] { return mbus->m_dump_out->text().startsWith("10 40"); }));
  // The search goes on after the first find. It is cancelled and waited for here, because the
  // meter, a local of this test, goes away when the test ends.
  g_dlg_progress->slot_cancel();
  EXPECT_TRUE(WaitFor([&] { return !mbus->m_search_active; }, 30000)) << DaemonLog();
}

TEST_F(DevicePagesDaemon, RemotePageLearnsTheCodeOfADatagram) {
  std::string why;
  // The receiver's port is fixed, so the test needs a network of its own, entered before the
  // daemon starts.
  if (!test_support::enter_private_network(why)) GTEST_SKIP() << why;
  Start();
  ShowTab("Fernbedienung");
  auto* remote = m_settings->page<CQFrame_Sys_Settings_Remote>();
  ASSERT_TRUE(remote->isVisible());
  // A saved table (re)opens the daemon's receiver.
  remote->m_button_save->click();
  ASSERT_TRUE(WaitForDaemonLog("quarzel_logic_remote.ini changed, reloading...")) << DaemonLog();
  CQTable* table = remote->CurrentTable();
  table->setCurrentCell(0, CQFrame_Sys_Settings_Remote::COL_KEY);
  remote->slot_popup_eib_activated(CQFrame_Sys_Settings_Remote::MENU_LEARN);

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kIrPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The key code is what follows the first 45 bytes: the filler never shows up in text2, which
  // becomes just "1010".
  QByteArray datagram(45, 'x');
  datagram.append("1010");
  // Until the daemon's receiver is up, datagrams may go unheard.
  const bool learned = WaitFor(
      [&] {
        // Each try sends the same datagram and gives the page 300 ms to show the code, so 20
        // seconds allow about 66 tries. Repeats do no harm, as they carry the same code.
        sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        return WaitFor([&] { return remote->m_progr->text2() == "1010"; }, 300);
      },
      20000);
  // Closed before the assertion, which would leave the test at once and keep the socket open.
  close(fd);
  ASSERT_TRUE(learned) << DaemonLog();
  EXPECT_EQ(remote->m_progr->text1(), "Code: 00000014");
  // The cancel button ends the learning but does not discard its result: the code is in the
  // table's cell afterwards.
  remote->m_progr->cancel_button()->click();
  EXPECT_EQ(table->text(0, CQFrame_Sys_Settings_Remote::COL_KEY), "1010");
}

TEST_F(DevicePagesDaemon, EibSaveConnectsTheDaemonToATunnellingServer) {
  const char* knxd = "/usr/bin/knxd";
  if (!test_support::executable(knxd)) GTEST_SKIP() << "knxd not installed";
  std::string why;
  if (!test_support::enter_private_network(why)) GTEST_SKIP() << why;
  const QString dir = m_dir.path();
  // The same port goes into knxd's file and into the page's gateway field; the two must agree for
  // the tunnel to come up.
  const int port = test_support::FreeUdpPort();
  // The dummy driver stands in for a bus, so no KNX hardware is needed. The client-addrs entry
  // gives tunnel clients the four addresses from 1.1.240 to 1.1.243.
  WriteFile("knxd.ini", QString("[main]\naddr = 1.1.250\nclient-addrs = 1.1.240:4\n"
                                "connections = server,bus\n[server]\nserver = ets_router\n"
                                "tunnel = tunnel\ninterface = lo\nport = %1\n"
                                "[bus]\ndriver = dummy\n")
                            .arg(port)
                            .toLatin1());
  // Started ahead of the daemon, so the gateway is there once the save makes the daemon connect.
  test_support::Child server;
  ASSERT_TRUE(
      server.start({knxd, (dir + "/knxd.ini").toStdString()}, (dir + "/knxd.log").toStdString()));
  Start();
  ShowTab("KNX/EIB");
  auto* eib = m_settings->page<CQFrame_Sys_Settings_Eib>();
  ASSERT_TRUE(eib->isVisible());
  eib->m_mode->setCurrentIndex(CQFrame_Sys_Settings_Eib::kModeKnxNetIp);
  eib->m_gateway_addr->setText("127.0.0.1");
  eib->m_gateway_port->setText(QString::number(port));
  eib->m_gateway_use->setChecked(true);
  eib->m_save->click();
  EXPECT_TRUE(WaitForDaemonLog("quarzel_eibd.ini changed, reloading...")) << DaemonLog();
  // The container's status requests bring the tunnel's state: connected.
  EXPECT_TRUE(WaitFor([&] { return eib->m_state->text().startsWith("4("); }, 60000))
      << eib->m_state->text().toStdString() << DaemonLog();
  EXPECT_EQ(eib->m_state->styleSheet(), "background-color: rgb(0,255,0);");
  EXPECT_TRUE(server.running());
}

}  // namespace
