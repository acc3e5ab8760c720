// The real quarzel4 binary: starts in test mode offscreen, shows its main
// window and quits on SIGINT without a question; with Language=english and
// the translation tables in its "language/" folder, as the build and
// scripts/run put them, it finds every text it asks for.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "msg_header.h"
#include "msg_ids.h"
#include "test_support/sanitizer_build.h"
#include "network_svr.h"

namespace {

const QString kBinary = QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4";

// quarzel4 in test mode in folder `dir` (which holds its quarzel.ini) on
// configuration `config`; quits it with SIGINT once the main window is
// shown and while_shown, when given, has looked at the process. Returns
// everything it printed.
QByteArray RunUntilShownAndQuit(const QString& dir, const QString& config,
                                const std::function<void(qint64 pid)>& while_shown = {}) {
  QProcess panel;
  panel.setWorkingDirectory(dir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  panel.setProcessEnvironment(env);
  panel.setProcessChannelMode(QProcess::MergedChannels);
  panel.start(kBinary, {"--testmode", "--config", config, "--serverip", "127.0.0.1"});
  EXPECT_TRUE(panel.waitForStarted(10000));
  QByteArray output;
  QElapsedTimer waited;
  waited.start();
  while (!output.contains("-- show --") && waited.elapsed() < 20000) {
    panel.waitForReadyRead(100);
    output += panel.readAll();
  }
  EXPECT_TRUE(output.contains("-- show --")) << output.toStdString();
  if (while_shown) while_shown(panel.processId());
  ::kill(static_cast<pid_t>(panel.processId()), SIGINT);
  const bool finished = panel.waitForFinished(10000);
  if (!finished) panel.kill();
  EXPECT_TRUE(finished) << "quarzel4 did not quit";
  output += panel.readAll();
  EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(panel.exitCode(), 0);
  return output;
}

void WriteIni(const QString& dir, const QByteArray& text) {
  QFile ini(dir + "/quarzel.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(text);
}

TEST(PanelMainSmoke, StartsInTestModeAndQuitsOnSignal) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_smoke"));

  // A listening port the panel may connect to (nothing answers it).
  CNetwork_Svr server;
  ASSERT_EQ(server.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.listen_port() != 0; }, 10000));
  WriteIni(dir.path(), QString("[Global]\nMaxDlg=8\n\n[Network]\nServerPort=%1\n")
                           .arg(server.listen_port())
                           .toLatin1());

  const QByteArray output = RunUntilShownAndQuit(dir.path(), "config_smoke");
  EXPECT_TRUE(output.contains("using config: config_smoke/"));
  EXPECT_TRUE(output.contains("Signal: 2")) << output.toStdString();
  server.stop();
}

TEST(PanelMainSmoke, InEnglishWithTheShippedConfigurationNoTextIsMissing) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The shipped configuration and the tables where scripts/run puts them.
  const QString shipped = QString(QUARZEL_SOURCE_DIR) + "/config_default";
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_default"));
  for (const QString& name : QDir(shipped).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(shipped + "/" + name, dir.path() + "/config_default/" + name));
  ASSERT_TRUE(QDir(dir.path()).mkpath("language"));
  for (const char* table : {"reference.txt", "deutsch.txt", "english.txt"}) {
    ASSERT_TRUE(QFile::copy(QString(QUARZEL_BINARY_DIR) + "/panel/language/" + table,
                            dir.path() + "/language/" + table))
        << table;
  }
  WriteIni(dir.path(), "[Global]\nLanguage=english\nMaxDlg=8\n");

  const QByteArray output = RunUntilShownAndQuit(dir.path(), "config_default");
  EXPECT_TRUE(output.contains("using config: config_default/")) << output.toStdString();
  EXPECT_FALSE(output.contains("Text not found")) << output.toStdString();
}

// The files a process has mapped (/proc/<pid>/maps).
QByteArray Mapped(qint64 pid) {
  QFile maps(QString("/proc/%1/maps").arg(pid));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The web engine is a library of its own beside the program: a panel whose
// page has no web control never maps it (nor the web toolkit it pulls in);
// a web control with an address loads it from the build for its first page.
TEST(PanelMainSmoke, TheWebEngineIsLoadedOnlyForAWebControlsFirstPage) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  CNetwork_Svr server;
  ASSERT_EQ(server.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.listen_port() != 0; }, 10000));
  for (const int type : {0, 9}) {
    SCOPED_TRACE(type);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("config_smoke"));
    WriteIni(dir.path(), QString("[Global]\nMaxDlg=8\n\n[Network]\nServerPort=%1\n")
                             .arg(server.listen_port())
                             .toLatin1());
    QFile page(dir.path() + "/config_smoke/quarzel_dlg_0.ini");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(QString("[Global]\nCaption=Web\n\n[Control_0]\nUseIt=1\nTyp=%1\nName=c0\n"
                       "x=10\ny=10\nw=400\nh=300\nParam_Str_0=http://127.0.0.1:%2/\n")
                   .arg(type)
                   .arg(server.listen_port())
                   .toLatin1());
    page.close();
    RunUntilShownAndQuit(dir.path(), "config_smoke", [type](qint64 pid) {
      if (type == 0) {
        EXPECT_FALSE(Mapped(pid).contains("libquarzel_panel_web"));
        EXPECT_FALSE(Mapped(pid).contains("WebKit"));
        return;
      }
      // The loader maps the engine's library before the web toolkit it
      // needs: both are waited for.
      EXPECT_TRUE(QTest::qWaitFor(
          [pid] { return Mapped(pid).contains("/panel/libquarzel_panel_web"); }, 20000));
      EXPECT_TRUE(QTest::qWaitFor([pid] { return Mapped(pid).contains("WebKit"); }, 20000));
    });
  }
  server.stop();
}

// Resident memory of a process in kB (VmRSS), -1 when unknown.
long ResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A daemon that floods its log to the panel, first as texts of the
// largest size a message takes, then as lines of the panel's line limit
// without a line end: the panel goes on sending its keep-alives (every 5 s)
// in each phase of the flood and after it, and stays small. What is
// counted is that keep-alives go on, not how punctually: a busy machine
// may hold any one of them up by seconds.
TEST(PanelMainSmoke, AFloodOfDaemonLogTextsCostsNeitherKeepAlivesNorMemory) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_smoke"));

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  QFile ini(dir.path() + "/quarzel.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QString("[Global]\nMaxDlg=8\n\n[Network]\nServerPort=%1\n")
                .arg(ntohs(addr.sin_port))
                .toLatin1());
  ini.close();

  QProcess panel;
  panel.setWorkingDirectory(dir.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  panel.setProcessEnvironment(env);
  panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  panel.setStandardOutputFile(QProcess::nullDevice());
  panel.start(kBinary, {"--testmode", "--config", "config_smoke", "--serverip", "127.0.0.1"});
  ASSERT_TRUE(panel.waitForStarted(10000));
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 30000), 1) << "the panel did not connect";
  const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(conn, 0);

  using Clock = std::chrono::steady_clock;
  constexpr auto kPhase = std::chrono::seconds(10);
  std::atomic<bool> flooding{true};
  std::atomic<long> sent{0};
  // When each phase of the flood began and ended (written by the flooding
  // thread before it sets `flooding` false).
  std::array<Clock::time_point, 2> phase_begin{}, phase_end{};
  std::thread daemon([&] {
    const uint32_t big = MSG_MAX_TOTAL_SIZE - sizeof(_msg_header);
    const std::array<uint32_t, 2> sizes{big, 4095};
    for (size_t phase = 0; phase < sizes.size(); ++phase) {
      std::vector<char> message(sizeof(_msg_header) + sizes[phase], 'x');
      _msg_header(MSG_SERVER_LOG, sizes[phase])
          .to_bytes(reinterpret_cast<uint8_t*>(message.data()));
      phase_begin[phase] = Clock::now();
      const auto end = phase_begin[phase] + kPhase;
      while (Clock::now() < end && SendAll(conn, message.data(), message.size())) ++sent;
      phase_end[phase] = Clock::now();
    }
    flooding = false;
  });

  std::vector<Clock::time_point> keep_alives;
  long most_kb = 0;
  std::vector<uint8_t> buffer;
  // Read until the flood is over and a keep-alive came after it, within a
  // deadline far beyond the flood's length.
  const auto deadline = Clock::now() + 2 * kPhase + std::chrono::seconds(60);
  const auto after_flood = [&] {
    return !flooding && !keep_alives.empty() && keep_alives.back() > phase_end.back();
  };
  while (Clock::now() < deadline && !after_flood()) {
    most_kb = std::max(most_kb, ResidentKb(panel.processId()));
    pollfd readable{conn, POLLIN, 0};
    if (::poll(&readable, 1, 100) != 1) continue;
    uint8_t chunk[65536];
    const ssize_t n = ::recv(conn, chunk, sizeof(chunk), 0);
    if (n <= 0) break;
    buffer.insert(buffer.end(), chunk, chunk + n);
    while (buffer.size() >= sizeof(_msg_header)) {
      const _msg_header h = _msg_header::from_bytes(buffer.data());
      if (buffer.size() < sizeof(_msg_header) + h.size) break;
      if (h.id == MSG_KEEP_ALIVE) keep_alives.push_back(Clock::now());
      buffer.erase(buffer.begin(), buffer.begin() + sizeof(_msg_header) + h.size);
    }
  }
  ::shutdown(conn, SHUT_RDWR);
  daemon.join();
  ::close(conn);
  ::close(listener);
  panel.kill();
  panel.waitForFinished(10000);

  EXPECT_GT(sent.load(), 100) << "the flood reached the panel";
  for (size_t phase = 0; phase < phase_begin.size(); ++phase) {
    const auto during = std::count_if(keep_alives.begin(), keep_alives.end(), [&](auto at) {
      return at >= phase_begin[phase] && at <= phase_end[phase];
    });
    EXPECT_GE(during, 1) << "no keep-alive during phase " << phase << " of the flood";
  }
  EXPECT_TRUE(after_flood()) << "no keep-alive after the flood";
  // A sanitizer keeps freed memory in quarantine: its resident size says
  // nothing of what the panel holds.
  if (!test_support::kSanitizerBuild) {
    EXPECT_LT(most_kb, 150 * 1024) << "resident kB";
  }
}

}  // namespace
