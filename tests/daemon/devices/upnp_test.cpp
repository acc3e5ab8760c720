// The UPnP part: edge conditions, the text it builds, and the part thread
// sending to scripted UDP and TCP peers on 127.0.0.1 (and starting commands
// through a recording command layer).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>

#include "daemon/buses/bus_test_util.h"
#include "clock.h"
#include "daemon_flags.h"
#include "devices/upnp.h"
#include "log.h"
#include "log_writer.h"
#include "test_support/command_recorder.h"

using bustest::LogCapture;
using bustest::UdpPeer;
using bustest::wait_until;

namespace {

_eib_telegram value_telegram(uint8_t cmd, const uint8_t* dest, double value) {
  _eib_telegram t;
  t.init(cmd, dest, dest, EIS_FLOAT4, value);
  return t;
}

}  // namespace

TEST(UpnpEdge, FiresByEdgeOverValueSequences) {
  struct Case {
    int edge;
    std::vector<double> values;
    std::vector<bool> fires;
  };
  const Case cases[] = {
      {UPNP_EDGE_RISING, {0, 1, 1, 0, 5}, {false, true, false, false, true}},
      {UPNP_EDGE_FALLING, {0, 4, 0, 0}, {false, false, true, false}},
      {UPNP_EDGE_CHANGE, {3, 3, 0}, {true, false, true}},
      {UPNP_EDGE_ALWAYS, {0, 0, 2}, {true, true, true}},
      {7, {1, 0, 1}, {false, false, false}},
  };
  for (const Case& c : cases) {
    double last = 0;  // the last value of a new entry
    for (size_t i = 0; i < c.values.size(); i++) {
      EXPECT_EQ(UpnpEdgeFires(c.edge, last, c.values[i]), c.fires[i])
          << "edge " << c.edge << " step " << i;
      last = c.values[i];
    }
  }
}

TEST(UpnpText, BuildsLineFeedsAndOneIntegerPlaceholder) {
  struct Case {
    const char* content;
    double value;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"GET /x?v=%d", 21.7, true, "GET /x?v=21"},
      {"GET /x?v=%d", -21.7, true, "GET /x?v=-21"},
      {"a\\nb\\n", 0, true, "a\nb\n"},
      {"end\\", 0, true, "end\\"},
      {"\\\\n", 0, true, "\\\n"},
      {"100%% %d", 5, true, "100% 5"},
      {"%02d stays", 5, true, "%02d stays"},  // no "%d": not a format
      {"%s %d", 5, false, ""},
      {"%d %d", 5, false, ""},
      {"v=%d%", 5, false, ""},
      {"v=%d", std::nan(""), false, ""},
      {"v=%d", 3e9, false, ""},
      {"no placeholder", std::nan(""), true, "no placeholder"},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(UpnpBuildText(c.content, c.value, text), c.ok) << c.content;
    EXPECT_EQ(text, c.text) << c.content;
  }
  std::string long_content(UPNP_CONTENT_SIZE - 1, 'x');
  long_content.replace(0, 2, "%d");
  std::string text;
  ASSERT_TRUE(UpnpBuildText(long_content.c_str(), 123456, text));
  EXPECT_EQ(text.size(), static_cast<size_t>(UPNP_CONTENT_SIZE - 1));
  EXPECT_EQ(text.compare(0, 6, "123456"), 0);
}

class UpnpPart : public ::testing::Test {
 protected:
  const uint8_t kAddr[3] = {1, 2, 3};

  void SetUp() override {
    g_reinit.store(false);
    g_stop.store(false);
  }
  void TearDown() override {
    g_stop.store(false);
    SetSystemCommand(nullptr);
  }

  _upnp_config& entry(int i, int port, int protocol, int edge, const char* content) {
    _upnp_config& e = config.m_upnp_config[i];
    e.UseIt = 1;
    CopyText(e.Caption, sizeof(e.Caption), "Entry");
    CopyText(e.IPAddr, sizeof(e.IPAddr), "127.0.0.1");
    e.Port = port;
    e.Protokoll = protocol;
    e.Edge = edge;
    CopyText(e.Content, sizeof(e.Content), content);
    e.EIB_Unit.set_name("Light");
    memcpy(e.EIB_Unit.Addr_Write, kAddr, 3);
    e.EIB_Unit.Eis_Typ = EIS_FLOAT4;
    return e;
  }

  // Offers one telegram and waits until the part thread took it.
  void offer(uint8_t cmd, double value) {
    const uint64_t before = part->taken_count();
    part->OnNetvar(value_telegram(cmd, kAddr, value));
    ASSERT_TRUE(wait_until([&] { return part->taken_count() > before; }));
  }

  static std::string text_of(const std::vector<uint8_t>& d) {
    return std::string(d.begin(), d.end());
  }

  CConfig config;
  PartPtr<CQuarzel_UPNP> part = MakePart<CQuarzel_UPNP>(config);
  UdpPeer peer;
};

TEST_F(UpnpPart, RisingEdgeSendsValueAsDatagramWithTerminatingZero) {
  entry(0, peer.port(), 1, UPNP_EDGE_RISING, "GET /x?v=%d");
  ASSERT_EQ(part->start(), 1);
  for (double v : {0.0, 21.7, 21.7, 0.0, 5.0}) offer(CMD_WRITE, v);
  EXPECT_EQ(text_of(peer.receive()), std::string("GET /x?v=21"));
  EXPECT_EQ(text_of(peer.receive()), std::string("GET /x?v=5"));
  EXPECT_TRUE(peer.receive(150).empty());
}

// After a start the data point holds its saved value: a telegram that
// repeats it is no edge, one that changes it is.
TEST_F(UpnpPart, TheEdgeAfterAStartIsTakenFromTheSavedValue) {
  _upnp_config& e = entry(0, peer.port(), 1, UPNP_EDGE_RISING, "v=%d");
  e.EIB_Unit.set_value(1);
  e.EIB_Unit.Valid = 1;
  ASSERT_EQ(part->start(), 1);
  offer(CMD_WRITE, 1);
  EXPECT_TRUE(peer.receive(150).empty());
  offer(CMD_WRITE, 0);
  offer(CMD_WRITE, 3);
  EXPECT_EQ(text_of(peer.receive()), std::string("v=3"));
}

TEST_F(UpnpPart, OnlyWriteTelegramsAreEvaluated) {
  entry(0, peer.port(), 1, UPNP_EDGE_RISING, "on");
  ASSERT_EQ(part->start(), 1);
  offer(CMD_RESPONSE, 1);
  offer(CMD_READ, 1);
  EXPECT_EQ(config.m_upnp_config[0].LastValue, 0.0);
  EXPECT_TRUE(peer.receive(100).empty());
  offer(CMD_WRITE, 1);  // still a rising edge from 0
  EXPECT_EQ(text_of(peer.receive()), std::string("on"));
}

TEST_F(UpnpPart, EntriesOfOneDataPointActInIndexOrderPastFailures) {
  LogCapture log;
  const int closed_port = nettest::free_tcp_port();
  entry(0, peer.port(), 1, UPNP_EDGE_ALWAYS, "first");
  entry(1, closed_port, 0, UPNP_EDGE_ALWAYS, "refused");
  entry(2, peer.port(), 1, UPNP_EDGE_ALWAYS, "second");
  _upnp_config& unused = entry(3, peer.port(), 1, UPNP_EDGE_ALWAYS, "unused");
  unused.UseIt = 0;
  _upnp_config& constant = entry(4, peer.port(), 1, UPNP_EDGE_ALWAYS, "constant");
  constant.EIB_Unit = _eib_unit();  // "#" data point: no write address
  constant.EIB_Unit.set_name("#1");
  ASSERT_EQ(part->start(), 1);
  offer(CMD_WRITE, 1);
  EXPECT_EQ(text_of(peer.receive()), std::string("first"));
  EXPECT_EQ(text_of(peer.receive()), std::string("second"));
  EXPECT_TRUE(peer.receive(150).empty());
  EXPECT_EQ(LogCapture::count("CQuarzel_UPNP::Error connect to: 127.0.0.1"), 1);
}

TEST_F(UpnpPart, TcpEntryConnectsSendsTextAndCloses) {
  nettest::Fd listener(nettest::tcp_listen(0));
  entry(0, nettest::bound_port(listener.fd), 0, UPNP_EDGE_CHANGE, "a\\nb=%d");
  ASSERT_EQ(part->start(), 1);
  part->OnNetvar(value_telegram(CMD_WRITE, kAddr, 7));
  nettest::Fd conn(nettest::tcp_accept(listener.fd));
  ASSERT_GE(conn.fd, 0);
  char got[5] = {};
  ASSERT_TRUE(nettest::recv_bytes(conn.fd, got, sizeof(got)));
  EXPECT_EQ(std::string(got, sizeof(got)), "a\nb=7");
  // The text alone: no terminating zero follows it before the close.
  char after = 0;
  EXPECT_FALSE(nettest::recv_bytes(conn.fd, &after, 1)) << int{after};
}

TEST_F(UpnpPart, CommandEntryRunsContentAsStoredThroughShellInBackground) {
  test_support::CommandRecorder recorder;
  SetSystemCommand(&recorder);
  const char* content = "notify-all 'room 1' a\\nb %d >> log;";
  _upnp_config& e = entry(0, peer.port(), 1, UPNP_EDGE_RISING, content);
  e.AsCmd = 1;
  ASSERT_EQ(part->start(), 1);
  offer(CMD_WRITE, 1);
  offer(CMD_WRITE, 2);  // no rising edge
  const auto runs = recorder.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"/bin/sh", "-c", content}));
  EXPECT_FALSE(recorder.Waits()[0]);  // in the background
  EXPECT_TRUE(peer.receive(100).empty());
}

// The real shell, in the test's own folder: the redirection appends.
TEST_F(UpnpPart, CommandEntryAppendsToFileThroughRealShell) {
  std::remove("upnp_out.txt");
  _upnp_config& e = entry(0, peer.port(), 1, UPNP_EDGE_RISING, "echo run%d >> upnp_out.txt");
  e.AsCmd = 1;
  ASSERT_EQ(part->start(), 1);
  const auto content = [] {
    std::ifstream in("upnp_out.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  offer(CMD_WRITE, 1);
  ASSERT_TRUE(wait_until([&] { return content() == "run%d\n"; })) << content();
  offer(CMD_WRITE, 0);
  offer(CMD_WRITE, 1);
  // The first run may still be going: the second starts when it ended,
  // which the daemon learns from SIGCHLD.
  EXPECT_TRUE(wait_until([&] {
    CSystemCommand::ReapChildren();
    return content() == "run%d\nrun%d\n";
  })) << content();
}

// The pipes the test program holds open.
int OpenPipes() {
  int pipes = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* e = readdir(dir)) {
    char target[64] = {};
    const std::string path = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(path.c_str(), target, sizeof(target) - 1) > 0 &&
        std::string(target).rfind("pipe:", 0) == 0)
      ++pipes;
  }
  closedir(dir);
  return pipes;
}

// A command that waits (a request to a device that does not answer), its
// data point toggled by a bus device: one shell runs it, the toggles while
// it runs start it once more when it ended, and the pipes the program
// holds stay those of the one shell.
TEST_F(UpnpPart, ToggledWhileItsCommandWaitsTheEntryRunsOnceMoreWhenItEnded) {
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  std::remove("upnp_waits.txt");
  const std::string line = "read x < /proc/" + std::to_string(getpid()) + "/fd/" +
                           std::to_string(hold[0]) + "; echo run >> upnp_waits.txt";
  _upnp_config& e = entry(0, peer.port(), 1, UPNP_EDGE_CHANGE, line.c_str());
  e.AsCmd = 1;
  const int pipes = OpenPipes();
  ASSERT_EQ(part->start(), 1);
  int most = 0;
  for (int i = 1; i <= 200; ++i) {
    offer(CMD_WRITE, i % 2);
    most = std::max(most, OpenPipes());
  }
  // The output pipe of the one shell, the wake of the reader of the pipes
  // (made with the first child) and both ends of the pipe of a shell that
  // is being started.
  EXPECT_LE(most, pipes + 4);
  ::close(hold[1]);
  const auto runs = [] {
    std::ifstream in("upnp_waits.txt");
    return static_cast<int>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  };
  EXPECT_TRUE(wait_until([&] {
    CSystemCommand::ReapChildren();  // as the daemon on SIGCHLD
    return runs() == 2 && OpenPipes() == pipes - 1;
  })) << runs();
  EXPECT_EQ(runs(), 2);
  ::close(hold[0]);
}

// With every place for a child taken (commands that wait on a device that
// does not answer), the entry's start is refused with the one line of the
// command layer, and the part goes on.
TEST_F(UpnpPart, AStartRefusedForWantOfPlaceIsOneLine) {
  LogCapture log;
  const int pipes = OpenPipes();
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const std::string wait =
      "read x < /proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(hold[0]) + "; true ";
  CSystemCommand command;
  for (int i = 0; i < CSystemCommand::kMaxChildren; ++i)
    ASSERT_EQ(command.RunShell(wait + std::to_string(i), CSystemCommand::Shell::Background), 0);
  _upnp_config& e = entry(0, peer.port(), 1, UPNP_EDGE_RISING, "echo refused");
  e.AsCmd = 1;
  ASSERT_EQ(part->start(), 1);
  const size_t before = log.lines().size();
  offer(CMD_WRITE, 1);
  EXPECT_TRUE(wait_until([&] { return log.count("is not started") >= 1; })) << log.text();
  ::close(hold[1]);
  // Every child ended and its output pipe closed (the wake of the pipes'
  // reader may stay): the places are free again for the tests after this.
  EXPECT_TRUE(wait_until([&] {
    CSystemCommand::ReapChildren();
    return OpenPipes() <= pipes + 2;
  }));
  ::close(hold[0]);
  EXPECT_EQ(log.lines().size(), before + 1) << log.text();
  EXPECT_EQ(log.count("programs run already, echo refused is not started"), 1) << log.text();
}

// A command that prints (as wget or curl do), run on every change of a data
// point a bus device toggles: what it prints reaches the program's output
// (the daemon's log) only through the log's bound, line by line, as one
// place: its burst, and a count of the lines left out.
TEST_F(UpnpPart, WhatACommandPrintsReachesTheLogWithinItsBound) {
  // No refill while the test runs: the burst is all a period may write.
  SetLogBound({kDefaultLogBound.burst_lines, 0, kDefaultLogBound.period_ms});
  std::remove("upnp_done.txt");
  // Its lines carry the command line as written.
  const std::string command = "echo upnp_out_line; echo upnp_err_line >&2; echo x >> upnp_done.txt";
  _upnp_config& e = entry(0, peer.port(), 1, UPNP_EDGE_CHANGE, command.c_str());
  e.AsCmd = 1;
  const int pipes = OpenPipes();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(part->start(), 1);
  constexpr int kToggles = 100;
  const auto done = [] {
    std::ifstream in("upnp_done.txt");
    return static_cast<int>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  };
  // Each toggle once the run of the one before has done its work: a toggle
  // while that run still goes runs the command once more when it ended
  // (ReapChildren as the daemon calls it on SIGCHLD), so every toggle runs
  // it.
  bool all_ran = true;
  for (int i = 1; i <= kToggles && all_ran; ++i) {
    offer(CMD_WRITE, i % 2);
    all_ran = wait_until([&] {
      CSystemCommand::ReapChildren();
      return done() == i;
    });
  }
  // Every output read to its end.
  const bool all_read = wait_until([&] { return OpenPipes() == pipes; }, 60000);
  FlushLogRepeats(true);
  FlushLog();
  const std::string out =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  CSystemCommand::ReapChildren();
  ASSERT_TRUE(all_ran) << done();
  ASSERT_TRUE(all_read);
  int lines = 0;
  int counts = 0;
  int printed = 0;
  const std::string name = std::regex_replace(command, std::regex("\\."), "\\.");
  const std::regex line(name + ": upnp_(out|err)_line");
  const std::regex count(name + ": upnp_(out|err)_line \\.\\.\\. and " +
                         std::to_string(2 * kToggles - kDefaultLogBound.burst_lines) + " more");
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    printed += l.find("upnp_") != std::string::npos ? 1 : 0;
    lines += std::regex_match(l, line) ? 1 : 0;
    counts += std::regex_match(l, count) ? 1 : 0;
  }
  EXPECT_EQ(lines, kDefaultLogBound.burst_lines) << out;
  EXPECT_EQ(counts, 1) << out;
  EXPECT_EQ(printed, kDefaultLogBound.burst_lines + 1) << out;
}

TEST_F(UpnpPart, RefusedFormatSendsNothingButKeepsLastValue) {
  LogCapture log;
  entry(0, peer.port(), 1, UPNP_EDGE_ALWAYS, "%s=%d");
  ASSERT_EQ(part->start(), 1);
  offer(CMD_WRITE, 4);
  ASSERT_TRUE(LogCapture::wait_for("CQuarzel_UPNP::content not sent"));
  EXPECT_EQ(config.m_upnp_config[0].LastValue, 4.0);
  EXPECT_TRUE(peer.receive(100).empty());
}

TEST_F(UpnpPart, TelegramsAreIgnoredAfterShutdown) {
  entry(0, peer.port(), 1, UPNP_EDGE_ALWAYS, "x");
  ASSERT_EQ(part->start(), 1);
  g_stop.store(true);
  offer(CMD_WRITE, 1);
  EXPECT_TRUE(peer.receive(100).empty());
  g_stop.store(false);
}

// A TCP device whose connect never completes (its listener's queue is full
// and it accepts nothing) costs one connect time-out, then it is silent:
// the texts for it are dropped at once, with one line, and the entry after
// it gets every one of its texts without waiting; once the retry time has
// passed and the device takes connections again, its text goes out.
TEST_F(UpnpPart, ADeviceThatTakesNoConnectionHoldsNoOtherEntry) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  struct ClockBack {
    ~ClockBack() { SetClock(nullptr); }
  } clock_back;
  LogCapture log;
  // The black hole: a listener that never accepts, its queue filled.
  nettest::Fd hole(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = nettest::loopback(0);
  ASSERT_EQ(::bind(hole.fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  ASSERT_EQ(::listen(hole.fd, 0), 0);
  const int port = nettest::bound_port(hole.fd);
  const sockaddr_in to = nettest::loopback(port);
  std::vector<std::unique_ptr<nettest::Fd>> fillers;
  for (int i = 0; i < 4; i++) {
    fillers.push_back(std::make_unique<nettest::Fd>(::socket(AF_INET, SOCK_STREAM, 0)));
    fcntl(fillers.back()->fd, F_SETFL, O_NONBLOCK);
    ::connect(fillers.back()->fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }
  {
    // The queue is full: a further connect does not complete.
    nettest::Fd probe(::socket(AF_INET, SOCK_STREAM, 0));
    fcntl(probe.fd, F_SETFL, O_NONBLOCK);
    ::connect(probe.fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    pollfd p{probe.fd, POLLOUT, 0};
    ASSERT_EQ(::poll(&p, 1, 300), 0) << "the black hole answered";
  }

  constexpr int kTimeoutMs = 1000;
  constexpr int kWrites = 10;
  part->set_connect_timeout_ms(kTimeoutMs);
  entry(0, port, 0, UPNP_EDGE_ALWAYS, "dead");
  entry(1, peer.port(), 1, UPNP_EDGE_ALWAYS, "alive=%d");
  ASSERT_EQ(part->start(), 1);
  const auto start = std::chrono::steady_clock::now();
  for (int n = 1; n <= kWrites; n++) part->OnNetvar(value_telegram(CMD_WRITE, kAddr, n));
  for (int n = 1; n <= kWrites; n++) {
    const std::string expected = "alive=" + std::to_string(n);
    ASSERT_EQ(text_of(peer.receive(kWrites * kTimeoutMs + nettest::kWaitMs)), expected);
  }
  // One time-out, not one per write (kWrites of them), with room for a
  // busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kTimeoutMs + kWrites * kTimeoutMs / 2));
  EXPECT_EQ(LogCapture::count("CQuarzel_UPNP::Error connect to: 127.0.0.1\n"), 1);
  const std::string device = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(LogCapture::count("CQuarzel_UPNP::" + device +
                              " takes no connection: its texts are dropped, tried again every 30 "
                              "s\n"),
            1)
      << LogCapture::text();

  // The device is back on its port: tried again after the retry time.
  fillers.clear();
  hole.reset();
  nettest::Fd listener(nettest::tcp_listen(port));
  ASSERT_GE(listener.fd, 0);
  clock.advance_ms(CQuarzel_UPNP::kSilentRetryMs);
  part->OnNetvar(value_telegram(CMD_WRITE, kAddr, kWrites + 1));
  nettest::Fd conn(nettest::tcp_accept(listener.fd));
  ASSERT_GE(conn.fd, 0);
  char got[4] = {};
  ASSERT_TRUE(nettest::recv_bytes(conn.fd, got, sizeof(got)));
  EXPECT_EQ(std::string(got, sizeof(got)), "dead");
  EXPECT_TRUE(LogCapture::wait_for("CQuarzel_UPNP::" + device + " takes connections again\n"));
  EXPECT_EQ(text_of(peer.receive()), "alive=" + std::to_string(kWrites + 1));
}
