// The network page against the real quarzel_daemon: a server port saved
// there that another program holds is not taken by the daemon. The panel
// says so, stays linked where it was, and the page, the panel's settings
// and the daemon's file keep the port the daemon listens on.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "daemon_process.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_net.h"
#include "test_support/log_capture.h"

namespace {

using test_support::LogCapture;

class NetworkPageDaemon : public DaemonWindowTest {
 protected:
  // Opens the network page of a panel linked to the daemon, showing the
  // server it is linked to.
  CQFrame_Sys_Settings_Net* OpenNetworkPage() {
    g_config.m_network_config.ServerPort = m_daemon->port();
    qstrncpy(g_config.IpAdressServer, "127.0.0.1", sizeof(g_config.IpAdressServer));
    g_config.User = 0;
    m_window->SetPage(PAGE_SETTINGS);
    CQFrame_Sys_Settings* settings = m_window->sys_main()->m_dlg_sys_settings;
    if (settings == nullptr) return nullptr;
    auto* net = settings->page<CQFrame_Sys_Settings_Net>();
    settings->m_tab->setCurrentIndex(settings->m_tab->indexOf(net));
    return net;
  }
  // The daemon answers a version request sent now on the panel's link.
  bool StillLinked() {
    g_server_version.clear();
    m_client->send_cmd(MSG_VERSION_GET);
    return WaitFor([] { return !g_server_version.isEmpty(); });
  }

  LogCapture m_log;
};

TEST_F(NetworkPageDaemon, AServerPortAnotherProgramHoldsIsSaidAndEverythingStaysOnTheOldPort) {
  LoadConfig();
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  CQFrame_Sys_Settings_Net* net = OpenNetworkPage();
  ASSERT_NE(net, nullptr);
  ASSERT_TRUE(net->isVisible());
  const QString old_port = QString::number(m_daemon->port());
  ASSERT_EQ(net->m_server_port->text(), old_port);
  test_support::HeldTcpPort held;
  ASSERT_NE(held.port(), 0);
  const QString held_port = QString::number(held.port());

  const int connects = LogCapture::count("CNetwork_Client::connect()\n");
  QTest::keyClick(net->m_server_port, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(net->m_server_port, held_port);
  QTest::mouseClick(net->m_save, Qt::LeftButton);

  ASSERT_TRUE(WaitFor([&] { return !Asked(PromptKind::Notice).empty(); })) << DaemonOutput();
  const QString said = Asked(PromptKind::Notice).back();
  EXPECT_TRUE(said.contains("Port " + held_port + " nicht öffnen")) << said.toStdString();
  EXPECT_TRUE(said.contains("bisherigen Port")) << said.toStdString();
  // The daemon's file comes back: the page and the panel's settings show
  // the port the daemon listens on.
  EXPECT_TRUE(WaitFor([&] { return net->m_server_port->text() == old_port; }))
      << net->m_server_port->text().toStdString();
  EXPECT_EQ(g_config.m_network_config.ServerPort, m_daemon->port())
      << m_daemon->ConfigFile("config_test", "quarzel_network.ini").toStdString();
  EXPECT_FALSE(m_daemon->ConfigFile("config_test", "quarzel_network.ini")
                   .contains(("ServerPort=" + held_port).toLatin1()));
  EXPECT_TRUE(StillLinked()) << DaemonOutput();
  EXPECT_EQ(LogCapture::count("CNetwork_Client::connect()\n"), connects) << "the link moved";
}

}  // namespace
