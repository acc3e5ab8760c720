// Client end of the message link against a raw TCP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "descriptor.h"
#include "msg_ids.h"
#include "net_test_util.h"
#include "network_client.h"

using namespace nettest;

namespace {

struct Received {
  int id;
  uint32_t size;
  bool had_payload;
  std::vector<char> data;
};

class NetworkClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkClientHandlers h;
    h.network_client_connected = [this](int) { ++connected; };
    h.network_client_disconnected = [this] { ++disconnected; };
    h.network_client_received = [this](int id, uint32_t size, const char* payload) {
      std::lock_guard<std::mutex> g(mutex);
      Received r{id, size, payload != nullptr, {}};
      if (payload) r.data.assign(payload, payload + size);
      received.push_back(std::move(r));
    };
    client.set_handlers(h);
    client.set_reconnect_interval_ms(100);
  }

  // Starts the client against a raw listener and accepts its connection.
  void connect_raw() {
    listener.reset(tcp_listen(0));
    ASSERT_GE(listener.fd, 0);
    client.set_server("127.0.0.1", bound_port(listener.fd));
    ASSERT_EQ(client.start(), 1);
    peer.reset(tcp_accept(listener.fd));
    ASSERT_GE(peer.fd, 0);
    ASSERT_TRUE(wait_until([&] { return client.is_connected() && connected > 0; }));
  }

  size_t received_count() {
    std::lock_guard<std::mutex> g(mutex);
    return received.size();
  }

  LogCapture log;
  std::atomic<int> connected{0};
  std::atomic<int> disconnected{0};
  std::mutex mutex;
  std::vector<Received> received;
  CNetwork_Client client;
  Fd listener;
  Fd peer;
};

TEST_F(NetworkClientTest, ReceivesFramesAndSkipsBadHeadersAndOversizedPayloads) {
  connect_raw();
  const uint32_t rx_before = CNetwork_Client::m_nrx_bytes.load();

  std::vector<uint8_t> largest(MSG_MAX_PAYLOAD);
  for (size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(send_msg_raw(peer.fd, 7, {}));
  ASSERT_TRUE(send_msg_raw(peer.fd, 8, {'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(send_msg_raw(peer.fd, 30, largest));
  // One byte over the limit, with a payload that looks like headers of id 99.
  ASSERT_TRUE(send_msg_raw(peer.fd, 9, fake_header_payload(MSG_MAX_PAYLOAD + 1, 99)));
  ASSERT_TRUE(send_msg_raw(peer.fd, 5, {}, 1234));
  ASSERT_TRUE(send_msg_raw(peer.fd, 20, {'a', 'b', 'c'}));

  // The last message sent is the fourth taken: none before it slipped through.
  ASSERT_TRUE(wait_until([&] { return received_count() >= 4; }));
  std::lock_guard<std::mutex> g(mutex);
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].id, 7);
  EXPECT_EQ(received[0].size, 0u);
  EXPECT_FALSE(received[0].had_payload);
  EXPECT_EQ(received[1].id, 8);
  EXPECT_EQ(std::string(received[1].data.begin(), received[1].data.end()), "hello");
  EXPECT_EQ(received[2].id, 30);
  EXPECT_EQ(received[2].size, MSG_MAX_PAYLOAD);
  EXPECT_EQ(0, memcmp(received[2].data.data(), largest.data(), largest.size()));
  EXPECT_EQ(received[3].id, 20);
  EXPECT_EQ(std::string(received[3].data.begin(), received[3].data.end()), "abc");
  EXPECT_EQ(LogCapture::count("CNetwork_Client::read message too big, ID: 9,size: 4194289\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::unknown cob_id: 1234\n"), 1);
  EXPECT_TRUE(client.is_connected());
  EXPECT_GE(CNetwork_Client::m_nrx_bytes.load() - rx_before,
            6 * MSG_HEADER_SIZE + 5 + MSG_MAX_PAYLOAD + MSG_MAX_PAYLOAD + 1 + 3);
}

// The same reader takes bytes from memory: whole messages are handed on, bad
// headers and oversized payloads are skipped, a cut message ends the stream.
TEST_F(NetworkClientTest, BytesFromMemoryAreFramedAsOnTheSocket) {
  std::vector<uint8_t> stream;
  auto add = [&](int32_t id, const std::vector<uint8_t>& payload, int32_t cob_id = MSG_COB_ID) {
    std::vector<uint8_t> h = header_bytes(id, static_cast<uint32_t>(payload.size()), cob_id);
    stream.insert(stream.end(), h.begin(), h.end());
    stream.insert(stream.end(), payload.begin(), payload.end());
  };
  add(8, {'h', 'i'});
  add(9, fake_header_payload(MSG_MAX_PAYLOAD + 1, 99));
  add(5, {}, 1234);
  add(20, {'a', 'b', 'c'});
  add(21, {'x', 'y', 'z'});
  stream.resize(stream.size() - 1);  // the last message is cut short

  client.read_memory(stream.data(), stream.size());
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].id, 8);
  EXPECT_EQ(std::string(received[0].data.begin(), received[0].data.end()), "hi");
  EXPECT_EQ(received[1].id, 20);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::read message too big, ID: 9,size: 4194289\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::unknown cob_id: 1234\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::rc 0\n"), 1);
  EXPECT_EQ(disconnected.load(), 0);
}

TEST_F(NetworkClientTest, SendsWholeMessagesWithoutInterleavingAndRefusesOversized) {
  connect_raw();
  client.logon_succeeded();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20;
  constexpr uint32_t kSize = 100000;

  // Reads everything the threads send and checks each message is intact.
  std::atomic<int> good{0};
  std::atomic<bool> bad{false};
  std::thread reader([&] {
    int next_seq[kThreads] = {};
    for (int n = 0; n < kThreads * kPerThread; ++n) {
      _msg_header h;
      std::vector<uint8_t> p;
      if (!recv_msg_raw(peer.fd, &h, &p)) break;
      int t = h.id - 100;
      bool ok = h.cob_id == MSG_COB_ID && t >= 0 && t < kThreads && h.size == kSize;
      if (ok) {
        int seq;
        memcpy(&seq, p.data(), 4);
        ok = seq == next_seq[t]++;
        for (size_t i = 4; ok && i < p.size(); ++i) ok = p[i] == static_cast<uint8_t>(t);
      }
      if (ok)
        ++good;
      else
        bad = true;
    }
  });
  std::vector<std::thread> senders;
  std::atomic<int> sent_ok{0};
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      std::vector<uint8_t> p(kSize, static_cast<uint8_t>(t));
      for (int seq = 0; seq < kPerThread; ++seq) {
        memcpy(p.data(), &seq, 4);
        sent_ok += client.send_msg(100 + t, kSize, p.data());
      }
    });
  }
  for (auto& s : senders) s.join();
  reader.join();
  EXPECT_EQ(sent_ok.load(), kThreads * kPerThread);
  EXPECT_EQ(good.load(), kThreads * kPerThread);
  EXPECT_FALSE(bad.load());

  // The largest message passes whole; one byte more is refused and nothing
  // of it reaches the stream.
  std::vector<uint8_t> big(MSG_MAX_PAYLOAD + 1, 0x5a);
  std::thread big_reader([&] {
    _msg_header h;
    std::vector<uint8_t> p;
    ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
    EXPECT_EQ(h.id, 50);
    EXPECT_EQ(h.size + MSG_HEADER_SIZE, MSG_MAX_TOTAL_SIZE);
    ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
    EXPECT_EQ(h.id, 52);
    EXPECT_EQ(h.size, 0u);
  });
  EXPECT_EQ(client.send_msg(50, MSG_MAX_PAYLOAD, big.data()), 1);
  EXPECT_EQ(client.send_msg(51, MSG_MAX_PAYLOAD + 1, big.data()), 0);
  EXPECT_EQ(client.send_cmd(52), 1);
  big_reader.join();
  EXPECT_EQ(LogCapture::count(
                "CNetwork_Client::send_msg - message size too big: ID: 51, size: 4194289\n"),
            1);
}

TEST_F(NetworkClientTest, RetriesUntilServerComesUpAndReconnectsAfterServerClose) {
  const int port = free_tcp_port();
  client.set_server("127.0.0.1", port);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(client.start(), 1);
  EXPECT_EQ(client.start(), 1);  // already running: no second reader

  // Nobody listens: one logged attempt per interval, each reported.
  ASSERT_TRUE(wait_until([&] { return disconnected >= 3; }));
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(elapsed, std::chrono::milliseconds(200));
  EXPECT_GE(LogCapture::count("CNetwork_Client::using server ip: 127.0.0.1\n"), 3);
  EXPECT_EQ(connected.load(), 0);

  // The server comes up: the client connects by itself.
  listener.reset(tcp_listen(port));
  ASSERT_GE(listener.fd, 0);
  peer.reset(tcp_accept(listener.fd));
  ASSERT_GE(peer.fd, 0);
  ASSERT_TRUE(wait_until([&] { return connected == 1 && client.is_connected(); }));

  // The server closes the connection: the client reconnects.
  peer.reset();
  peer.reset(tcp_accept(listener.fd));
  ASSERT_GE(peer.fd, 0);
  ASSERT_TRUE(wait_until([&] { return connected == 2 && client.is_connected(); }));
  EXPECT_GE(LogCapture::count("CNetwork_Client::rc 0\n"), 1);
  client.logon_succeeded();
  EXPECT_EQ(client.send_cmd(1000), 1);
  _msg_header h;
  std::vector<uint8_t> p;
  ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
  EXPECT_EQ(h.id, 1000);
}

TEST_F(NetworkClientTest, BeforeLogonOnlyTheLogonGoesAndNothingElseCountsAsSent) {
  connect_raw();
  // A peer that took the connection but never answered the logon: only
  // the password goes, everything else is refused and not written.
  EXPECT_FALSE(client.is_logged_on());
  EXPECT_EQ(client.send_int(MSG_NETVAR, 1), 0);
  const char file[] = "file";
  EXPECT_EQ(client.send_msg(MSG_FILE_PUT, sizeof(file), file), 0);
  const char password[] = "secret";
  EXPECT_EQ(client.send_msg(MSG_PASSWORD, sizeof(password), password), 1);
  _msg_header h;
  std::vector<uint8_t> p;
  ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
  EXPECT_EQ(h.id, MSG_PASSWORD) << "nothing refused went ahead of the password";
  EXPECT_EQ(LogCapture::count("CNetwork_Client::send_msg - not logged on, not sent: ID: " +
                              std::to_string(MSG_FILE_PUT) + "\n"),
            1);

  // Logged on: the messages go.
  client.logon_succeeded();
  EXPECT_TRUE(client.is_logged_on());
  EXPECT_EQ(client.send_msg(MSG_FILE_PUT, sizeof(file), file), 1);
  ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
  EXPECT_EQ(h.id, MSG_FILE_PUT);

  // The next connection starts without a logon again.
  peer.reset();
  peer.reset(tcp_accept(listener.fd));
  ASSERT_GE(peer.fd, 0);
  ASSERT_TRUE(wait_until([&] { return connected == 2 && client.is_connected(); }));
  EXPECT_FALSE(client.is_logged_on());
  EXPECT_EQ(client.send_int(MSG_NETVAR, 1), 0);
}

TEST_F(NetworkClientTest, CloseSendsCloseMessageAndCannotBeRestarted) {
  connect_raw();
  client.close();
  _msg_header h;
  std::vector<uint8_t> p;
  ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
  EXPECT_EQ(h.id, MSG_CLOSE);
  EXPECT_EQ(h.size, 0u);
  EXPECT_TRUE(wait_closed(peer.fd));
  EXPECT_FALSE(client.is_reader_running());
  EXPECT_FALSE(client.is_connected());
  EXPECT_EQ(client.start(), 0);
  EXPECT_EQ(client.send_cmd(1000), 0);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::thread_sock_reader - leave\n"), 1);
}

TEST_F(NetworkClientTest, ServerThatStopsReadingEndsInSendTimeoutAndReconnect) {
  client.set_send_timeout_ms(200);
  connect_raw();
  client.logon_succeeded();
  std::vector<char> chunk(1 << 20);
  int ok = 0;
  while (ok < 64 && client.send_msg(500, static_cast<uint32_t>(chunk.size()), chunk.data()) == 1)
    ++ok;
  EXPECT_LT(ok, 64);  // the peer never reads, so the buffers fill up
  EXPECT_EQ(LogCapture::count("CNetwork_Client::send_msg - send timeout\n"), 1);
  EXPECT_TRUE(wait_until([&] { return disconnected >= 1; }));
  // The reader connects again by itself.
  Fd second(tcp_accept(listener.fd));
  EXPECT_GE(second.fd, 0);
}

TEST(NetworkLinkIo, SendToClosedPeerFailsWithoutSignal) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Fd a(sv[0]);
  ::close(sv[1]);
  char data[64] = {};
  bool timed_out = true;
  // Would end the process through SIGPIPE without MSG_NOSIGNAL.
  EXPECT_EQ(link_io::send_all(a.fd, data, sizeof(data), 1000, &timed_out), 0u);
  EXPECT_FALSE(timed_out);
}

}  // namespace

// With a batch handler the messages that arrived together go over at once:
// a stream cut into writes of every size (headers split too) arrives whole
// and in order, in batches, with a pause between batches as asked; the
// messages read before the peer closes are handed over before the
// disconnection is reported; network_client_received is not used.
TEST_F(NetworkClientTest, BatchesKeepOrderAndLoseNothing) {
  std::vector<size_t> batch_sizes;
  // How many messages had been handed over when the first disconnection
  // was reported.
  std::vector<size_t> at_disconnection;
  NetworkClientHandlers h;
  h.network_client_connected = [this](int) { ++connected; };
  h.network_client_disconnected = [&] {
    std::lock_guard<std::mutex> g(mutex);
    at_disconnection.push_back(received.size());
  };
  h.network_client_received = [this](int, uint32_t, const char*) {
    ADD_FAILURE() << "not batched";
  };
  h.network_client_received_batch = [&](std::vector<NetworkClientMessage>& batch) {
    std::lock_guard<std::mutex> g(mutex);
    batch_sizes.push_back(batch.size());
    for (NetworkClientMessage& m : batch) {
      received.push_back({m.id, static_cast<uint32_t>(m.payload.size()), !m.payload.empty(),
                          std::move(m.payload)});
    }
  };
  client.set_handlers(h);
  // The handlers write into this test's locals: the reader ends before them.
  struct CloseFirst {
    CNetwork_Client& client;
    ~CloseFirst() { client.close(); }
  } close_first{client};
  client.set_batch_interval_ms(2);
  connect_raw();

  constexpr int kCount = 10000;
  std::vector<uint8_t> stream;
  for (int i = 0; i < kCount; ++i) {
    // Every seventh message has no payload; a large one now and then.
    std::vector<uint8_t> payload;
    if (i % 7 != 0) payload.assign(i % 500 == 1 ? 70000 : 4 + i % 13, static_cast<uint8_t>(i));
    if (!payload.empty()) memcpy(payload.data(), &i, sizeof(i));
    const std::vector<uint8_t> head =
        header_bytes(MSG_NETVAR + i % 3, static_cast<uint32_t>(payload.size()));
    stream.insert(stream.end(), head.begin(), head.end());
    stream.insert(stream.end(), payload.begin(), payload.end());
  }
  // Writes of 1 .. 4,099 bytes, so that headers and payloads are cut anywhere.
  size_t pos = 0;
  for (size_t n = 1; pos < stream.size(); n = n * 31 % 4099 + 1) {
    const size_t part = std::min(n, stream.size() - pos);
    ASSERT_TRUE(send_bytes(peer.fd, stream.data() + pos, part));
    pos += part;
  }
  peer.reset(-1);  // the peer closes after the last byte

  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> g(mutex);
    return !at_disconnection.empty();
  }));
  std::lock_guard<std::mutex> g(mutex);
  ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    const Received& r = received[static_cast<size_t>(i)];
    ASSERT_EQ(r.id, MSG_NETVAR + i % 3) << i;
    if (i % 7 == 0) {
      ASSERT_FALSE(r.had_payload) << i;
      continue;
    }
    ASSERT_EQ(r.size, i % 500 == 1 ? 70000u : static_cast<uint32_t>(4 + i % 13)) << i;
    int seq = -1;
    memcpy(&seq, r.data.data(), sizeof(seq));
    ASSERT_EQ(seq, i);
  }
  // Batched: fewer hand-overs than messages, none over the bound.
  EXPECT_LT(batch_sizes.size(), static_cast<size_t>(kCount));
  EXPECT_LE(*std::max_element(batch_sizes.begin(), batch_sizes.end()), 256u);
  EXPECT_EQ(at_disconnection.front(), static_cast<size_t>(kCount));
}

namespace {

// Sends one empty message of id and waits until it was handed over; the
// time of its hand-over.
std::chrono::steady_clock::time_point SendAndWait(
    int fd, int id, std::mutex& mutex,
    const std::vector<std::pair<int, std::chrono::steady_clock::time_point>>& handed) {
  EXPECT_TRUE(send_msg_raw(fd, id, {}));
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> g(mutex);
    return !handed.empty() && handed.back().first == id;
  }));
  std::lock_guard<std::mutex> g(mutex);
  return handed.back().second;
}

}  // namespace

// The pause between batches holds back only a stream: a message after a
// quiet spell goes over at once and so does the next one right after it
// (no pause follows a hand-over at a slow pace); a message within the
// pause of the last hand-over waits for the pause.
TEST_F(NetworkClientTest, PausesBetweenBatchesOnlyInAStream) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kPause(1000);
  std::vector<std::pair<int, Clock::time_point>> handed;
  NetworkClientHandlers h;
  h.network_client_connected = [this](int) { ++connected; };
  h.network_client_received_batch = [&](std::vector<NetworkClientMessage>& batch) {
    std::lock_guard<std::mutex> g(mutex);
    for (const NetworkClientMessage& m : batch) handed.emplace_back(m.id, Clock::now());
  };
  client.set_handlers(h);
  struct CloseFirst {
    CNetwork_Client& client;
    ~CloseFirst() { client.close(); }
  } close_first{client};
  client.set_batch_interval_ms(static_cast<int>(kPause.count()));
  connect_raw();

  SendAndWait(peer.fd, MSG_NETVAR, mutex, handed);
  // A quiet spell longer than the pause.
  std::this_thread::sleep_for(kPause + std::chrono::milliseconds(300));
  const Clock::time_point after_quiet = SendAndWait(peer.fd, MSG_NETVAR + 1, mutex, handed);
  const Clock::time_point next = SendAndWait(peer.fd, MSG_NETVAR + 2, mutex, handed);
  EXPECT_LT(next - after_quiet, kPause);
  // This one came within the pause: the one after it waits.
  const Clock::time_point in_stream = SendAndWait(peer.fd, MSG_NETVAR + 3, mutex, handed);
  EXPECT_GE(in_stream - next, kPause);
  std::lock_guard<std::mutex> g(mutex);
  ASSERT_EQ(handed.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(handed[static_cast<size_t>(i)].first, MSG_NETVAR + i);
}

// Owner-reads mode: what the owner's thread takes from the socket when
// read_wake_fd() wakes it, until nothing whole waits or timeout_ms pass
// without a wake-up.
std::vector<NetworkClientMessage> TakeUntilQuiet(CNetwork_Client& client, size_t wanted,
                                                 int timeout_ms = kWaitMs) {
  std::vector<NetworkClientMessage> taken;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (taken.size() < wanted && std::chrono::steady_clock::now() < end) {
    pollfd pfd{client.read_wake_fd(), POLLIN, 0};
    if (::poll(&pfd, 1, 50) != 1) continue;
    NetworkClientMessage msg;
    while (taken.size() < wanted && client.take_message(msg)) taken.push_back(std::move(msg));
  }
  return taken;
}

bool WakeFdReadable(const CNetwork_Client& client, int timeout_ms = 0) {
  pollfd pfd{client.read_wake_fd(), POLLIN, 0};
  return ::poll(&pfd, 1, timeout_ms) == 1;
}

// The owner's thread reads the messages itself: whole, in order, with bad
// headers and oversized payloads skipped as the reader thread skips them,
// headers and payloads cut into pieces put together, and no handler called.
// Messages that arrive together are read with one call: the owner is told
// that one waits read ahead (the wake-up descriptor does not wake for it),
// and once it is taken nothing waits anywhere.
TEST_F(NetworkClientTest, OwnerReadsTakesWholeMessagesOnItsOwnThread) {
  ASSERT_TRUE(client.set_owner_reads());
  ASSERT_GE(client.read_wake_fd(), 0);
  EXPECT_TRUE(IsCloseOnExec(client.read_wake_fd()));
  connect_raw();
  EXPECT_FALSE(WakeFdReadable(client)) << "nothing sent yet";
  const uint32_t rx_before = CNetwork_Client::m_nrx_bytes.load();

  std::vector<uint8_t> largest(MSG_MAX_PAYLOAD);
  for (size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<uint8_t>(i * 7);
  std::thread peer_writes([&] {
    ASSERT_TRUE(send_msg_raw(peer.fd, 7, {}));
    ASSERT_TRUE(send_msg_raw(peer.fd, 8, {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(send_msg_raw(peer.fd, 30, largest));
    ASSERT_TRUE(send_msg_raw(peer.fd, 9, fake_header_payload(MSG_MAX_PAYLOAD + 1, 99)));
    ASSERT_TRUE(send_msg_raw(peer.fd, 5, {}, 1234));
    // A header and its payload in three pieces with pauses between them.
    const std::vector<uint8_t> head = header_bytes(20, 3);
    // Each piece is sent once the owner has read what came before it.
    const auto all_read = [&] {
      int waiting = 0;
      return ioctl(client.get_socket(), FIONREAD, &waiting) == 0 && waiting == 0;
    };
    ASSERT_TRUE(send_bytes(peer.fd, head.data(), 5));
    ASSERT_TRUE(wait_until(all_read));
    ASSERT_TRUE(send_bytes(peer.fd, head.data() + 5, head.size() - 5));
    ASSERT_TRUE(send_bytes(peer.fd, "a", 1));
    ASSERT_TRUE(wait_until(all_read));
    ASSERT_TRUE(send_bytes(peer.fd, "bc", 2));
  });
  std::vector<NetworkClientMessage> taken = TakeUntilQuiet(client, 4);
  peer_writes.join();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].id, 7);
  EXPECT_TRUE(taken[0].payload.empty());
  EXPECT_EQ(taken[1].id, 8);
  EXPECT_EQ(std::string(taken[1].payload.begin(), taken[1].payload.end()), "hello");
  EXPECT_EQ(taken[2].id, 30);
  ASSERT_EQ(taken[2].payload.size(), MSG_MAX_PAYLOAD);
  EXPECT_EQ(0, memcmp(taken[2].payload.data(), largest.data(), largest.size()));
  EXPECT_EQ(taken[3].id, 20);
  EXPECT_EQ(std::string(taken[3].payload.begin(), taken[3].payload.end()), "abc");
  EXPECT_EQ(LogCapture::count("CNetwork_Client::read message too big, ID: 9,size: 4194289\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Client::unknown cob_id: 1234\n"), 1);
  EXPECT_GE(CNetwork_Client::m_nrx_bytes.load() - rx_before,
            6 * MSG_HEADER_SIZE + 5 + MSG_MAX_PAYLOAD + MSG_MAX_PAYLOAD + 1 + 3);
  EXPECT_EQ(received_count(), 0u) << "no handler gets what the owner reads";

  // Two messages that arrive together.
  EXPECT_FALSE(client.has_read_ahead());
  std::vector<uint8_t> both = header_bytes(40, 1);
  both.push_back('x');
  const std::vector<uint8_t> second = header_bytes(41, 0);
  both.insert(both.end(), second.begin(), second.end());
  const uint32_t rx_two = CNetwork_Client::m_nrx_bytes.load();
  ASSERT_TRUE(send_bytes(peer.fd, both.data(), both.size()));
  ASSERT_TRUE(wait_until([&] { return WakeFdReadable(client); }));
  // Both are in the socket once it holds all their bytes.
  ASSERT_TRUE(wait_until([&] {
    int waiting = 0;
    return ioctl(client.get_socket(), FIONREAD, &waiting) == 0 &&
           waiting == static_cast<int>(both.size());
  }));
  NetworkClientMessage msg;
  ASSERT_TRUE(client.take_message(msg));
  EXPECT_EQ(msg.id, 40);
  EXPECT_EQ(CNetwork_Client::m_nrx_bytes.load() - rx_two, both.size()) << "read with one call";
  EXPECT_TRUE(client.has_read_ahead());
  EXPECT_FALSE(WakeFdReadable(client)) << "the second waits read ahead, not in the socket";
  ASSERT_TRUE(client.take_message(msg));
  EXPECT_EQ(msg.id, 41);
  EXPECT_FALSE(client.has_read_ahead());
  EXPECT_FALSE(client.take_message(msg));
  EXPECT_FALSE(WakeFdReadable(client)) << "nothing left";
  EXPECT_TRUE(client.is_connected());
}

// A peer that sends while the owner takes nothing fills the socket, not the
// client's memory: its sends stall, and once the owner takes, every
// message arrives in order. The owner's sends go on meanwhile.
TEST_F(NetworkClientTest, OwnerReadsHoldsAFloodBackInTheSocket) {
  ASSERT_TRUE(client.set_owner_reads());
  connect_raw();
  const std::vector<uint8_t> payload(1000, 'f');
  std::vector<uint8_t> one = header_bytes(MSG_NETVAR, static_cast<uint32_t>(payload.size()));
  one.insert(one.end(), payload.begin(), payload.end());
  // Sends without waiting until the socket takes no more (the client's
  // receive buffer and the peer's send buffer are full).
  size_t sent = 0;
  size_t part = 0;  // bytes of the message being sent
  const uint32_t rx_before = CNetwork_Client::m_nrx_bytes.load();
  for (;;) {
    const ssize_t n =
        ::send(peer.fd, one.data() + part, one.size() - part, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
      // Full: nothing reads, so the socket takes nothing more for as long
      // as it is watched.
      pollfd pfd{peer.fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 200) == 0) break;
      continue;
    }
    part += static_cast<size_t>(n);
    if (part == one.size()) {
      ++sent;
      part = 0;
    }
  }
  EXPECT_GT(sent, 10u);
  EXPECT_LT(sent, 100000u) << "the socket bounds what waits";
  EXPECT_EQ(CNetwork_Client::m_nrx_bytes.load(), rx_before) << "nothing was read ahead";
  EXPECT_EQ(client.send_cmd(MSG_KEEP_ALIVE), 1);
  _msg_header h;
  std::vector<uint8_t> p;
  ASSERT_TRUE(recv_msg_raw(peer.fd, &h, &p));
  EXPECT_EQ(h.id, MSG_KEEP_ALIVE);

  // The rest of the message cut short, then one to mark the end, sent
  // while the owner takes.
  std::thread rest([&] {
    EXPECT_TRUE(send_bytes(peer.fd, one.data() + part, one.size() - part));
    EXPECT_TRUE(send_msg_raw(peer.fd, MSG_NETVAR + 1, {}));
  });
  const std::vector<NetworkClientMessage> taken =
      TakeUntilQuiet(client, sent + (part > 0 ? 1 : 0) + 1);
  rest.join();
  ASSERT_EQ(taken.size(), sent + (part > 0 ? 1 : 0) + 1);
  for (size_t i = 0; i + 1 < taken.size(); ++i) {
    ASSERT_EQ(taken[i].id, MSG_NETVAR) << i;
    ASSERT_EQ(taken[i].payload.size(), payload.size()) << i;
  }
  EXPECT_EQ(taken.back().id, MSG_NETVAR + 1);
}

// The peer closes: the owner's take finds the end and drops the connection,
// the ended socket wakes nobody any more, the client's thread connects
// again and the owner reads the new connection. close() ends the thread.
TEST_F(NetworkClientTest, OwnerReadsDropsAnEndedConnectionAndReadsTheNextOne) {
  ASSERT_TRUE(client.set_owner_reads());
  connect_raw();
  ASSERT_TRUE(send_msg_raw(peer.fd, 7, {'a'}));
  peer.reset();
  std::vector<NetworkClientMessage> taken = TakeUntilQuiet(client, 1);
  ASSERT_EQ(taken.size(), 1u) << "what came before the end is taken";
  EXPECT_EQ(taken[0].id, 7);
  ASSERT_TRUE(WakeFdReadable(client, kWaitMs)) << "the end wakes the owner";
  NetworkClientMessage msg;
  EXPECT_FALSE(client.take_message(msg));
  EXPECT_TRUE(wait_until([&] { return disconnected >= 1; }));
  EXPECT_EQ(LogCapture::count("CNetwork_Client::rc 0\n"), 1);
  EXPECT_FALSE(WakeFdReadable(client, 100)) << "the ended socket is no longer watched";

  peer.reset(tcp_accept(listener.fd));
  ASSERT_GE(peer.fd, 0);
  ASSERT_TRUE(wait_until([&] { return connected == 2 && client.is_connected(); }));
  ASSERT_TRUE(send_msg_raw(peer.fd, 8, {'b'}));
  taken = TakeUntilQuiet(client, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].id, 8);

  // A disconnection the owner asks for: the thread connects again.
  client.disconnect();
  EXPECT_FALSE(client.take_message(msg));
  Fd third(tcp_accept(listener.fd));
  ASSERT_GE(third.fd, 0);
  ASSERT_TRUE(wait_until([&] { return connected == 3 && client.is_connected(); }));

  client.close();
  EXPECT_FALSE(client.is_reader_running());
  EXPECT_EQ(LogCapture::count("CNetwork_Client::thread_sock_reader - leave\n"), 1);
  EXPECT_FALSE(client.take_message(msg));
}

// A peer that accepts and closes every connection is not flooded: each
// ended connection without a logon doubles the pause (up to its bound), a
// logon starts it again from the first length, and connect_now cuts a
// pause short.
TEST_F(NetworkClientTest, PausesGrowAfterConnectionsClosedBeforeLogon) {
  constexpr int kFirstMs = 100;
  constexpr int kMaxMs = 400;
  client.set_reconnect_pause_ms(kFirstMs, kMaxMs);
  listener.reset(tcp_listen(0));
  ASSERT_GE(listener.fd, 0);
  client.set_server("127.0.0.1", bound_port(listener.fd));
  ASSERT_EQ(client.start(), 1);

  // Accepts one connection, waits until the client saw it, and closes it;
  // the time it was accepted.
  const auto accept_and_close = [&](bool log_on) {
    const int before = connected.load();
    peer.reset(tcp_accept(listener.fd));
    EXPECT_GE(peer.fd, 0);
    const auto at = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until([&] { return connected > before && client.is_connected(); }));
    if (log_on) client.logon_succeeded();
    peer.reset();
    return at;
  };
  const auto line = [](int ms) {
    return "CNetwork_Client::connection ended without logon, next attempt in " +
           std::to_string(ms) + " ms\n";
  };

  // Closed before logon five times: 100, 200, 400, 400 ms between them.
  std::vector<std::chrono::steady_clock::time_point> at;
  for (int i = 0; i < 5; ++i) at.push_back(accept_and_close(false));
  const int expected[] = {kFirstMs, 2 * kFirstMs, kMaxMs, kMaxMs};
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(at[i + 1] - at[i], std::chrono::milliseconds(expected[i])) << i;
  }
  EXPECT_TRUE(wait_until([&] { return LogCapture::count(line(kMaxMs)) == 3; }));
  EXPECT_EQ(LogCapture::count(line(kFirstMs)), 1);
  EXPECT_EQ(LogCapture::count(line(2 * kFirstMs)), 1);

  // A logon on the next connection: its end is followed by the first
  // pause, and the next refused connection starts from it again.
  accept_and_close(true);
  accept_and_close(false);
  EXPECT_TRUE(wait_until([&] { return LogCapture::count(line(kFirstMs)) == 2; }));

  // A long pause ends at once when the program has something new to send.
  client.set_reconnect_pause_ms(60000, 60000);
  accept_and_close(false);  // now the client waits 60 s
  ASSERT_TRUE(wait_until([&] { return !client.is_connected(); }));
  const int before = connected.load();
  client.connect_now();
  peer.reset(tcp_accept(listener.fd));
  ASSERT_GE(peer.fd, 0);
  EXPECT_TRUE(wait_until([&] { return connected > before; }));
}
