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
#include <QRegularExpression>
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

#include "atomic_file.h"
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

// A file of gigabytes in the panel's base folder or its configuration
// folder is read no further than the look for passwords needs: the panel
// comes up and says which file it looked at only in part.
TEST(PanelMainSmoke, AHugeFileInItsFoldersDoesNotHoldItsStart) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_smoke"));
  WriteIni(dir.path(), "[Global]\nMaxDlg=8\n");
  const QString names[] = {"huge.dat", "config_smoke/huge.log"};
  for (const QString& name : names) {
    QFile huge(dir.path() + "/" + name);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64{5} << 30));  // sparse
    ASSERT_TRUE(huge.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther));
  }
  QElapsedTimer took;
  took.start();
  const QByteArray output = RunUntilShownAndQuit(dir.path(), "config_smoke");
  for (const QString& name : names) {
    const QRegularExpression line(
        QString("checked for passwords in its first %1 bytes only, left as it is: [^\\n]*%2\\n")
            .arg(kSecretScanBytes)
            .arg(QRegularExpression::escape(name)));
    EXPECT_TRUE(line.match(QString::fromLocal8Bit(output)).hasMatch()) << name.toStdString() << "\n"
                                                                       << output.toStdString();
  }
  EXPECT_LT(took.elapsed(), test_support::kSanitizerBuild ? 60000 : 15000) << output.toStdString();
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

// A daemon of the test's own on a loopback port: the panel in quarzel4 (in
// test mode, offscreen, in folder dir on configuration "config_smoke" with
// the settings ini, the daemon's port appended) connects to it.
class SocketDaemon {
 public:
  SocketDaemon() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    m_port = ntohs(addr.sin_port);
  }
  ~SocketDaemon() {
    if (m_conn >= 0) ::close(m_conn);
    if (m_listener >= 0) ::close(m_listener);
  }
  // Starts the panel and takes its connection; false when it did not come.
  bool StartPanel(QProcess& panel, const QString& dir, const QByteArray& ini) {
    if (m_port == 0 || !QDir(dir).mkpath("config_smoke")) return false;
    QFile file(dir + "/quarzel.ini");
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(ini + QString("\n[Network]\nServerPort=%1\n").arg(m_port).toLatin1());
    file.close();
    panel.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    panel.setProcessEnvironment(env);
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.setStandardOutputFile(QProcess::nullDevice());
    panel.start(kBinary, {"--testmode", "--config", "config_smoke", "--serverip", "127.0.0.1"});
    if (!panel.waitForStarted(10000)) return false;
    pollfd waiting{m_listener, POLLIN, 0};
    if (::poll(&waiting, 1, 30000) != 1) return false;
    m_conn = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_conn >= 0;
  }
  int conn() const { return m_conn; }
  // Reads what the panel sends until done() holds for the keep-alives so
  // far, the panel closes or the deadline passes: the times its keep-alives
  // came; tick runs about every 100 ms.
  using Times = std::vector<std::chrono::steady_clock::time_point>;
  Times KeepAlives(std::chrono::steady_clock::time_point deadline,
                   const std::function<void()>& tick,
                   const std::function<bool(const Times&)>& done) {
    Times keep_alives;
    std::vector<uint8_t> buffer;
    while (std::chrono::steady_clock::now() < deadline && !done(keep_alives)) {
      tick();
      pollfd readable{m_conn, POLLIN, 0};
      if (::poll(&readable, 1, 100) != 1) continue;
      uint8_t chunk[65536];
      const ssize_t n = ::recv(m_conn, chunk, sizeof(chunk), 0);
      if (n <= 0) break;
      buffer.insert(buffer.end(), chunk, chunk + n);
      while (buffer.size() >= sizeof(_msg_header)) {
        const _msg_header h = _msg_header::from_bytes(buffer.data());
        if (buffer.size() < sizeof(_msg_header) + h.size) break;
        if (h.id == MSG_KEEP_ALIVE) keep_alives.push_back(std::chrono::steady_clock::now());
        buffer.erase(buffer.begin(), buffer.begin() + sizeof(_msg_header) + h.size);
      }
    }
    return keep_alives;
  }

 private:
  int m_listener = -1;
  int m_conn = -1;
  int m_port = 0;
};

using Clock = std::chrono::steady_clock;
using Span = std::pair<Clock::time_point, Clock::time_point>;

// The phases of a flood a test thread sends: when each began and ended,
// read by the test once the flood is over.
struct FloodPhases {
  std::vector<Span> spans;
  std::atomic<bool> over{false};
  // Whether the flood is over and a keep-alive came after it.
  bool KeepAliveAfter(const SocketDaemon::Times& times) const {
    return over.load() && !times.empty() && times.back() > spans.back().second;
  }
};

// The panel went on sending its keep-alives (every 5 s) through a flood:
// at least one in each span (each longer than the keep-alive's period) and
// one after the flood. What is counted is that they go on, not how
// punctually: a busy machine may hold any one of them up by seconds.
void ExpectKeepAlivesThroughout(const SocketDaemon::Times& times, const FloodPhases& phases,
                                const std::vector<Span>& spans) {
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto during = std::count_if(times.begin(), times.end(), [&](auto at) {
      return at >= spans[i].first && at <= spans[i].second;
    });
    EXPECT_GE(during, 1) << "no keep-alive in span " << i << " of the flood";
  }
  EXPECT_TRUE(phases.KeepAliveAfter(times)) << "no keep-alive after the flood";
}

// A daemon that floods its log to the panel, first as texts of the
// largest size a message takes, then as lines of the panel's line limit
// without a line end: the panel goes on sending its keep-alives in each
// phase of the flood and after it, and stays small.
TEST(PanelMainSmoke, AFloodOfDaemonLogTextsCostsNeitherKeepAlivesNorMemory) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SocketDaemon fake;
  QProcess panel;
  ASSERT_TRUE(fake.StartPanel(panel, dir.path(), "[Global]\nMaxDlg=8\n"));
  const int conn = fake.conn();

  constexpr auto kPhase = std::chrono::seconds(10);
  std::atomic<long> sent{0};
  FloodPhases phases;
  std::thread daemon([&] {
    const uint32_t big = MSG_MAX_TOTAL_SIZE - sizeof(_msg_header);
    for (const uint32_t size : {big, static_cast<uint32_t>(4095)}) {
      std::vector<char> message(sizeof(_msg_header) + size, 'x');
      _msg_header(MSG_SERVER_LOG, size).to_bytes(reinterpret_cast<uint8_t*>(message.data()));
      const auto begin = Clock::now();
      const auto end = begin + kPhase;
      while (Clock::now() < end && SendAll(conn, message.data(), message.size())) ++sent;
      phases.spans.emplace_back(begin, Clock::now());
    }
    phases.over = true;
  });

  long most_kb = 0;
  const auto keep_alives = fake.KeepAlives(
      Clock::now() + 2 * kPhase + std::chrono::seconds(60),
      [&] { most_kb = std::max(most_kb, ResidentKb(panel.processId())); },
      [&](const SocketDaemon::Times& times) { return phases.KeepAliveAfter(times); });
  ::shutdown(conn, SHUT_RDWR);
  daemon.join();
  panel.kill();
  panel.waitForFinished(10000);

  EXPECT_GT(sent.load(), 100) << "the flood reached the panel";
  ExpectKeepAlivesThroughout(keep_alives, phases, phases.spans);
  // A sanitizer keeps freed memory in quarantine: its resident size says
  // nothing of what the panel holds.
  if (!test_support::kSanitizerBuild) {
    EXPECT_LT(most_kb, 150 * 1024) << "resident kB";
  }
}

// A daemon that sends, without pause, the messages that make the panel
// open a notice or reload its pages (another configuration, a newer
// version, more pages than the panel has, a full disk, a reload), each in
// turn: the panel runs on in its real loops and sends its keep-alives.
TEST(PanelMainSmoke, AFloodOfNoticesAndReloadsCostsNoKeepAlive) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SocketDaemon fake;
  QProcess panel;
  ASSERT_TRUE(fake.StartPanel(panel, dir.path(), "[Global]\nMaxDlg=8\nLoadQzlCfgOnConnect=1\n"));
  const int conn = fake.conn();

  const auto message = [](int id, const std::string& payload) {
    std::string bytes(sizeof(_msg_header), '\0');
    _msg_header(id, static_cast<uint32_t>(payload.size()))
        .to_bytes(reinterpret_cast<uint8_t*>(&bytes[0]));
    return bytes + payload;
  };
  std::string version(128, '\0');
  version.replace(32, 3, "9.9");
  std::string disk(16, '\0');
  disk[0] = 10;  // at least 10 MB, 5 free
  disk[4] = 5;
  const std::string pages = {40, 0, 0, 0};
  const std::vector<std::string> floods = {
      message(MSG_CONFIG_NAME, std::string("config_daemon/") + '\0'), message(MSG_VERSION, version),
      message(MSG_PAGE_COUNT, pages), message(MSG_DISK_SPACE, disk),
      message(MSG_RELOAD, std::string())};

  constexpr auto kPhase = std::chrono::seconds(3);
  std::atomic<long> sent{0};
  FloodPhases phases;
  std::thread daemon([&] {
    for (const std::string& flood : floods) {
      std::string burst;
      for (int i = 0; i < 100; ++i) burst += flood;
      const auto begin = Clock::now();
      const auto end = begin + kPhase;
      while (Clock::now() < end && SendAll(conn, burst.data(), burst.size())) ++sent;
      phases.spans.emplace_back(begin, Clock::now());
    }
    phases.over = true;
  });
  const auto keep_alives = fake.KeepAlives(
      Clock::now() + kPhase * static_cast<int>(floods.size()) + std::chrono::seconds(60), [] {},
      [&](const SocketDaemon::Times& times) { return phases.KeepAliveAfter(times); });
  const bool alive = panel.state() == QProcess::Running;
  ::shutdown(conn, SHUT_RDWR);
  daemon.join();
  panel.kill();
  panel.waitForFinished(10000);

  EXPECT_TRUE(alive);
  EXPECT_GT(sent.load(), 10) << "the flood reached the panel";
  // Phases of 3 s, shorter than the keep-alive's period: counted in two
  // spans of two and of three phases.
  ASSERT_EQ(phases.spans.size(), floods.size());
  ExpectKeepAlivesThroughout(keep_alives, phases,
                             {{phases.spans[0].first, phases.spans[1].second},
                              {phases.spans[2].first, phases.spans[4].second}});
}

}  // namespace
