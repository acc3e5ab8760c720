// End to end through the real quarzel_daemon: a spin box on a panel page
// sends a typed value, the daemon (started by the test on a loopback port of
// the test's choosing) passes it on, and a second panel connection gets it.
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "controls/control_spinbox.h"
#include "eib_telegram.h"
#include "main_test_support.h"
#include "msg_ids.h"
#include "shell/base/panel_globals.h"
#include "shell/panel_messages.h"
#include "test_support/ports.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// The daemon binary in a working folder of its own; killed at the end.
class DaemonProcess {
 public:
  explicit DaemonProcess(int port) : m_port(port) {}
  ~DaemonProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(test_support::kWaitMs);
    }
  }
  // Starts it with the configuration folder config and waits until it
  // listens.
  bool Start(const QString& config) {
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(config)) return false;
    QFile ini(m_dir.path() + "/quarzel.ini");
    if (!ini.open(QIODevice::WriteOnly)) return false;
    // Broadcasts stay on the loopback net, on a port of the test's own.
    ini.write(QString("[Global]\nPathConfig=%1/\n\n[Network]\nServerPort=%2\n"
                      "BroadcastIpAdress=127.255.255.255\nPortBroadcast=%3\nBroadcastSend=0\n")
                  .arg(config)
                  .arg(m_port)
                  .arg(test_support::FreeUdpPort())
                  .toLatin1());
    ini.close();
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QString(QUARZEL_BINARY_DIR) + "/daemon/quarzel_daemon", QStringList());
    if (!m_process.waitForStarted(test_support::kWaitMs)) return false;
    return WaitFor(
        [&] {
          m_output += m_process.readAll();
          return m_output.contains("CNetwork_Svr listening on port");
        },
        2 * test_support::kWaitMs);
  }
  QByteArray Output() {
    m_output += m_process.readAll();
    return m_output;
  }

 private:
  int m_port;
  QTemporaryDir m_dir;
  QProcess m_process;
  QByteArray m_output;
};

// A second panel's connection: logs on with the empty password and keeps
// every telegram that arrives.
class PanelConnection {
 public:
  explicit PanelConnection(int port) {
    NetworkClientHandlers handlers;
    handlers.network_client_connected = [this](int) {
      const char password[PASSWORD_PAYLOAD_SIZE] = {};
      m_client.send_msg(MSG_PASSWORD, sizeof(password), password);
    };
    handlers.network_client_received = [this](int id, uint32_t size, const char* payload) {
      std::lock_guard<std::mutex> lock(m_lock);
      if (id == MSG_PASSWORD_OK) m_logged_on = true;
      if (id == MSG_NETVAR && size == sizeof(_eib_telegram)) {
        _eib_telegram telegram;
        memcpy(&telegram, payload, sizeof(telegram));
        m_telegrams.push_back(telegram);
      }
    };
    m_client.set_handlers(handlers);
    m_client.set_reconnect_interval_ms(50);
    m_client.set_server("127.0.0.1", port);
    m_client.start();
  }
  ~PanelConnection() { m_client.close(); }

  bool logged_on() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_logged_on;
  }
  // The first telegram to main/middle/sub, once it arrived.
  bool wait_telegram(uint8_t main, uint8_t middle, uint8_t sub, _eib_telegram& out) {
    return WaitFor([&] {
      std::lock_guard<std::mutex> lock(m_lock);
      for (const _eib_telegram& t : m_telegrams) {
        if (t.dest[0] == main && t.dest[1] == middle && t.dest[2] == sub) {
          out = t;
          return true;
        }
      }
      return false;
    });
  }

 private:
  CNetwork_Client m_client;
  std::mutex m_lock;
  bool m_logged_on = false;
  std::vector<_eib_telegram> m_telegrams;
};

class PanelDaemonEndToEnd : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // 20/3/5 is an internal address: the daemon passes it to every panel.
    WriteFile("config_test/quarzel_eib_units.ini",
              "[Sollwert]\nEis_Typ=9\nAddr_Write=20:3:5\nAddr_Listen_0=0:0:0\n"
              "Addr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\nAddr_Listen_3=0:0:0\n");
    WriteFile("config_test/quarzel_dlg_0.ini",
              "[Global]\nCaption=Start\n\n[Control_0]\nUseIt=1\nTyp=2\nName=Soll\nx=10\ny=10\n"
              "w=200\nh=35\nFactor=10\nDecimals=1\nStep=1\nMinValue=0\nMaxValue=100\n"
              "Eib_Unit_Name=Sollwert\n");
    LoadConfig();
    // The daemon runs the same configuration name on this machine: the
    // panel loads nothing from it on connecting.
    g_server_is_local = true;
  }
};

TEST_F(PanelDaemonEndToEnd, TypedSpinBoxValueReachesASecondPanelThroughTheDaemon) {
  const int port = test_support::FreeTcpPort();
  DaemonProcess daemon(port);
  ASSERT_TRUE(daemon.Start("config_test")) << daemon.Output().toStdString();

  Show();
  g_server_version.clear();
  m_client->set_server("127.0.0.1", port);
  m_client->start();
  PanelConnection other(port);
  // The panel is logged on once the daemon has answered its version request.
  ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); })) << daemon.Output().toStdString();
  ASSERT_TRUE(WaitFor([&] { return other.logged_on(); }));

  CQFrame_Eib_Control_Container* page = FindPageWidget(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->m_controls.size(), 1u);
  auto* spin = dynamic_cast<CQFrame_Eib_Control_Spinbox*>(page->m_controls[0]);
  ASSERT_NE(spin, nullptr);
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClicks(edit, "21.5");
  QTest::keyClick(edit, Qt::Key_Return);

  _eib_telegram got;
  ASSERT_TRUE(other.wait_telegram(20, 3, 5, got)) << daemon.Output().toStdString();
  EXPECT_EQ(got.cmd, CMD_WRITE);
  EXPECT_EQ(got.from, FROM_QZL);
  EXPECT_EQ(got.eis, 9);
  EXPECT_DOUBLE_EQ(DecodeEisValue(got.eis, got.data), 215.0);
}

}  // namespace
