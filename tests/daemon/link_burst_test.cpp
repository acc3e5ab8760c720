// A burst from one panel over a real socket against the daemon in this
// process: a connection whose incoming queue is full is no longer read (TCP
// holds the panel back) instead of losing messages, and the other panels are
// served in turn meanwhile.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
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

class DaemonLinkBurst : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<TempWorkDir>(0);
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir->path().c_str()), 0);
    dir->WriteFile("cfg/quarzel_eibd.ini", "[Global]\nUseEibd=0\n");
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

  // The sender takes in what it is sent (its own echoes), so that its link
  // never stalls the other way.
  std::atomic<bool> draining{true};
  std::thread drain([&] {
    char buf[65536];
    while (draining.load()) {
      pollfd p{sender.fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && recv(sender.fd, buf, sizeof(buf), 0) <= 0) return;
    }
  });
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
  draining = false;
  drain.join();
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

// A bus link whose thread takes telegrams only while its gate is open, with
// a small queue: a panel that writes faster than it takes must wait.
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
  explicit GatedBusPart(const CConfig& config) : CDaemonPart(Descriptor(), config) {}
  bool holds_senders() const override { return true; }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  std::vector<int> Taken() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
  }

 protected:
  void work(const _eib_telegram& tel) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open; });
    int seq = -1;
    memcpy(&seq, tel.data, sizeof(seq));
    m_taken.push_back(seq);
  }
  void interrupt_device() override { Open(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  std::vector<int> m_taken;
};

// A bus link without room holds back the panel that writes to it, never
// drops its telegrams, and other panels are answered meanwhile.
TEST_F(DaemonLinkBurst, ABusLinkWithoutRoomHoldsTheWriterBackAndLosesNothing) {
  daemon->config().m_eibd_config.UseEibd = 1;
  auto owned = MakePart<GatedBusPart>(daemon->config());
  GatedBusPart* bus = owned.get();
  daemon->ReplacePart(PART_EIBD, std::move(owned));
  ASSERT_EQ(bus->start(), 1);
  loop = std::thread([this] { daemon->Run(); });

  const int port = daemon->server().listen_port();
  nettest::Fd writer(nettest::tcp_connect(port));
  nettest::Fd watcher(nettest::tcp_connect(port));
  ASSERT_EQ(Logon(writer.fd), MSG_PASSWORD_OK);
  ASSERT_EQ(Logon(watcher.fd), MSG_PASSWORD_OK);
  constexpr int kWrites = 1500;
  const std::vector<char> stream = BurstStream(kWrites, 1);  // a bus address
  std::atomic<bool> sent_all{false};
  std::thread burst(
      [&] { sent_all = nettest::send_bytes(writer.fd, stream.data(), stream.size()); });

  // The bus takes nothing: its queue fills up to its room, the writer waits.
  ASSERT_TRUE(wait_until([&] { return !bus->has_room(); }));
  // Meanwhile the other panel is answered, again and again.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(nettest::send_msg_raw(watcher.fd, MSG_KEEP_ALIVE, {}));
    _msg_header h;
    std::vector<uint8_t> payload;
    bool answered = false;
    while (!answered && nettest::recv_msg_raw(watcher.fd, &h, &payload))
      answered = h.id == MSG_KEEP_ALIVE;
    ASSERT_TRUE(answered) << i;
  }
  EXPECT_LE(bus->queue_size(), GatedBusPart::Descriptor().bound);

  // The bus takes again: every write arrives, in order.
  bus->Open();
  ASSERT_TRUE(wait_until([&] { return bus->Taken().size() >= static_cast<size_t>(kWrites); }))
      << bus->Taken().size();
  burst.join();
  EXPECT_TRUE(sent_all.load());
  const std::vector<int> taken = bus->Taken();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kWrites));
  for (int i = 0; i < kWrites; ++i) ASSERT_EQ(taken[i], i) << "whole and in order";
  EXPECT_TRUE(bus->has_room());
}

}  // namespace
