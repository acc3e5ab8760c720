// Two panels saving one file through the real quarzel_daemon: an editor's
// save never takes back what the other panel stored, whether this panel
// started with an older copy or the two saves met at the daemon.
#include <QFile>
#include <chrono>
#include <csignal>
#include <thread>

#include "daemon_process.h"
#include "main_test_support.h"
#include "shell/base/editor_file.h"
#include "shell/base/link_port.h"
#include "shell/send_path.h"

namespace {

constexpr const char* kName = "quarzel_herz.ini";
// The file both panels started from, the other panel's change of [B] and
// this panel's of [A], and both.
constexpr const char* kBase = "[A]\nx=0\n\n[B]\ny=0\n";
constexpr const char* kTheirs = "[A]\nx=0\n\n[B]\ny=5\n";
constexpr const char* kMine = "[A]\nx=2\n\n[B]\ny=0\n";
constexpr const char* kBoth = "[A]\nx=2\n\n[B]\ny=5\n";

class ConcurrentSavesDaemon : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    WriteFile(QString("config_test/") + kName, kBase);
    LoadConfig();
    // The daemon runs the same configuration name on this machine: the
    // panel loads nothing from it on connecting.
    g_server_is_local = true;
  }
  void TearDown() override {
    if (m_daemon && m_stopped) ::kill(m_daemon->pid(), SIGCONT);
    DaemonWindowTest::TearDown();
  }
  // The editor's save of text, as every editor of a daemon file saves.
  void Save(CEditorFile& file, const char* text) {
    CEditorSave save(file);
    WriteFile(QString("config_test/") + kName, text);
    LinkSendFile(kName);
  }
  QByteArray Local() {
    QFile file(ConfigPath(kName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QByteArray OnDaemon() { return m_daemon->ConfigFile("config_test", kName); }
  // Both changes on the daemon, in this panel and in what the other panel
  // got last.
  void ExpectBothEverywhere() {
    ASSERT_TRUE(WaitFor([&] { return OnDaemon() == kBoth; }))
        << OnDaemon().toStdString() << DaemonOutput();
    ASSERT_TRUE(WaitFor([&] { return Local() == kBoth; })) << Local().toStdString();
    ASSERT_TRUE(WaitFor([&] {
      const auto files = m_other->files();
      return !files.empty() && files.back().first == kName && files.back().second == kBoth;
    }));
    EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
  }
  bool m_stopped = false;
};

// The other panel saved while this one was not running; it starts with its
// older copy (nothing loaded on connecting) and saves a change of another
// record.
TEST_F(ConcurrentSavesDaemon, ASaveFromAnOlderCopyKeepsWhatTheOtherPanelStored) {
  ASSERT_NO_FATAL_FAILURE(StartConnected({}, {{kName, kTheirs}}));
  CEditorFile file(kName);
  file.take();
  Save(file, kMine);
  ExpectBothEverywhere();
}

// The other panel's save is stored while this panel's is on its way to a
// daemon that stops (this panel had not read the copy handed on to it
// yet): the daemon stores this one over it, and this panel sends its
// changes over the other's once more.
TEST_F(ConcurrentSavesDaemon, TwoSavesThatCrossAtAStoppedDaemonBothStay) {
  ASSERT_NO_FATAL_FAILURE(StartConnected({kName}));
  // This panel gets the daemon's copy on the link.
  LogCapture log;
  m_other->put_file("config_test/", kName, kBase);
  ASSERT_TRUE(WaitFor([&] { return log.contains(std::string("got remote file: ") + kName); }));
  CEditorFile file(kName);
  file.take();
  m_other->put_file("config_test/", kName, kTheirs);
  // Stored; the copy handed on waits for this panel's event loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (OnDaemon() != kTheirs && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(OnDaemon(), kTheirs);
  ASSERT_EQ(::kill(m_daemon->pid(), SIGSTOP), 0);
  m_stopped = true;
  Save(file, kMine);
  ASSERT_EQ(::kill(m_daemon->pid(), SIGCONT), 0);
  m_stopped = false;
  ExpectBothEverywhere();
}

}  // namespace
