// Fixture of the tests against the real quarzel_daemon: the panel's main
// window and the daemon share one working folder (configuration folder
// config_test/) and talk over 127.0.0.1 on a port of the test's choosing;
// the daemon's output goes to daemon.log in that folder.
#pragma once

#include <QProcess>
#include <string>

#include "main_test_support.h"
#include "test_support/ports.h"

class RealDaemonTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    g_server_version.clear();
    m_port = test_support::FreeTcpPort();
    // Broadcasts stay on the loopback net, on a port of the test's own.
    WriteFile("quarzel.ini",
              QString("[Global]\nPathConfig=config_test/\nMaxDlg=8\nShowStartDlg=0\n"
                      "ScreensaverSeconds=0\n\n[Network]\nIpAdressServer=127.0.0.1\nServerPort=%1\n"
                      "BroadcastIpAdress=127.255.255.255\nPortBroadcast=%2\nBroadcastSend=0\n")
                  .arg(m_port)
                  .arg(test_support::FreeUdpPort())
                  .toLatin1());
  }
  void TearDown() override {
    m_daemon.kill();
    m_daemon.waitForFinished(10000);
    MainWindowTest::TearDown();
  }

  // Starts the daemon in the working folder (after the test wrote its
  // configuration) and waits until it listens.
  void StartDaemon() {
    m_daemon.setWorkingDirectory(m_dir.path());
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.setStandardOutputFile(m_dir.path() + "/daemon.log");
    m_daemon.start(QString(QUARZEL_BINARY_DIR) + "/daemon/quarzel_daemon", QStringList());
    ASSERT_TRUE(m_daemon.waitForStarted(10000));
    ASSERT_TRUE(WaitForDaemonLog("CNetwork_Svr listening on port")) << DaemonLog();
  }
  std::string DaemonLog() {
    QFile file(m_dir.path() + "/daemon.log");
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
  }
  bool WaitForDaemonLog(const std::string& text, int timeout_ms = 20000) {
    return WaitFor([&] { return DaemonLog().find(text) != std::string::npos; }, timeout_ms);
  }
  // Shows the main window and connects it to the daemon.
  void ShowConnected() {
    LoadConfig();
    // As the program's start does: the time programs into the table.
    for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);
    Show();
    m_client->set_server("127.0.0.1", m_port);
    m_client->start();
    ASSERT_TRUE(WaitFor([&] { return m_client->is_connected(); }, 20000));
    // The daemon answered the logon: the version request came back.
    ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); }, 20000)) << DaemonLog();
  }

  int m_port = 0;
  QProcess m_daemon;
};
