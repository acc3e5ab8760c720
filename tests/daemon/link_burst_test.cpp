// A burst from one panel over a real socket against the daemon in this
// process: a connection whose incoming queue is full is no longer read (TCP
// holds the panel back) instead of losing messages, and the other panels are
// served in turn meanwhile.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/net_test_util.h"
#include "daemon.h"
#include "daemon_test_util.h"
#include "eib_telegram.h"
#include "msg_ids.h"
#include "network_client.h"
#include "part_frame.h"
#include "parts.h"

namespace {

using test_support::wait_until;

constexpr int kBurst = 10000;
// Writes to internal addresses (main group above 15) go to every panel.
constexpr uint8_t kInternalMain = 20;

std::vector<char> BurstStream(int count = kBurst, uint8_t main = kInternalMain) {
  std::vector<char> stream;
  for (int seq = 0; seq < count; ++seq) {
    _eib_telegram t(CMD_WRITE);
    t.set_group_addr(main, 1, 1);
    uint8_t data[sizeof(seq)];
    memcpy(data, &seq, sizeof(seq));
    t.set_data(data, sizeof(data));
    const std::vector<char> m = link_io::build_message(MSG_NETVAR, sizeof(t), &t);
    stream.insert(stream.end(), m.begin(), m.end());
  }
  return stream;
}

// Sends the password message and returns the answer's id (0: none).
int Logon(int fd) {
  if (!nettest::send_msg_raw(fd, MSG_PASSWORD, std::vector<uint8_t>(64))) return 0;
  _msg_header h;
  std::vector<uint8_t> payload;
  while (nettest::recv_msg_raw(fd, &h, &payload))
    if (h.id == MSG_PASSWORD_OK || h.id == MSG_PASSWORD_REQUIRED) return h.id;
  return 0;
}

// Takes in whatever a panel's socket is sent while it lives, so that the
// link never stalls the other way.
class Drainer {
 public:
  explicit Drainer(int fd)
      : m_thread([this, fd] {
          char buf[65536];
          while (m_on.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(fd, buf, sizeof(buf), 0) <= 0) return;
          }
        }) {}
  ~Drainer() {
    m_on = false;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_on{true};
  std::thread m_thread;
};

class DaemonLinkBurst : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<TempWorkDir>(0);
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir->path().c_str()), 0);
    dir->WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\n");
    ASSERT_NO_FATAL_FAILURE(WriteConfig());
    daemon = std::make_unique<CDaemon>(DaemonOptions{});
    daemon->SetLogObserver([this](const char* text) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log += text;
    });
    ASSERT_EQ(daemon->Start("127.0.0.1"), 1);
  }
  void TearDown() override {
    if (daemon) daemon->Quit();
    if (loop.joinable()) loop.join();
    daemon.reset();
    if (!old_cwd.empty()) (void)chdir(old_cwd.c_str());
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log;
  }
  // Further configuration files, before the daemon is made.
  virtual void WriteConfig() {}

  std::unique_ptr<TempWorkDir> dir;
  std::string old_cwd;
  std::unique_ptr<CDaemon> daemon;
  std::thread loop;
  std::mutex log_mutex;
  std::string log;
};

TEST_F(DaemonLinkBurst, BurstArrivesWholeAndInOrderWhileOtherPanelsAreServed) {
  const int port = daemon->server().listen_port();
  nettest::Fd sender(nettest::tcp_connect(port));
  nettest::Fd watcher(nettest::tcp_connect(port));
  ASSERT_EQ(Logon(sender.fd), MSG_PASSWORD_OK);
  ASSERT_EQ(Logon(watcher.fd), MSG_PASSWORD_OK);

  // The sender takes in what it is sent (its own echoes).
  std::optional<Drainer> drain(std::in_place, sender.fd);
  const std::vector<char> stream = BurstStream();
  std::atomic<bool> sent_all{false};
  std::thread burst(
      [&] { sent_all = nettest::send_bytes(sender.fd, stream.data(), stream.size()); });

  // The main loop does not run yet: the sender's queue fills to its bound
  // and stays there.
  ASSERT_TRUE(wait_until([&] { return daemon->incoming_count() == CDaemon::kMaxIncoming; }));
  ASSERT_TRUE(nettest::send_msg_raw(watcher.fd, MSG_KEEP_ALIVE, {}));
  ASSERT_TRUE(wait_until([&] { return daemon->incoming_count() == CDaemon::kMaxIncoming + 1; }));
  loop = std::thread([this] { daemon->Run(); });

  // The connections are served in turn: the keep-alive is answered after at
  // most one telegram of the burst, not after all of them.
  int arrived = 0;
  int before_answer = -1;
  _msg_header h;
  std::vector<uint8_t> payload;
  while (arrived < kBurst && nettest::recv_msg_raw(watcher.fd, &h, &payload)) {
    if (h.id == MSG_KEEP_ALIVE) before_answer = arrived;
    if (h.id != MSG_NETVAR || payload.size() != sizeof(_eib_telegram)) continue;
    _eib_telegram t;
    memcpy(&t, payload.data(), sizeof(t));
    int seq = -1;
    memcpy(&seq, t.data, sizeof(seq));
    ASSERT_EQ(seq, arrived) << "whole and in order";
    ++arrived;
  }
  EXPECT_EQ(arrived, kBurst);
  EXPECT_GE(before_answer, 0) << "keep-alive answered";
  EXPECT_LE(before_answer, 1);

  burst.join();
  EXPECT_TRUE(sent_all.load());
  EXPECT_EQ(Log().find("buffer overflow"), std::string::npos);
  EXPECT_EQ(daemon->server().connection_count(), 2u);
  drain.reset();
}

// A connection that has not logged on gets only a few messages queued: it
// is not read further until they are answered, and then it loses none.
TEST_F(DaemonLinkBurst, ConnectionNotLoggedOnQueuesOnlyAFewMessages) {
  nettest::Fd stranger(nettest::tcp_connect_from(daemon->server().listen_port(), "127.0.0.2"));
  ASSERT_GE(stranger.fd, 0);
  constexpr int kCount = 100;
  std::vector<char> stream;
  for (int i = 0; i < kCount; ++i) {
    const std::vector<char> m = link_io::build_message(MSG_KEEP_ALIVE, 0, nullptr);
    stream.insert(stream.end(), m.begin(), m.end());
  }
  ASSERT_TRUE(nettest::send_bytes(stranger.fd, stream.data(), stream.size()));
  // The main loop does not run yet.
  ASSERT_TRUE(
      wait_until([&] { return daemon->incoming_count() >= CDaemon::kMaxIncomingBeforeLogon; }));
  EXPECT_TRUE(nettest::quiet_for(stranger.fd, 200));
  EXPECT_EQ(daemon->incoming_count(), CDaemon::kMaxIncomingBeforeLogon);

  loop = std::thread([this] { daemon->Run(); });
  int answers = 0;
  _msg_header h;
  std::vector<uint8_t> payload;
  while (answers < kCount && nettest::recv_msg_raw(stranger.fd, &h, &payload) &&
         h.id == MSG_KEEP_ALIVE)
    ++answers;
  EXPECT_EQ(answers, kCount);
}

// A bus link with a small queue whose device takes one telegram every
// take_ms while it answers, and stops answering (its work blocks) once it
// has taken a given number.
class GatedBusPart : public CDaemonPart {
 public:
  static const PartDescriptor& Descriptor() {
    static const PartDescriptor d = [] {
      PartDescriptor copy = GetPartDescriptor(PART_EIBD);
      copy.bound = 300;
      return copy;
    }();
    return d;
  }
  GatedBusPart(const CConfig& config, int take_ms, int answers)
      : CDaemonPart(Descriptor(), config), m_take_ms(take_ms), m_answers(answers) {}
  bool holds_senders() const override { return true; }
  // The link serves main group kBusMain only.
  static constexpr uint8_t kBusMain = 1;
  std::vector<int> Taken() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
  }
  // From now on the link takes no more than answers telegrams in all (what
  // it has taken included).
  void set_answers(int answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers = answers;
    m_changed.notify_all();
  }
  // The link pauses: it takes nothing more until set_answers lets it.
  void pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers = static_cast<int>(m_taken.size());
  }

 protected:
  void work(const _eib_telegram& tel) override {
    if (!acts_on(tel)) return;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock,
                     [this] { return m_gone || static_cast<int>(m_taken.size()) < m_answers; });
      if (m_gone) return;
      int seq = -1;
      memcpy(&seq, tel.data, sizeof(seq));
      m_taken.push_back(seq);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_take_ms));
  }
  bool acts_on(const _eib_telegram& tel) const override { return tel.dest[0] == kBusMain; }
  void interrupt_device() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gone = true;
    m_changed.notify_all();
  }

 private:
  const int m_take_ms;
  int m_answers;  // under m_mutex
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_gone = false;
  std::vector<int> m_taken;
};

class DaemonBusHold : public DaemonLinkBurst {
 protected:
  // Puts a gated bus link in the EIB part's place and runs the daemon.
  GatedBusPart* RunWithBus(int take_ms, int answers) {
    daemon->config().m_eibd_config.UseEibd = 1;
    auto owned = MakePart<GatedBusPart>(daemon->config(), take_ms, answers);
    GatedBusPart* bus = owned.get();
    daemon->ReplacePart(PART_EIBD, std::move(owned));
    EXPECT_EQ(bus->start(), 1);
    loop = std::thread([this] { daemon->Run(); });
    return bus;
  }
  void Connect() {
    const int port = daemon->server().listen_port();
    writer.reset(nettest::tcp_connect(port));
    watcher.reset(nettest::tcp_connect(port));
    ASSERT_EQ(Logon(writer.fd), MSG_PASSWORD_OK);
    ASSERT_EQ(Logon(watcher.fd), MSG_PASSWORD_OK);
  }
  // Sends message id (a telegram to main/1/sub for MSG_NETVAR) on fd and
  // returns the milliseconds until its answer (the keep-alive's answer, the
  // internal write's echo), -1 when none came within timeout_ms.
  static int RoundTrip(int fd, int id, uint8_t sub, int timeout_ms) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<char> m;
    if (id == MSG_NETVAR) {
      _eib_telegram t(CMD_WRITE);
      t.set_group_addr(kInternalMain, 2, sub);
      t.len = 1;  // a write carries a value
      m = link_io::build_message(MSG_NETVAR, sizeof(t), &t);
    } else {
      m = link_io::build_message(id, 0, nullptr);
    }
    if (!nettest::send_bytes(fd, m.data(), m.size())) return -1;
    _msg_header h;
    std::vector<uint8_t> payload;
    for (;;) {
      const auto left = std::chrono::milliseconds(timeout_ms) -
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0);
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
      if (!nettest::recv_msg_raw(fd, &h, &payload)) return -1;
      bool answer = h.id == id && id != MSG_NETVAR;
      if (h.id == MSG_NETVAR && id == MSG_NETVAR && payload.size() == sizeof(_eib_telegram)) {
        _eib_telegram t;
        memcpy(&t, payload.data(), sizeof(t));
        answer = t.dest[0] == kInternalMain && t.dest[1] == 2 && t.dest[2] == sub;
      }
      if (answer) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
      }
    }
  }

  nettest::Fd writer;
  nettest::Fd watcher;
};

// A bus link that takes telegrams, only slower than a panel writes, holds
// back the panel that writes to it while its queue is full and loses none of
// its telegrams; the other panels are answered meanwhile, their writes to
// internal points echo at once and their writes to addresses the link does
// not serve go on.
TEST_F(DaemonBusHold, ASlowBusHoldsTheWriterBackAndLosesNothing) {
  GatedBusPart* bus = RunWithBus(2, INT32_MAX);
  // A busy machine may keep the link's thread from a turn for a while.
  bus->set_progress_window_ms(10 * kWaitMs);
  ASSERT_NO_FATAL_FAILURE(Connect());
  constexpr int kWrites = 1500;
  const std::vector<char> stream = BurstStream(kWrites, GatedBusPart::kBusMain);
  std::atomic<bool> sent_all{false};
  std::thread burst(
      [&] { sent_all = nettest::send_bytes(writer.fd, stream.data(), stream.size()); });
  Drainer drain(writer.fd);

  // The bus is full and the writer waits; meanwhile the other panel is
  // answered, again and again. The link pauses meanwhile, so that it is
  // still full after the answers however long a busy machine takes for them
  // (it would take the whole burst in a few seconds).
  ASSERT_TRUE(wait_until([&] { return !bus->has_room(); }));
  bus->pause();
  for (int i = 0; i < 5; ++i) {
    EXPECT_GE(RoundTrip(watcher.fd, MSG_KEEP_ALIVE, 0, kWaitMs), 0) << i;
    EXPECT_GE(RoundTrip(watcher.fd, MSG_NETVAR, static_cast<uint8_t>(i), kWaitMs), 0) << i;
    // A write to a bus address the link does not serve waits neither: the
    // keep-alive behind it is answered.
    const std::vector<char> other =
        BurstStream(1, static_cast<uint8_t>(GatedBusPart::kBusMain + 1));
    ASSERT_TRUE(nettest::send_bytes(watcher.fd, other.data(), other.size()));
    EXPECT_GE(RoundTrip(watcher.fd, MSG_KEEP_ALIVE, 0, kWaitMs), 0) << i;
  }
  EXPECT_FALSE(bus->has_room()) << "still full: the writer was held meanwhile";
  EXPECT_LE(bus->queue_size(), GatedBusPart::Descriptor().bound);
  bus->set_answers(INT32_MAX);

  // Every write arrives, in order.
  ASSERT_TRUE(
      wait_until([&] { return bus->Taken().size() >= static_cast<size_t>(kWrites); }, 4 * kWaitMs))
      << bus->Taken().size();
  burst.join();
  EXPECT_TRUE(sent_all.load());
  const std::vector<int> taken = bus->Taken();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kWrites));
  for (int i = 0; i < kWrites; ++i) ASSERT_EQ(taken[i], i) << "whole and in order";
  EXPECT_TRUE(bus->has_room());
  EXPECT_EQ(bus->dropped_count(), 0u);
}

// A bus link whose device stops answering holds no one: once it has taken
// nothing for its progress window, the writer goes on, the oldest telegrams
// of the link's queue are dropped with one log line and a count, and the
// writer's own keep-alives and internal writes are answered at once.
TEST_F(DaemonBusHold, ABusThatStopsTakingHoldsNoOne) {
  constexpr int kAnswers = 100;
  GatedBusPart* bus = RunWithBus(0, kAnswers);
  bus->set_progress_window_ms(300);
  ASSERT_NO_FATAL_FAILURE(Connect());
  constexpr int kWrites = 1500;
  const std::vector<char> stream = BurstStream(kWrites, GatedBusPart::kBusMain);
  std::atomic<bool> sent_all{false};
  std::thread burst(
      [&] { sent_all = nettest::send_bytes(writer.fd, stream.data(), stream.size()); });
  ASSERT_TRUE(wait_until([&] { return !bus->has_room(); }));
  // The writer was let go: the rest of its burst was read.
  EXPECT_TRUE(wait_until([&] { return sent_all.load(); }));
  if (!sent_all.load()) shutdown(writer.fd, SHUT_RDWR);
  burst.join();
  // Its keep-alive, behind the rest of its burst, is answered soon after
  // the window: the main loop takes the telegrams the link no longer holds
  // without waiting for somebody to wake it.
  const int answered_ms = RoundTrip(writer.fd, MSG_KEEP_ALIVE, 0, kWaitMs);
  EXPECT_GE(answered_ms, 0);
  EXPECT_LT(answered_ms, kWaitMs / 2);
  EXPECT_FALSE(bus->has_room());
  for (int i = 0; i < 5; ++i) {
    EXPECT_GE(RoundTrip(writer.fd, MSG_NETVAR, static_cast<uint8_t>(i), kWaitMs), 0) << i;
    EXPECT_GE(RoundTrip(watcher.fd, MSG_KEEP_ALIVE, 0, kWaitMs), 0) << i;
  }
  const std::vector<int> taken = bus->Taken();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kAnswers));
  for (int i = 0; i < kAnswers; ++i) ASSERT_EQ(taken[i], i);
  // What the link took, holds and dropped is the whole burst (the one it
  // is stuck in and the internal writes queued behind it aside).
  EXPECT_GE(bus->dropped_count() + bus->queue_size() + taken.size(), static_cast<size_t>(kWrites));
  EXPECT_GE(bus->dropped_count(), static_cast<uint64_t>(kWrites - kAnswers - 301));
  const std::string log = Log();
  EXPECT_NE(log.find("CQuarzel_EIBD - queue full, 1 oldest telegrams dropped\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("CQuarzel_EIBD - queue full"), log.rfind("CQuarzel_EIBD - queue full"))
      << "one line a period";
}

// The CSYS part with a controller that never acknowledges (UseAck on, a
// socket on its port that reads nothing): the first telegram to its main
// group costs the part its acknowledgement wait, then the controller is
// silent and not waited for, so the daemon's own telegrams and a panel's
// burst go out without piling up. The panels' internal writes echo and
// their keep-alives are answered at once throughout, and the silence is
// one line.
class DaemonSilentController : public DaemonBusHold {
 protected:
  static constexpr uint8_t kCsysMain = 5;
  void WriteConfig() override {
    // The part listens on a port and sends to the next one up.
    for (int attempt = 0; attempt < 50 && controller.fd < 0; ++attempt) {
      const int listen = FreeUdpPort();
      nettest::Fd sock(::socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in a = nettest::loopback(listen + 1);
      if (::bind(sock.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) continue;
      controller.reset(sock.fd);
      sock.fd = -1;
      dir->WriteFile("cfg/quarzel_csysd.ini",
                     "[Global]\nm_fuse_it=1\nUseAck=1\nPortCodeSys=" + std::to_string(listen) +
                         "\n[Filter]\nHG_0=" + std::to_string(kCsysMain) + "\nHG_IP_0=127.0.0.1\n");
    }
    ASSERT_GE(controller.fd, 0);
  }
  nettest::Fd controller;
};

TEST_F(DaemonSilentController, ItHoldsNeitherPanelsNorTheTelegramsToIt) {
  CDaemonPart& csys = daemon->part(PART_CSYSD);
  ASSERT_TRUE(csys.reports_running());
  loop = std::thread([this] { daemon->Run(); });
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The daemon's own telegrams to the controller's main group go on all the
  // time, as a time program's or the logic's would.
  std::atomic<bool> logic_on{true};
  std::thread logic([&] {
    for (int i = 0; logic_on.load(); ++i) {
      _eib_telegram t(CMD_WRITE);
      t.set_group_addr(kCsysMain, 0, static_cast<uint8_t>(i));
      t.len = 1;  // a write carries a value
      daemon->SendNetvar(t, CHANNEL_LOGIC);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  Drainer drain(writer.fd);
  // A panel's burst of 1,000 to the controller.
  const std::vector<char> stream = BurstStream(1000, kCsysMain);
  ASSERT_TRUE(nettest::send_bytes(writer.fd, stream.data(), stream.size()));
  ASSERT_TRUE(wait_until([&] { return !csys.reports_running(); })) << "the controller is silent";

  // The other panel, throughout: its internal writes echo and its
  // keep-alives are answered within half a second (a busy machine gets
  // twice that).
  constexpr int kAnswerMs = 1000;
  int slowest = 0;
  for (int i = 0; i < 20; ++i) {
    const int echo = RoundTrip(watcher.fd, MSG_NETVAR, static_cast<uint8_t>(i), kWaitMs);
    const int alive = RoundTrip(watcher.fd, MSG_KEEP_ALIVE, 0, kWaitMs);
    ASSERT_GE(echo, 0) << i;
    ASSERT_GE(alive, 0) << i;
    slowest = std::max({slowest, echo, alive});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LE(slowest, kAnswerMs);
  // The part keeps up with the daemon's telegrams: its queue empties
  // between them.
  EXPECT_TRUE(wait_until([&] { return csys.queue_size() == 0; }));
  logic_on = false;
  logic.join();
  const std::string log = Log();
  EXPECT_EQ(log.find("CQuarzel_CSYSD:: ACK timeout\n"), log.rfind("CQuarzel_CSYSD:: ACK timeout\n"))
      << log;
  EXPECT_NE(log.find("CQuarzel_CSYSD:: ACK timeout\n"), std::string::npos) << log;
}

}  // namespace
