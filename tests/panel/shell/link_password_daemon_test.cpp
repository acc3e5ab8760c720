// The server password typed at the panel's prompt, against the real
// quarzel_daemon: a typo, then the right password, gets the panel in
// within the daemon's logon delay, without a flood of connections.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>
#include <chrono>

#include "daemon_process.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_net.h"
#include "shell/base/keyboard.h"
#include "test_support/log_capture.h"

namespace {

using test_support::LogCapture;

class PanelLinkPassword : public DaemonWindowTest {
 protected:
  // Sends a wrong password from 127.0.0.1 as another program on this
  // machine would and waits for the daemon's refusal.
  bool WrongLogon(int port) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    if (!socket.waitForConnected(test_support::kWaitMs)) return false;
    QByteArray msg(MSG_HEADER_SIZE + PASSWORD_PAYLOAD_SIZE, '\0');
    _msg_header(MSG_PASSWORD, PASSWORD_PAYLOAD_SIZE)
        .to_bytes(reinterpret_cast<uint8_t*>(msg.data()));
    qstrncpy(msg.data() + MSG_HEADER_SIZE, "raten", PASSWORD_PAYLOAD_SIZE);
    socket.write(msg);
    QByteArray answer;
    while (answer.size() < static_cast<int>(MSG_HEADER_SIZE) &&
           socket.waitForReadyRead(test_support::kWaitMs))
      answer += socket.readAll();
    if (answer.size() < static_cast<int>(MSG_HEADER_SIZE)) return false;
    return _msg_header::from_bytes(reinterpret_cast<const uint8_t*>(answer.constData())).id ==
           MSG_PASSWORD_REQUIRED;
  }
  // Answers the next password question with text.
  void Type(const QString& text) {
    m_prompt.push_fn([text](QDialog* dlg) {
      auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
      keyboard->m_edit->setText(text);
      keyboard->accept();
      return 1;
    });
  }

  // Starts the daemon that wants "geheim"; the panel has no password.
  int StartDaemonWithPassword() {
    LoadConfig();
    const int port = test_support::FreeTcpPort();
    m_daemon = std::make_unique<DaemonProcess>(port);
    EXPECT_TRUE(m_daemon->WriteConfigFile("config_test", "quarzel_network.ini",
                                          "[Network]\nPasswordServer=geheim\n"));
    EXPECT_TRUE(m_daemon->Start("config_test")) << DaemonOutput();
    EXPECT_STREQ(g_config.m_network_config.PasswordServer, "");
    return port;
  }
  // Shows the main window and starts its link.
  void ShowAndConnect(int port) {
    Show();
    g_server_version.clear();
    m_client->set_server("127.0.0.1", port);
    m_client->start();
  }
  static bool Online() { return !g_server_version.isEmpty(); }

  LogCapture m_log;
};

// The daemon wants "geheim", the panel has no password stored. Two wrong
// logons from this machine came before, so the typo uses up the address's
// last free one: the daemon refuses it, closes the connection and holds
// the address back for its logon delay. The typed right password goes out
// on the next connection the panel makes, not the stored one that was
// refused, and the panel is online a few seconds later.
TEST_F(PanelLinkPassword, TypoThenRightPasswordIsOnlineWithinTheLogonDelay) {
  const int port = StartDaemonWithPassword();
  ASSERT_TRUE(WrongLogon(port)) << DaemonOutput();
  ASSERT_TRUE(WrongLogon(port)) << DaemonOutput();

  Type("falsch");
  Type("geheim");
  const auto start = std::chrono::steady_clock::now();
  ShowAndConnect(port);
  // Online: the daemon answered the version request that follows a logon.
  ASSERT_TRUE(WaitFor(Online, 4 * test_support::kWaitMs)) << DaemonOutput();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Asked(PromptKind::Keyboard).size(), 2u);
  // The daemon's delay after the typo is 1 s; the panel's pauses after the
  // two connections that ended without a logon are 1 s and 2 s. Allowed
  // twice that, for a busy machine.
  EXPECT_LT(took, std::chrono::seconds(8));
  // One connection per pause, not one per refusal.
  EXPECT_LE(LogCapture::count("CNetwork_Client::connect()\n"), 4);
  EXPECT_TRUE(m_window->isEnabled());
}

// An installer slower than the daemon's logon time: each question is
// answered only after the daemon closed the connection it was asked on for
// want of a logon. The connections made meanwhile send no password, so no
// refusal is added; the panel connects again after its pauses, not at
// once, and the answers reach the daemon.
TEST_F(PanelLinkPassword, SlowAnswersStillGetThePanelIn) {
  const int port = StartDaemonWithPassword();
  const std::string ended = "CNetwork_Client::connection ended without logon";
  // Answers with text once the link has lost its connection without a
  // logon `ends` times in all and is up again.
  const auto type_after = [&](const QString& text, int ends) {
    m_prompt.push_fn([this, text, ends, ended](QDialog* dlg) {
      EXPECT_TRUE(
          WaitFor([&] { return LogCapture::count(ended) >= ends && m_client->is_connected(); },
                  4 * test_support::kWaitMs));
      auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
      keyboard->m_edit->setText(text);
      keyboard->accept();
      return 1;
    });
  };
  type_after("falsch", 1);
  type_after("geheim", 2);
  ShowAndConnect(port);
  ASSERT_TRUE(WaitFor(Online, 8 * test_support::kWaitMs)) << DaemonOutput();
  EXPECT_EQ(Asked(PromptKind::Keyboard).size(), 2u);
  // The two connections the daemon closed, the one that logged on, and
  // one more at most.
  EXPECT_LE(LogCapture::count("CNetwork_Client::connect()\n"), 4);
  EXPECT_EQ(m_daemon->Output().count("closed: wrong logons"), 0) << DaemonOutput();
}

// The installer gives the server a password on this panel's network page:
// the daemon takes the file, and after its next start this panel logs on
// with the password it saved, unasked (it is not refused for the old one).
TEST_F(PanelLinkPassword, APasswordSavedHereIsThePasswordThisPanelLogsOnWith) {
  LoadConfig();
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  // The page shows the server the panel is linked to, so the save keeps it.
  g_config.m_network_config.ServerPort = m_daemon->port();
  qstrncpy(g_config.IpAdressServer, "127.0.0.1", sizeof(g_config.IpAdressServer));
  g_config.User = 0;
  m_window->SetPage(PAGE_SETTINGS);
  CQFrame_Sys_Settings* settings = m_window->sys_main()->m_dlg_sys_settings;
  ASSERT_NE(settings, nullptr);
  auto* net = settings->page<CQFrame_Sys_Settings_Net>();
  settings->m_tab->setCurrentIndex(settings->m_tab->indexOf(net));
  ASSERT_TRUE(net->isVisible());
  QTest::keyClicks(net->m_server_password, "geheim");
  QTest::mouseClick(net->m_save, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return m_daemon->ConfigFile("config_test", "quarzel_network.ini")
        .contains("PasswordServer=geheim\n");
  })) << DaemonOutput();

  // The test's second connection knows only the empty password: ended
  // here, its reconnects cannot put a refused logon into the daemon's log.
  m_other.reset();
  m_daemon->Stop();
  g_server_version.clear();
  ASSERT_TRUE(m_daemon->Start("config_test")) << DaemonOutput();
  ASSERT_TRUE(WaitFor(Online, 4 * test_support::kWaitMs)) << DaemonOutput();
  EXPECT_TRUE(Asked(PromptKind::Keyboard).empty());
  EXPECT_FALSE(m_daemon->Output().contains("wrong")) << DaemonOutput();
}

}  // namespace
