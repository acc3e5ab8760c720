// The real quarzel_daemon for the panel's end-to-end tests: started in a
// working folder of its own on a loopback port of the test's choosing,
// killed at the end.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include "eib_telegram.h"
#include "link_path.h"
#include "msg_ids.h"
#include "network_client.h"
#include "shell/base/panel_globals.h"
#include "shell/panel_messages.h"

#include "main_test_support.h"
#include "test_support/ports.h"

class DaemonProcess {
 public:
  explicit DaemonProcess(int port) : m_port(port) {}
  ~DaemonProcess() { Stop(); }
  // Starts it with the configuration folder config and waits until it
  // listens (again after Stop, on the same port and folder).
  bool Start(const QString& config) {
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(config)) return false;
    m_output.clear();
    QFile ini(m_dir.path() + "/quarzel.ini");
    if (!ini.open(QIODevice::WriteOnly)) return false;
    // Broadcasts stay on the loopback net, on a port of the test's own.
    // The page count is the test panel's, so no logon warns of a mismatch
    // in the middle of a test's notices.
    ini.write(QString("[Global]\nPathConfig=%1/\nMaxDlg=8\n\n[Network]\nServerPort=%2\n"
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
  // Ends it as a power cut would.
  void Stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(test_support::kWaitMs);
  }
  int port() const { return m_port; }
  pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }
  QByteArray Output() {
    m_output += m_process.readAll();
    return m_output;
  }
  // Puts a file into the daemon's configuration folder config (before
  // Start, the daemon then starts with it).
  bool WriteConfigFile(const QString& config, const QString& name, const QByteArray& text) {
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(config)) return false;
    QFile file(m_dir.path() + "/" + config + "/" + name);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  }
  // The content of a file in the daemon's configuration folder config.
  QByteArray ConfigFile(const QString& config, const QString& name) const {
    QFile file(m_dir.path() + "/" + config + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Waits until the daemon's output holds text.
  bool WaitOutput(const QByteArray& text) {
    return WaitFor([&] { return Output().contains(text); });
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
      if (id == MSG_PASSWORD_OK) {
        m_logged_on = true;
        m_client.logon_succeeded();
      }
      m_ids.push_back(id);
      if (id == MSG_FILE && size >= FILE_HEADER_SIZE) {
        const char* name = payload + FILE_FIELD_SIZE;
        m_files.emplace_back(
            std::string(name, strnlen(name, FILE_FIELD_SIZE)),
            QByteArray(payload + FILE_HEADER_SIZE, static_cast<int>(size - FILE_HEADER_SIZE)));
      }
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
  // Sends one telegram as message 1.
  void send(const _eib_telegram& telegram) {
    m_client.send_msg(MSG_NETVAR, sizeof(telegram), &telegram);
  }
  // Stores a file of folder on the daemon as a panel's save does (message
  // 60: the folder and name fields, then the content).
  void put_file(const char* folder, const char* name, const QByteArray& content) {
    QByteArray put(FILE_HEADER_SIZE, '\0');
    qstrncpy(put.data(), folder, FILE_FIELD_SIZE);
    qstrncpy(put.data() + FILE_FIELD_SIZE, name, FILE_FIELD_SIZE);
    put += content;
    m_client.send_msg(MSG_FILE_PUT, static_cast<uint32_t>(put.size()), put.constData());
  }
  // Telegrams that arrived so far.
  std::vector<_eib_telegram> telegrams() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_telegrams;
  }
  // Ids of the messages that arrived so far, in order.
  std::vector<int> ids() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ids;
  }
  // Files the daemon passed on (message 62) so far: name and content, in
  // order.
  std::vector<std::pair<std::string, QByteArray>> files() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_files;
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
  std::vector<int> m_ids;
  std::vector<std::pair<std::string, QByteArray>> m_files;
};

// Main-window tests against the real daemon.
class DaemonWindowTest : public MainWindowTest {
 protected:
  void TearDown() override {
    m_other.reset();
    m_daemon.reset();
    MainWindowTest::TearDown();
  }
  // Starts the daemon with config_test, shows the main window, connects it
  // and a second panel (m_other), and waits until both are logged on. The
  // daemon starts with copies of the panel's configuration files shared,
  // and with its own of the files in daemons (name and content).
  void StartConnected(const QStringList& shared = QStringList(),
                      const std::vector<std::pair<QString, QByteArray>>& daemons = {}) {
    const int port = test_support::FreeTcpPort();
    m_daemon = std::make_unique<DaemonProcess>(port);
    for (const QString& name : shared) {
      QFile file(ConfigPath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
      ASSERT_TRUE(m_daemon->WriteConfigFile("config_test", name, file.readAll()));
    }
    for (const auto& [name, text] : daemons)
      ASSERT_TRUE(m_daemon->WriteConfigFile("config_test", name, text));
    ASSERT_TRUE(m_daemon->Start("config_test")) << DaemonOutput();
    Show();
    g_server_version.clear();
    m_client->set_server("127.0.0.1", port);
    m_client->start();
    m_other = std::make_unique<PanelConnection>(port);
    // The panel is logged on once the daemon has answered its version request.
    ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); })) << DaemonOutput();
    ASSERT_TRUE(WaitFor([&] { return m_other->logged_on(); }));
  }
  std::string DaemonOutput() { return m_daemon ? m_daemon->Output().toStdString() : std::string(); }

  std::unique_ptr<DaemonProcess> m_daemon;
  std::unique_ptr<PanelConnection> m_other;
};
