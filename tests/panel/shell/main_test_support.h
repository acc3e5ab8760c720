// Fixture of the main-window tests: a temporary working directory with
// quarzel.ini and a configuration folder, a scripted prompt, a link client
// of the test's own, a fake daemon (a CNetwork_Svr on 127.0.0.1 with a free
// port) and the main window built on demand.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log.h"
#include "msg_ids.h"
#include "network_client.h"
#include "network_svr.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/link_hooks.h"
#include "shell/main_window.h"
#include "test_support/log_capture.h"
#include "test_support/wait.h"

// Pumps the event loop until pred holds or timeout_ms passed.
inline bool WaitFor(const std::function<bool()>& pred, int timeout_ms = test_support::kWaitMs) {
  return test_support::wait_until(
      [&] {
        if (pred()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return false;
      },
      timeout_ms);
}

struct ReceivedMsg {
  int id;
  std::string payload;
};

// The daemon's side of the link, reduced to recording what arrives.
class FakeDaemon {
 public:
  FakeDaemon() {
    NetworkSvrHandlers handlers;
    handlers.network_svr_connected = [this](int conn) {
      m_svr.set_logged_on(conn, true);
      std::lock_guard<std::mutex> lock(m_lock);
      m_conn = conn;
    };
    handlers.network_svr_received = [this](int id, uint32_t size, char* payload, int) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_got.push_back({id, std::string(payload ? payload : "", size)});
      free(payload);
    };
    m_svr.set_handlers(handlers);
    m_svr.start(0, "127.0.0.1");
  }
  ~FakeDaemon() { m_svr.stop(); }

  int port() {
    WaitFor([this] { return m_svr.listen_port() != 0; });
    return m_svr.listen_port();
  }
  bool connected() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_conn != 0;
  }
  void send(int id, const std::string& payload = std::string()) {
    m_svr.send_msg(id, static_cast<uint32_t>(payload.size()), payload.data(), conn());
  }
  int conn() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_conn;
  }
  std::vector<ReceivedMsg> got() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_got;
  }
  std::vector<int> ids() {
    std::vector<int> out;
    for (const ReceivedMsg& m : got()) out.push_back(m.id);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_got.clear();
  }
  // Waits until a message with id arrived; its payload into payload.
  bool wait_msg(int id, std::string* payload = nullptr, int timeout_ms = test_support::kWaitMs) {
    return WaitFor(
        [&] {
          for (const ReceivedMsg& m : got()) {
            if (m.id != id) continue;
            if (payload) *payload = m.payload;
            return true;
          }
          return false;
        },
        timeout_ms);
  }

 private:
  CNetwork_Svr m_svr;
  std::mutex m_lock;
  int m_conn = 0;
  std::vector<ReceivedMsg> m_got;
};

using test_support::LogCapture;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_test"));
    WriteFile("quarzel.ini",
              "[Global]\nPathConfig=config_test/\nMaxDlg=8\nShowStartDlg=0\n"
              "ScreensaverSeconds=0\n\n[Network]\nIpAdressServer=127.0.0.1\n");
    SetPrompt(&m_prompt);
    NewLink();
    g_test_mode = false;
    g_server_is_local = false;
    g_sync_countdown = 0;
    g_screensaver_countdown = 0;
    g_cmdline_override = true;  // a logon never rewrites quarzel.ini
  }

  void TearDown() override {
    m_window.reset();
    // The note of files kept unsent outlives the window: the next test
    // starts without it.
    delete ShownNote();
    m_client->close();
    SetPanelLink(nullptr);
    m_client.reset();
    SetPrompt(nullptr);
    QDir::setCurrent(m_old_cwd);
    g_test_mode = false;
    g_main_ready = false;
  }

  void WriteFile(const QString& name, const QByteArray& text) {
    QFile file(m_dir.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // A page file with a caption and `controls` label controls.
  void WritePage(int n, const QByteArray& caption, int controls) {
    QByteArray text = "[Global]\nCaption=" + caption + "\n\n";
    for (int i = 0; i < controls; ++i) {
      text += "[Control_" + QByteArray::number(i) + "]\nUseIt=1\nTyp=0\nx=10\ny=10\nw=50\nh=20\n\n";
    }
    WriteFile(QString("config_test/quarzel_dlg_%1.ini").arg(n), text);
  }
  QString ConfigPath(const QString& name) const { return m_dir.path() + "/config_test/" + name; }

  // Reads the settings (the test may change g_config afterwards) ...
  void LoadConfig() {
    g_config.ReadMainIni();
    g_config.ReadAll();
  }
  // ... and builds and shows the main window.
  CDlg_Quarzel_Main* Show() {
    m_window = std::make_unique<CDlg_Quarzel_Main>(nullptr);
    m_window->ShowMainWindow();
    return m_window.get();
  }
  // A link client of the test's own, in place of the one before (a panel
  // started anew gets a link of its own).
  void NewLink() {
    if (m_client) {
      m_client->close();
      SetPanelLink(nullptr);
    }
    m_client = std::make_unique<CNetwork_Client>();
    m_client->set_reconnect_interval_ms(50);
    InstallLinkHandlers(*m_client);
    SetPanelLink(m_client.get());
  }
  // Connects the test's link client to a fake daemon, which takes the
  // panel's messages as after an accepted logon (the panel's own answer to
  // the logon is not run: see a test's LogOn for that).
  void Connect(FakeDaemon& daemon) {
    ConnectWithoutLogon(daemon);
    m_client->logon_succeeded();
  }
  // Connects the test's link client to a fake daemon that has not accepted
  // a logon.
  void ConnectWithoutLogon(FakeDaemon& daemon) {
    m_client->set_server("127.0.0.1", daemon.port());
    m_client->start();
    ASSERT_TRUE(WaitFor([&] { return daemon.connected() && m_client->is_connected(); }));
  }
  // Waits until daemon has got every message the panel's link sent before
  // this call: a marker sent now arrives after them. For a test that reads
  // what the daemon got, also that something did not come.
  bool Delivered(FakeDaemon& daemon) {
    const auto markers = [&daemon] {
      const std::vector<int> ids = daemon.ids();
      return std::count(ids.begin(), ids.end(), MSG_NO_ACTION_100);
    };
    const auto before = markers();
    if (m_client->send_msg(MSG_NO_ACTION_100, 0, nullptr) != 1) return false;
    return WaitFor([&] { return markers() > before; });
  }
  // Notices and questions the prompt was asked, in order.
  std::vector<QString> Asked(PromptKind kind) const {
    std::vector<QString> out;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == kind) out.push_back(r.text);
    }
    return out;
  }

  QTemporaryDir m_dir;
  QString m_old_cwd;
  CPrompt_Scripted m_prompt;
  std::unique_ptr<CNetwork_Client> m_client;
  std::unique_ptr<CDlg_Quarzel_Main> m_window;
};
