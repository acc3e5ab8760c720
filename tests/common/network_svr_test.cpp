// Server end of the message link against raw TCP clients and the client end
// on 127.0.0.1.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "eib_telegram.h"
#include "msg_ids.h"
#include "net_test_util.h"
#include "network_client.h"
#include "network_svr.h"
#include "network_svr_guard.h"
#include "test_support/descriptor_limit.h"
#include "test_support/sanitizer_build.h"

using namespace nettest;

namespace {

struct Got {
  int id;
  uint32_t size;
  int conn;
  std::vector<char> data;
};

int NextId(int fd, int timeout_ms = kWaitMs) {
  _msg_header h;
  std::vector<uint8_t> p;
  return recv_msg_raw(fd, &h, &p, timeout_ms) ? h.id : -1;
}

class NetworkSvrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkSvrHandlers h;
    h.network_svr_connected = [this](int conn) {
      const std::string peer = svr.peer_text(conn);
      std::lock_guard<std::mutex> g(mutex);
      conns.push_back(conn);
      // A connection the acceptor dropped to make room before its reader
      // began is not known by its number any more.
      if (!peer.empty()) peers.insert(peer);
    };
    h.network_svr_received = [this](int id, uint32_t size, char* payload, int conn) {
      std::lock_guard<std::mutex> g(mutex);
      Got r{id, size, conn, {}};
      if (payload) r.data.assign(payload, payload + size);
      free(payload);
      got.push_back(std::move(r));
    };
    h.network_svr_room = [this](int conn, uint32_t) {
      std::lock_guard<std::mutex> g(mutex);
      return held.count(conn) == 0;
    };
    svr.set_handlers(h);
    ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
    ASSERT_TRUE(wait_until([&] { return svr.is_listening(); }));
    port = svr.listen_port();
  }
  void TearDown() override { SetTelegramTrace(false); }

  // Connects a raw client (from 127.0.0.1 unless another source is given)
  // and returns its connection id (0 on failure or when it is refused).
  int connect(Fd* fd, bool logon = true, int rcvbuf = 0, const char* source = nullptr) {
    size_t before = conn_count();
    fd->reset(source != nullptr ? tcp_connect_from(port, source, rcvbuf)
                                : tcp_connect(port, rcvbuf));
    if (fd->fd < 0 || !wait_until([&] { return conn_count() > before; })) return 0;
    std::lock_guard<std::mutex> g(mutex);
    int conn = conns.back();
    if (logon) svr.set_logged_on(conn, true);
    return conn;
  }
  size_t conn_count() {
    std::lock_guard<std::mutex> g(mutex);
    return conns.size();
  }
  size_t peer_count() {
    std::lock_guard<std::mutex> g(mutex);
    return peers.size();
  }
  // Waits for a received message with this id; copies it out.
  bool wait_got(int id, Got* out = nullptr, int timeout_ms = kWaitMs) {
    return wait_until(
        [&] {
          std::lock_guard<std::mutex> g(mutex);
          for (const Got& r : got)
            if (r.id == id) {
              if (out) *out = r;
              return true;
            }
          return false;
        },
        timeout_ms);
  }
  int count_got(int id) {
    std::lock_guard<std::mutex> g(mutex);
    int n = 0;
    for (const Got& r : got) n += r.id == id;
    return n;
  }
  static int next_id(int fd, int timeout_ms = kWaitMs) { return NextId(fd, timeout_ms); }

  LogCapture log;
  std::mutex mutex;
  std::vector<int> conns;
  std::set<std::string> peers;  // the addresses of the connections
  std::vector<Got> got;
  std::set<int> held;  // connections the program has no room for
  CNetwork_Svr svr;
  int port = 0;
};

TEST_F(NetworkSvrTest, TelegramFrameReachesLoggedOnConnectionsOnly) {
  SetTelegramTrace(true);
  Fd raw;
  const int conn = connect(&raw, false);
  ASSERT_GT(conn, 0);
  _eib_telegram tel(CMD_WRITE);
  tel.set_dest_addr(1, 2, 3);
  tel.set_src_addr(1, 1, 20);

  // Not logged on: broadcasts pass it by, messages addressed to it arrive.
  EXPECT_EQ(svr.send_msg(MSG_NETVAR, sizeof(tel), &tel, 0), 1);
  EXPECT_EQ(svr.send_cmd(110, conn), 1);
  EXPECT_EQ(next_id(raw.fd), 110);
  EXPECT_FALSE(svr.is_logged_on(conn));

  ASSERT_EQ(svr.set_logged_on(conn, true), 1);
  EXPECT_TRUE(svr.is_logged_on(conn));
  EXPECT_EQ(svr.send_msg(MSG_NETVAR, sizeof(tel), &tel, 0), 1);
  uint8_t frame[40];
  ASSERT_TRUE(recv_bytes(raw.fd, frame, sizeof(frame)));
  const uint8_t header[16] = {1, 0, 0, 0, 24, 0, 0, 0, 0x72, 0x21, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(frame, header, 16));
  EXPECT_EQ(0, memcmp(frame + 16, &tel, 24));
  EXPECT_GE(LogCapture::count("->TCP: "), 1);

  // A telegram from the panel is traced unless LogNetworkIn is off.
  ASSERT_TRUE(send_msg_raw(raw.fd, MSG_NETVAR,
                           std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&tel),
                                                reinterpret_cast<uint8_t*>(&tel) + 24)));
  ASSERT_TRUE(wait_got(MSG_NETVAR));
  EXPECT_EQ(LogCapture::count("<-TCP: "), 1);
  svr.set_log_network_in(false);
  ASSERT_TRUE(send_msg_raw(raw.fd, MSG_NETVAR, std::vector<uint8_t>(24)));
  ASSERT_TRUE(wait_until([&] { return count_got(MSG_NETVAR) == 2; }));
  EXPECT_EQ(LogCapture::count("<-TCP: "), 1);
}

TEST_F(NetworkSvrTest, DebugBlocksOnlyToSubscribersAndCloseMessageEndsConnection) {
  Fd a, b;
  const int ca = connect(&a);
  const int cb = connect(&b);
  ASSERT_GT(ca, 0);
  ASSERT_GT(cb, 0);
  ASSERT_TRUE(send_msg_raw(a.fd, MSG_LOGIC_DEBUG_ENABLE, {}));
  Got g;
  ASSERT_TRUE(wait_got(MSG_LOGIC_DEBUG_ENABLE, &g));
  EXPECT_EQ(g.conn, ca);
  EXPECT_TRUE(svr.is_subscribed(ca));

  svr.send_msg(MSG_LOGIC_DEBUG_BLOCK, 396, std::vector<char>(396).data(), 0);
  svr.send_cmd(MSG_LOGIC_DEBUG_BLOCK, cb);  // addressed, but b is not subscribed
  svr.send_cmd(13, 0);
  EXPECT_EQ(next_id(a.fd), MSG_LOGIC_DEBUG_BLOCK);
  EXPECT_EQ(next_id(a.fd), 13);
  EXPECT_EQ(next_id(b.fd), 13);

  ASSERT_TRUE(send_msg_raw(a.fd, MSG_LOGIC_DEBUG_DISABLE, {}));
  ASSERT_TRUE(wait_got(MSG_LOGIC_DEBUG_DISABLE));
  svr.send_cmd(MSG_LOGIC_DEBUG_BLOCK, 0);
  svr.send_cmd(14, 0);
  EXPECT_EQ(next_id(a.fd), 14);

  ASSERT_TRUE(send_msg_raw(b.fd, MSG_CLOSE, {}));
  EXPECT_TRUE(wait_closed(b.fd));
  EXPECT_TRUE(wait_until([&] { return svr.connection_count() == 1; }));
  EXPECT_EQ(count_got(MSG_CLOSE), 0);
}

TEST_F(NetworkSvrTest, RefusedAndInvalidHeadersNeverDesynchroniseTheStream) {
  Fd raw;
  const int conn = connect(&raw, false);
  ASSERT_GT(conn, 0);

  // Before logon only small payloads are taken.
  ASSERT_TRUE(
      send_msg_raw(raw.fd, 108, fake_header_payload(CNetwork_Svr::kMaxPayloadBeforeLogon + 1, 77)));
  ASSERT_TRUE(send_msg_raw(raw.fd, 108, std::vector<uint8_t>(64, 'x')));
  Got g;
  ASSERT_TRUE(wait_got(108, &g));
  EXPECT_EQ(g.size, 64u);
  EXPECT_EQ(count_got(108), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Svr:: message too big\n"), 1);

  // Logged on: the link's own limit, and headers with a wrong cob_id, each
  // logged once a period however often they come.
  svr.set_logged_on(conn, true);
  const std::vector<uint8_t> too_big = fake_header_payload(MSG_MAX_PAYLOAD + 1, 77);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(send_msg_raw(raw.fd, 40, too_big));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(send_msg_raw(raw.fd, 5, {}, 1));
  ASSERT_TRUE(send_msg_raw(raw.fd, 41, fake_header_payload(1000, 77)));
  ASSERT_TRUE(wait_got(41));
  EXPECT_EQ(count_got(40), 0);
  EXPECT_EQ(count_got(5), 0);
  EXPECT_EQ(count_got(77), 0);
  EXPECT_EQ(LogCapture::count("CNetwork_Svr:: message too big\n"), 2);
  EXPECT_EQ(LogCapture::count("CNetwork_Svr::unknown cob_id: 1\n"), 1);

  // Too big to send at all; nobody connected: accepted and dropped.
  EXPECT_EQ(svr.send_msg(60, MSG_MAX_PAYLOAD + 1, nullptr, 0), 0);
  EXPECT_EQ(
      LogCapture::count("CNetwork_Svr::send_msg - message size too big: ID: 60, size: 4194289\n"),
      1);

  // A peer leaving in the middle of a payload loses only that message.
  std::vector<uint8_t> half = header_bytes(61, 100);
  half.resize(half.size() + 50);
  ASSERT_TRUE(send_bytes(raw.fd, half.data(), half.size()));
  raw.reset();
  ASSERT_TRUE(LogCapture::wait_for("CNetwork_Svr:: message lost\n"));
  ASSERT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
  EXPECT_EQ(count_got(61), 0);
  EXPECT_EQ(svr.send_cmd(62, 0), 1);
}

// Bytes from memory pass the same logon gate and framing as a socket's, on
// the caller's thread; the connection exists until before_close has run.
TEST(NetworkSvrMemory, BytesFromMemoryPassTheSameLogonGateAndFraming) {
  LogCapture log;
  CNetwork_Svr svr;
  std::vector<Got> got;
  NetworkSvrHandlers h;
  h.network_svr_logon = [&](uint32_t size, const char*, int conn) {
    if (size == 64) svr.set_logged_on(conn, true);
  };
  h.network_svr_received = [&](int id, uint32_t size, char* payload, int conn) {
    got.push_back({id, size, conn, {}});
    free(payload);
  };
  svr.set_handlers(h);
  std::vector<uint8_t> stream;
  auto add = [&](int32_t id, const std::vector<uint8_t>& payload, int32_t cob_id = MSG_COB_ID) {
    std::vector<uint8_t> m = header_bytes(id, static_cast<uint32_t>(payload.size()), cob_id);
    stream.insert(stream.end(), m.begin(), m.end());
    stream.insert(stream.end(), payload.begin(), payload.end());
  };
  add(40, {});  // refused: not logged on yet
  add(108, std::vector<uint8_t>(64, 0));
  add(41, {'a', 'b'});
  add(5, {}, 1);
  add(42, {});
  add(43, {'x', 'y', 'z'});
  stream.pop_back();  // the last message is cut short

  bool ran = false;
  svr.serve_memory(stream.data(), stream.size(), true, [&] {
    ran = true;
    EXPECT_EQ(svr.connection_count(), 1u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 41);
    EXPECT_EQ(got[0].size, 2u);
    EXPECT_EQ(got[1].id, 42);
    EXPECT_TRUE(svr.is_logged_on(got[0].conn));
    EXPECT_TRUE(svr.is_local_peer(got[0].conn));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(svr.connection_count(), 0u);
  EXPECT_EQ(
      LogCapture::count("CNetwork_Svr::Msg - msg.typ 40 refused, connection 1 not logged on\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Svr::unknown cob_id: 1\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Svr:: message lost\n"), 1);

  // Another loopback address is not this machine's own.
  svr.serve_memory(nullptr, 0, false, [&] {
    EXPECT_EQ(svr.connection_count(), 1u);
    EXPECT_FALSE(svr.is_local_peer(2));
  });
}

TEST_F(NetworkSvrTest, ConnectionIdsAreNeverReused) {
  Fd a;
  const int ca = connect(&a);
  ASSERT_GT(ca, 0);
  a.reset();
  ASSERT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
  Fd b;
  const int cb = connect(&b);
  ASSERT_GT(cb, 0);
  EXPECT_NE(ca, cb);
  EXPECT_FALSE(svr.is_logged_on(ca));
  EXPECT_EQ(svr.set_logged_on(ca, true), 0);
  svr.send_cmd(300, ca);
  svr.send_cmd(301, cb);
  EXPECT_EQ(next_id(b.fd), 301);
}

TEST_F(NetworkSvrTest, StalledPeerIsDroppedWhileOthersGetEveryMessageInOrder) {
  svr.set_send_limits(300, 32u * 1024u * 1024u);
  Fd stalled, r1, r2;
  ASSERT_GT(connect(&stalled, true, 4096), 0);
  ASSERT_GT(connect(&r1), 0);
  ASSERT_GT(connect(&r2), 0);

  constexpr int kCount = 400;
  constexpr uint32_t kSize = 16384;
  auto read_all = [](int fd, std::atomic<int>* in_order) {
    for (int n = 0; n < kCount; ++n) {
      _msg_header h;
      std::vector<uint8_t> p;
      if (!recv_msg_raw(fd, &h, &p) || h.id != 200 || h.size != kSize) return;
      int seq;
      memcpy(&seq, p.data(), 4);
      if (seq != n) return;
      ++*in_order;
    }
  };
  std::atomic<int> n1{0}, n2{0};
  std::thread t1(read_all, r1.fd, &n1);
  std::thread t2(read_all, r2.fd, &n2);
  std::vector<uint8_t> p(kSize, 0xab);
  for (int seq = 0; seq < kCount; ++seq) {
    memcpy(p.data(), &seq, 4);
    ASSERT_EQ(svr.send_msg(200, kSize, p.data(), 0), 1);
  }
  t1.join();
  t2.join();
  EXPECT_EQ(n1.load(), kCount);
  EXPECT_EQ(n2.load(), kCount);
  EXPECT_TRUE(LogCapture::wait_for("CNetwork_Svr::send_msg error, removing socket\n"));
  EXPECT_TRUE(wait_until([&] { return svr.connection_count() == 2; }));
  EXPECT_EQ(LogCapture::count("CNetwork_Svr::send_msg error, removing socket\n"), 1);
}

// Many connections of one address dropped because their data does not go
// out: one line per address and period, the rest summed up.
TEST_F(NetworkSvrTest, DroppedConnectionsOfOneAddressWriteOneLine) {
  svr.set_send_limits(60000, 4096);
  std::vector<std::unique_ptr<Fd>> peers;
  for (int i = 0; i < 6; ++i) {
    peers.push_back(std::make_unique<Fd>());
    ASSERT_GT(connect(peers.back().get(), true, 0, "127.0.0.7"), 0) << i;
  }
  const std::vector<uint8_t> big(8192, 0x5a);
  ASSERT_EQ(svr.send_msg(200, static_cast<uint32_t>(big.size()), big.data(), 0), 1);
  EXPECT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
  svr.stop();
  EXPECT_EQ(LogCapture::count("CNetwork_Svr::send_msg error, removing socket\n"), 1);
  EXPECT_EQ(LogCapture::count("CNetwork_Svr::connections closed from 127.0.0.7 ... and 5 more\n"),
            1);
}

// While the program has no room for a connection's messages, that
// connection is not read: TCP holds its sender back and nothing is lost;
// the other connections are read on. Held back, a logged-on connection stays
// however long it waits; one that has not logged on still ends at the logon
// time.
TEST_F(NetworkSvrTest, ConnectionWithoutRoomIsNotReadAndLosesNothing) {
  svr.set_logon_timeout_ms(500);
  Fd full, other, late;
  const int conn = connect(&full);
  ASSERT_GT(conn, 0);
  ASSERT_GT(connect(&other), 0);
  const int late_conn = connect(&late, false);
  ASSERT_GT(late_conn, 0);
  {
    std::lock_guard<std::mutex> g(mutex);
    held = {conn, late_conn};
  }
  const int small = 8192;
  setsockopt(full.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));

  // Far more than the socket buffers of both ends hold.
  constexpr int kCount = 100000;
  std::vector<char> stream;
  for (int seq = 0; seq < kCount; ++seq) {
    const std::vector<char> m = link_io::build_message(200, sizeof(seq), &seq);
    stream.insert(stream.end(), m.begin(), m.end());
  }
  size_t sent = 0;
  while (sent < stream.size()) {
    const ssize_t rc =
        ::send(full.fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (rc <= 0) break;
    sent += static_cast<size_t>(rc);
  }
  EXPECT_LT(sent, stream.size()) << "the sender is held back";

  ASSERT_TRUE(send_msg_raw(other.fd, 300, {1, 2, 3}));
  EXPECT_TRUE(wait_got(300));
  EXPECT_TRUE(send_msg_raw(late.fd, MSG_KEEP_ALIVE, {}));
  EXPECT_TRUE(wait_closed(late.fd));
  EXPECT_TRUE(wait_until([&] { return svr.connection_count() == 2; }));
  EXPECT_TRUE(svr.is_logged_on(conn));
  EXPECT_EQ(count_got(200), 0);
  EXPECT_EQ(count_got(MSG_KEEP_ALIVE), 0);

  {
    std::lock_guard<std::mutex> g(mutex);
    held.clear();
  }
  svr.room_freed();
  ASSERT_TRUE(send_bytes(full.fd, stream.data() + sent, stream.size() - sent));
  ASSERT_TRUE(wait_until([&] { return count_got(200) == kCount; }));
  std::lock_guard<std::mutex> g(mutex);
  int next = 0;
  for (const Got& r : got) {
    if (r.id != 200) continue;
    int seq = -1;
    if (r.size == sizeof(seq)) memcpy(&seq, r.data.data(), sizeof(seq));
    ASSERT_EQ(seq, next) << "in order, none lost";
    EXPECT_EQ(r.conn, conn);
    ++next;
  }
}

// A reader that waits for room ends with its connection: the server stops
// at once, also when the program never makes room.
TEST_F(NetworkSvrTest, StopEndsAReaderThatWaitsForRoom) {
  Fd full;
  const int conn = connect(&full);
  ASSERT_GT(conn, 0);
  {
    std::lock_guard<std::mutex> g(mutex);
    held = {conn};
  }
  ASSERT_TRUE(send_msg_raw(full.fd, 200, {1}));
  ASSERT_TRUE(send_msg_raw(full.fd, 201, {2}));
  EXPECT_FALSE(wait_got(200, nullptr, 100));
  svr.stop();
  EXPECT_TRUE(wait_closed(full.fd));
  EXPECT_EQ(count_got(200), 0);
}

// Several queued messages go out in one write; a write that ends inside a
// message goes on from there. A slow reader with a small buffer, reading
// late and in odd pieces, gets every byte in order.
TEST_F(NetworkSvrTest, SlowReaderGetsEveryByteInOrder) {
  Fd slow, fast;
  const int conn = connect(&slow, true, 4096);
  ASSERT_GT(conn, 0);
  const int fast_conn = connect(&fast);
  ASSERT_GT(fast_conn, 0);
  std::vector<char> expected;
  constexpr int kCount = 3000;
  for (int seq = 0; seq < kCount; ++seq) {
    // Sizes 0 to 698: writes end in headers and in payloads.
    std::vector<char> payload(static_cast<size_t>(seq * 37 % 699));
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(seq * 7 + i);
    const int id = 200 + seq % 7;
    // Every other message is shared with the fast connection.
    ASSERT_EQ(svr.send_msg(id, static_cast<uint32_t>(payload.size()), payload.data(),
                           seq % 2 == 0 ? conn : 0),
              1);
    const std::vector<char> m =
        link_io::build_message(id, static_cast<uint32_t>(payload.size()), payload.data());
    expected.insert(expected.end(), m.begin(), m.end());
  }
  for (int n = 0; n < kCount / 2; ++n) ASSERT_EQ(next_id(fast.fd), 200 + (2 * n + 1) % 7) << n;

  std::vector<char> received(expected.size());
  for (size_t at = 0; at < received.size();) {
    const size_t piece = std::min<size_t>(333, received.size() - at);
    ASSERT_TRUE(recv_bytes(slow.fd, received.data() + at, piece)) << at;
    at += piece;
  }
  EXPECT_TRUE(received == expected);
  EXPECT_TRUE(quiet_for(slow.fd, 50));
  EXPECT_EQ(svr.connection_count(), 2u);
}

TEST_F(NetworkSvrTest, ClientAndServerCarryTheLargestMessage) {
  CNetwork_Client client;
  std::atomic<int> client_got{0};
  std::vector<char> client_data;
  NetworkClientHandlers ch;
  ch.network_client_received = [&](int id, uint32_t size, const char* payload) {
    if (id == 70) client_data.assign(payload, payload + size);
    client_got += id == 70;
  };
  client.set_handlers(ch);
  client.set_server("127.0.0.1", port);
  ASSERT_EQ(client.start(), 1);
  ASSERT_TRUE(wait_until([&] { return client.is_connected() && conn_count() == 1; }));
  int conn;
  {
    std::lock_guard<std::mutex> g(mutex);
    conn = conns.back();
  }
  svr.set_logged_on(conn, true);
  client.logon_succeeded();

  std::vector<char> big(MSG_MAX_PAYLOAD);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  EXPECT_EQ(client.send_msg(71, MSG_MAX_PAYLOAD, big.data()), 1);
  EXPECT_EQ(client.send_msg(72, MSG_MAX_PAYLOAD + 1, big.data()), 0);
  EXPECT_EQ(client.send_cmd(73), 1);
  Got g;
  ASSERT_TRUE(wait_got(71, &g));
  EXPECT_EQ(g.size, MSG_MAX_PAYLOAD);
  EXPECT_TRUE(g.data == big);
  ASSERT_TRUE(wait_got(73));
  EXPECT_EQ(count_got(72), 0);

  EXPECT_EQ(svr.send_msg(70, MSG_MAX_PAYLOAD, big.data(), conn), 1);
  ASSERT_TRUE(wait_until([&] { return client_got == 1; }));
  EXPECT_TRUE(client_data == big);

  client.close();
  EXPECT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
  EXPECT_EQ(count_got(MSG_CLOSE), 0);
}

// Whether a socket sends each message at once rather than holding a small
// one back until the peer acknowledges the last (which a peer that has
// nothing to answer delays by tens of milliseconds).
bool SendsAtOnce(int fd) {
  int on = 0;
  socklen_t len = sizeof(on);
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

// The server's end of the connection whose peer is the socket fd, among
// this process's descriptors.
int ServerEndOf(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t len = sizeof(local);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
  int found = -1;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(dir)) {
      const int other = atoi(e->d_name);
      len = sizeof(peer);
      if (other <= 2 || other == fd ||
          getpeername(other, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        continue;
      if (peer.sin_port == local.sin_port && peer.sin_addr.s_addr == local.sin_addr.s_addr)
        found = other;
    }
    closedir(dir);
  }
  return found;
}

TEST_F(NetworkSvrTest, BothEndsOfTheLinkSendEachMessageAtOnce) {
  CNetwork_Client client;
  client.set_server("127.0.0.1", port);
  ASSERT_EQ(client.start(), 1);
  ASSERT_TRUE(wait_until([&] { return client.is_connected() && conn_count() == 1; }));
  const int client_fd = client.get_socket();
  EXPECT_TRUE(SendsAtOnce(client_fd));
  const int server_fd = ServerEndOf(client_fd);
  ASSERT_GE(server_fd, 0);
  EXPECT_TRUE(SendsAtOnce(server_fd));
  client.close();
}

TEST_F(NetworkSvrTest, OutOfDescriptorsAConnectionIsRefusedCleanly) {
  if (!test_support::DescriptorLimit::kCanExhaust) GTEST_SKIP() << "sanitizer build";
  Fd served;
  const int conn = connect(&served);
  ASSERT_GT(conn, 0);
  // Sockets made while descriptors can still be had; connecting needs none.
  std::vector<std::unique_ptr<Fd>> refused;
  for (int i = 0; i < 3; ++i)
    refused.push_back(std::make_unique<Fd>(socket(AF_INET, SOCK_STREAM, 0)));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  test_support::DescriptorLimit limit;
  ASSERT_TRUE(limit.Exhaust());
  for (const auto& s : refused)
    ASSERT_EQ(::connect(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  // Each is closed at once instead of waiting in the queue of the listener.
  for (const auto& s : refused) {
    timeval wait{kWaitMs / 1000, 0};
    setsockopt(s->fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    char byte;
    EXPECT_EQ(recv(s->fd, &byte, 1, 0), 0);
  }
  EXPECT_GE(LogCapture::count("connection from 127.0.0.1 refused: no descriptor"), 1);
  // The connection of before is served on.
  EXPECT_EQ(svr.send_cmd(MSG_KEEP_ALIVE, conn), 1);
  EXPECT_EQ(next_id(served.fd), MSG_KEEP_ALIVE);
  limit.Restore();
  Fd next;
  EXPECT_GT(connect(&next), 0);
}

// The listener's queue is the system's largest: a burst of connects far
// beyond the customary 128 finds room at once, and none has to wait for its
// peer's retry a second later (a full queue drops the first try).
TEST_F(NetworkSvrTest, BurstOfConnectsFindsRoomInTheListenQueue) {
  int listener = -1;
  for (int fd = 0; fd < 1024 && listener < 0; ++fd) {
    int accepting = 0;
    socklen_t len = sizeof(accepting);
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len) == 0 && accepting &&
        bound_port(fd) == port)
      listener = fd;
  }
  ASSERT_GE(listener, 0);
  tcp_info info{};
  socklen_t len = sizeof(info);
  ASSERT_EQ(getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
  int largest = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> largest;
  // Of a listener, the kernel reports the size of its queue here.
  EXPECT_EQ(static_cast<int>(info.tcpi_sacked), std::max(largest, 128));

  constexpr int kBurst = 1000;
  std::vector<std::unique_ptr<Fd>> peers;
  std::vector<pollfd> waiting;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBurst; ++i) {
    peers.push_back(std::make_unique<Fd>(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)));
    const int fd = peers.back()->fd;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f010001 + (i / 250) * 256 + i % 250);  // 127.1.x.y
    sockaddr_in to = loopback(port);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << i;
    waiting.push_back(pollfd{fd, POLLOUT, 0});
  }
  // Each connect completes without its first try being dropped.
  int done = 0;
  while (done < kBurst &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5 * kWaitMs)) {
    if (poll(waiting.data(), waiting.size(), 50) <= 0) continue;
    for (pollfd& p : waiting) {
      if (p.fd < 0 || p.revents == 0) continue;
      int error = 0;
      socklen_t elen = sizeof(error);
      getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &elen);
      EXPECT_EQ(error, 0);
      p.fd = -1;
      ++done;
    }
  }
  EXPECT_EQ(done, kBurst);
  int retried = 0;
  for (const auto& peer : peers) {
    tcp_info peer_info{};
    socklen_t n = sizeof(peer_info);
    if (getsockopt(peer->fd, IPPROTO_TCP, TCP_INFO, &peer_info, &n) == 0)
      retried += peer_info.tcpi_total_retrans > 0;
  }
  EXPECT_EQ(retried, 0) << "connects whose first try found the queue full";
  // The server takes each one (and refuses or closes those beyond its
  // limits): none is left in its queue. A thread sanitizer build on a busy
  // machine takes more than ten seconds for the thousand.
  EXPECT_TRUE(wait_until(
      [&] {
        tcp_info now{};
        socklen_t n = sizeof(now);
        return getsockopt(listener, IPPROTO_TCP, TCP_INFO, &now, &n) == 0 && now.tcpi_unacked == 0;
      },
      6 * kWaitMs));
}

// --- connections that have not logged on ----------------------------------

TEST_F(NetworkSvrTest, ConnectionsNotLoggedOnAreLimitedPerSourceAddress) {
  std::vector<std::unique_ptr<Fd>> pending;
  std::vector<int> ids;
  for (int i = 0; i < CNetwork_Svr::kMaxPendingPerAddress; ++i) {
    pending.push_back(std::make_unique<Fd>());
    ids.push_back(connect(pending.back().get(), false, 0, "127.0.0.2"));
    ASSERT_GT(ids.back(), 0) << i;
  }
  // One more from there is closed at once; another address gets in.
  Fd refused(tcp_connect_from(port, "127.0.0.2"));
  EXPECT_TRUE(wait_closed(refused.fd));
  EXPECT_TRUE(LogCapture::wait_for(
      "CNetwork_Svr::connection from 127.0.0.2 refused: too many connections not logged on (0 "
      "more not logged)\n"));
  Fd other;
  EXPECT_GT(connect(&other, false, 0, "127.0.0.3"), 0);
  // Logged on, a connection no longer counts against its address.
  svr.set_logged_on(ids[0], true);
  Fd next;
  EXPECT_GT(connect(&next, false, 0, "127.0.0.2"), 0);
  EXPECT_EQ(svr.connection_count(), static_cast<size_t>(CNetwork_Svr::kMaxPendingPerAddress + 2));
}

// A full table makes room for every newcomer by dropping a connection not
// logged on, so that those never keep a newcomer out: the oldest of the
// address worst off (wrong logons, here: kept sending before logging on;
// then one that connected again and again; then one that holds more
// connections). A logged-on one always stays.
TEST_F(NetworkSvrTest, AFullTableDropsTheOldestOfTheAddressWorstOffForANewcomer) {
  svr.set_max_connections(4);
  // Each case has addresses of its own (127.<10 + case>.0.x), so that the
  // connections of one do not count in the next. "g" is a guesser: its
  // address made wrong logons first; "c" connected and left four times.
  const struct {
    const char* what;
    std::vector<const char*> sources;  // the table, oldest first
    const char* newcomer;
    int dropped;  // index into sources
  } cases[] = {
      {"fresh addresses, one connection each: the oldest", {"2", "3", "4"}, "5", 0},
      {"the oldest of the address with most connections", {"2", "3", "3"}, "5", 1},
      {"wrong logons go first, even the newest", {"2", "3", "g"}, "5", 2},
      {"wrong logons go before more connections", {"g", "3", "3"}, "5", 0},
      {"churning goes before more connections", {"3", "3", "c"}, "5", 2},
      {"a second one of the same address: its oldest", {"2", "3", "3"}, "3", 1},
      {"a guesser too gets in: the oldest fresh one goes", {"2", "3", "4"}, "g", 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture::clear();
    const std::string net = "127." + std::to_string(10 + index++) + ".0.";
    const auto address = [&](const char* host) {
      return net + (std::string(host) == "g" ? "9" : std::string(host) == "c" ? "8" : host);
    };
    {
      Fd flooder(tcp_connect_from(port, address("g").c_str()));
      for (int i = 0; i < CNetwork_Svr::kMaxRefusedBeforeLogon; ++i)
        if (!send_msg_raw(flooder.fd, 40, {})) break;
      ASSERT_TRUE(wait_closed(flooder.fd));
    }
    for (int i = 0; i < 4; ++i) {
      Fd churn;
      ASSERT_GT(connect(&churn, false, 0, address("c").c_str()), 0);
    }
    ASSERT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
    Fd panel;
    const int logged_on = connect(&panel);
    ASSERT_GT(logged_on, 0);
    std::vector<std::unique_ptr<Fd>> table;
    for (const char* source : c.sources) {
      table.push_back(std::make_unique<Fd>());
      ASSERT_GT(connect(table.back().get(), false, 0, address(source).c_str()), 0) << source;
    }
    Fd newcomer;
    ASSERT_GT(connect(&newcomer, false, 0, address(c.newcomer).c_str()), 0);
    // (The lines of an address are written once a period: not looked for.)
    EXPECT_TRUE(wait_closed(table[c.dropped]->fd));
    for (size_t i = 0; i < table.size(); ++i)
      if (static_cast<int>(i) != c.dropped) {
        EXPECT_TRUE(quiet_for(table[i]->fd, 0)) << i;
      }
    EXPECT_TRUE(quiet_for(newcomer.fd, 0));
    svr.send_cmd(300, logged_on);
    EXPECT_EQ(next_id(panel.fd), 300) << "the logged-on one stays";
    table.clear();
    newcomer.reset(-1);
    panel.reset(-1);
    ASSERT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
  }
  // All logged on: a newcomer is refused, nobody makes room for it.
  std::vector<std::unique_ptr<Fd>> all;
  for (int i = 0; i < 4; ++i) {
    all.push_back(std::make_unique<Fd>());
    ASSERT_GT(connect(all.back().get()), 0);
  }
  Fd f(tcp_connect_from(port, "127.0.0.6"));
  EXPECT_TRUE(wait_closed(f.fd));
  svr.send_cmd(300, 0);
  for (auto& fd : all) EXPECT_EQ(next_id(fd->fd), 300);
}

// Two clients that reconnect and send what is refused, over and over: each
// kind of refusal line is written once per address, the rest is summed up
// (at the latest when the server stops).
TEST_F(NetworkSvrTest, RefusalLinesOfReconnectingFloodersAreWrittenOncePerAddress) {
  for (int round = 0; round < 30; ++round) {
    for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
      Fd flooder(tcp_connect_from(port, source));
      ASSERT_GE(flooder.fd, 0);
      for (int i = 0; i < CNetwork_Svr::kMaxRefusedBeforeLogon; ++i)
        if (!send_msg_raw(flooder.fd, 40, {})) break;
      EXPECT_TRUE(wait_closed(flooder.fd)) << round;
    }
  }
  EXPECT_EQ(count_got(40), 0);
  svr.stop();
  EXPECT_EQ(LogCapture::count("refused, connection"), 2);
  for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
    const std::string from = std::string(" from ") + source;
    EXPECT_EQ(LogCapture::count(from + " closed: 20 messages refused before logon\n"), 1);
    EXPECT_LE(LogCapture::count(from + " refused: logon delayed after wrong logons"), 1);
    EXPECT_EQ(LogCapture::count("CNetwork_Svr::messages refused" + from + " ... and "), 1);
  }
}

// Ever more addresses gain nothing: the refusal lines of every address
// together are bounded for the whole server, and what was left out is told
// in one line.
TEST_F(NetworkSvrTest, RefusalLinesOfManyAddressesShareOneBoundForTheWholeServer) {
  const int kAddresses = 60;
  std::vector<std::unique_ptr<Fd>> flooders;
  for (int a = 1; a <= kAddresses; ++a) {
    const std::string source = "127.0.1." + std::to_string(a);
    flooders.push_back(std::make_unique<Fd>(tcp_connect_from(port, source.c_str())));
    ASSERT_GE(flooders.back()->fd, 0);
    ASSERT_TRUE(send_msg_raw(flooders.back()->fd, 40, {}));
  }
  // Every flooder's reader has begun; once they have all ended, each has
  // read its message, which came before its end.
  ASSERT_TRUE(wait_until([&] { return conn_count() == static_cast<size_t>(kAddresses); }));
  flooders.clear();
  ASSERT_TRUE(wait_until([&] { return svr.connection_count() == 0; }));
  svr.stop();
  const int bound = CNetwork_Svr::kRefusalLines.burst_lines;
  EXPECT_EQ(LogCapture::count(" not logged on\n"), bound);
  EXPECT_EQ(
      LogCapture::count(" not logged on ... and " + std::to_string(kAddresses - bound) + " more\n"),
      1);
}

// How many lines of each form (the line with its numbers left out), most
// first: what a test of the log's size shows when it fails.
std::string LineForms(const std::vector<std::string>& lines) {
  std::map<std::string, int> forms;
  for (const std::string& line : lines) {
    std::string form;
    for (char c : line)
      if (!isdigit(static_cast<unsigned char>(c))) form += c;
    ++forms[form];
  }
  std::vector<std::pair<int, std::string>> most;
  for (const auto& f : forms) most.emplace_back(f.second, f.first);
  std::sort(most.rbegin(), most.rend());
  std::string text;
  for (const auto& m : most) text += std::to_string(m.first) + " " + m.second;
  return text;
}

// 200 addresses with 8 sockets each that connect and close over and over:
// the accept and close lines of one connection per period are written for
// the whole server, the others are counted; the log grows neither with the
// churn nor with the number of addresses.
TEST_F(NetworkSvrTest, ChurnOfReconnectingAddressesWritesFewLines) {
  constexpr int kAddresses = 200;
  constexpr int kSockets = 8;
  constexpr int kThreads = 4;
  // Many connections per address, as a minute of churn has. A sanitizer
  // build spends some 10 ms of CPU on each connection, and the whole churn
  // took up to its time limit on two busy cores; a quarter of it still gives
  // every address 40 connections: without the limits they write some six
  // times the lines allowed.
  constexpr int kRounds = test_support::kSanitizerBuild ? 5 : 20;
  std::atomic<int> connects{0};
  std::vector<std::thread> churn;
  const auto begin = std::chrono::steady_clock::now();
  for (int t = 0; t < kThreads; ++t) {
    churn.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int a = t; a < kAddresses; a += kThreads) {
          const std::string source = "127.3.0." + std::to_string(a + 1);
          for (int k = 0; k < kSockets; ++k) {
            Fd peer(tcp_connect_from(port, source.c_str()));
            if (peer.fd >= 0) ++connects;
          }
        }
      }
    });
  }
  for (std::thread& t : churn) t.join();
  EXPECT_GE(connects.load(), kAddresses * kSockets * kRounds / 2);
  // Every connection ended. The server may still be working through what
  // the churn queued (a sanitizer build on a busy machine takes minutes).
  // An address whose every try met a full table of addresses no worse off
  // than itself was refused each time, so not every address need have been
  // served when the machine is slow.
  EXPECT_TRUE(wait_until([&] { return svr.connection_count() == 0; }, 12 * kWaitMs))
      << svr.connection_count() << " connections left";
  EXPECT_GT(peer_count(), 0u);
  EXPECT_LE(peer_count(), static_cast<size_t>(kAddresses));
  svr.stop();  // what was left out is summed up now
  // The limits hold per period: a slow machine (a sanitizer build) may
  // spread the churn over more than one.
  const auto took = std::chrono::steady_clock::now() - begin;
  const int periods =
      1 + static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() /
                           CNetwork_Svr_Guard::kRefusalLogPeriodMs);
  // Refusals (an address's sockets may wait in the table at once) are
  // written once per address, kind and period, with at most one summary; a
  // connection's accept line, with the reader's enter and leave and the
  // close, once per period for the whole server, with one summary.
  constexpr int kMostRefusalLinesPerAddressAndPeriod = 2 * CNetwork_Svr_Guard::kKinds;
  const std::vector<std::string> lines = LogCapture::lines();
  int accept_lines = 0;
  int accepts_counted = 0;
  const std::string summary = "CNetwork_Svr::connections accepted ... and ";
  for (const std::string& line : lines) {
    if (line.find("accept new connection from 127.3.0.") != std::string::npos) ++accept_lines;
    if (line.compare(0, summary.size(), summary) == 0)
      accepts_counted += atoi(line.c_str() + summary.size());
  }
  EXPECT_GE(accept_lines, 1);
  EXPECT_LE(accept_lines, periods);
  EXPECT_LE(LogCapture::count("CNetwork_Svr::connection closed: 127.3.0."), periods);
  EXPECT_LE(LogCapture::count(summary), periods);
  EXPECT_EQ(accept_lines + accepts_counted, static_cast<int>(conn_count()))
      << "every accepted connection is written or counted";
  EXPECT_LT(static_cast<int>(lines.size()),
            kAddresses * kMostRefusalLinesPerAddressAndPeriod * periods + 5 * periods + 20)
      << connects.load() << " connects, " << periods << " periods; lines by form:\n"
      << LineForms(lines);
}

// A server whose logon takes the password "right" and that answers
// keep-alives where they arrive, as the daemon does; message 77 runs out of
// memory.
class LogonServer {
 public:
  static constexpr int32_t kOutOfMemory = 77;
  LogonServer() {
    NetworkSvrHandlers h;
    h.network_svr_logon = [this](uint32_t size, const char* payload, int conn) {
      const bool ok = size == 64 && strcmp(payload, "right") == 0;
      svr.set_logged_on(conn, ok);
      svr.send_cmd(ok ? 109 : 110, conn);
    };
    h.network_svr_connected = [this](int) { ++connected; };
    h.network_svr_received = [this](int id, uint32_t, char* payload, int conn) {
      free(payload);
      if (id == kOutOfMemory) throw std::bad_alloc();
      if (id == MSG_KEEP_ALIVE) {
        ++keep_alives;
        svr.send_cmd(MSG_KEEP_ALIVE, conn);
      }
    };
    svr.set_handlers(h);
    svr.start(0, "127.0.0.1");
    wait_until([&] { return svr.is_listening(); });
    port = svr.listen_port();
  }
  static std::vector<char> logon(const char* password) {
    char text[64] = {};
    snprintf(text, sizeof(text), "%s", password);
    return link_io::build_message(108, sizeof(text), text);
  }

  CNetwork_Svr svr;
  int port = 0;
  std::atomic<int> keep_alives{0};
  // Connections the server took in and entered in its list.
  std::atomic<int> connected{0};
};

// Wrong logons cost time: after the free ones each waits (on its own
// connection's thread), is answered and closes its connection; the address
// cannot connect meanwhile. A right logon from elsewhere goes through at
// once.
TEST(NetworkSvrLogon, WrongLogonsAreDelayedAndCloseTheConnection) {
  LogCapture log;
  LogonServer s;
  Fd guesser(tcp_connect_from(s.port, "127.0.0.2"));
  ASSERT_GE(guesser.fd, 0);
  std::vector<char> burst;
  for (int i = 0; i < 500; ++i) {
    const std::vector<char> m = LogonServer::logon("guess");
    burst.insert(burst.end(), m.begin(), m.end());
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_bytes(guesser.fd, burst.data(), burst.size()));
  for (int i = 0; i < CNetwork_Svr_Guard::kFreeLogonFailures; ++i)
    ASSERT_EQ(NextId(guesser.fd), 110) << i;

  Fd panel(tcp_connect_from(s.port, "127.0.0.3"));
  const std::vector<char> right = LogonServer::logon("right");
  ASSERT_TRUE(send_bytes(panel.fd, right.data(), right.size()));
  EXPECT_EQ(NextId(panel.fd), 109);
  const auto panel_in = std::chrono::steady_clock::now();

  EXPECT_EQ(NextId(guesser.fd), 110);
  const auto fourth = std::chrono::steady_clock::now();
  // The server counts whole milliseconds: its wait may end up to one short.
  EXPECT_GE(fourth - start, std::chrono::milliseconds(CNetwork_Svr_Guard::kLogonDelayMs - 1));
  EXPECT_LT(panel_in, fourth) << "the other address did not wait";
  Fd again(tcp_connect_from(s.port, "127.0.0.2"));
  EXPECT_TRUE(wait_closed(guesser.fd));
  EXPECT_TRUE(wait_closed(again.fd));
  // The refusal is logged at most once for the address and period.
  EXPECT_LE(
      LogCapture::count(
          "CNetwork_Svr::connection from 127.0.0.2 refused: logon delayed after wrong logons"),
      1);
  EXPECT_EQ(LogCapture::count("from 127.0.0.2 closed: wrong logons\n"), 1);
  // The closed connections leave the table on their own threads.
  EXPECT_TRUE(wait_until([&] { return s.svr.connection_count() == 1u; }));
}

// Guessing from many addresses at once: logons from addresses not known for
// a right logon are answered at the shared rate in all, while a panel whose
// address logged on rightly before gets in at once.
TEST(NetworkSvrLogon, GuessesFromManyAddressesShareOneBudgetAKnownPanelDoesNotWait) {
  LogCapture log;
  LogonServer s;
  s.svr.set_max_connections(300);
  // The guessers stay connected until the test ends: on a machine slow
  // enough to take seconds over a hundred accepts, the no-logon timeout
  // would otherwise close the first before the last is in.
  s.svr.set_logon_timeout_ms(60000);
  const std::vector<char> right = LogonServer::logon("right");
  {
    Fd panel(tcp_connect(s.port));
    ASSERT_TRUE(send_bytes(panel.fd, right.data(), right.size()));
    ASSERT_EQ(NextId(panel.fd), 109);
  }
  constexpr int kAddresses = 100;
  std::vector<char> guesses;
  for (int i = 0; i < CNetwork_Svr_Guard::kFreeLogonFailures; ++i) {
    const std::vector<char> m = LogonServer::logon("guess");
    guesses.insert(guesses.end(), m.begin(), m.end());
  }
  std::vector<std::unique_ptr<Fd>> guessers;
  std::vector<pollfd> waiting;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAddresses; ++i) {
    const std::string source = "127.4.0." + std::to_string(i + 1);
    guessers.push_back(std::make_unique<Fd>(tcp_connect_from(s.port, source.c_str())));
    ASSERT_GE(guessers.back()->fd, 0);
    ASSERT_TRUE(send_bytes(guessers.back()->fd, guesses.data(), guesses.size()));
    waiting.push_back(pollfd{guessers.back()->fd, POLLIN, 0});
  }
  int answered = 0;
  bool panel_in = false;
  const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  while (!panel_in || elapsed() < std::chrono::milliseconds(1500)) {
    if (!panel_in && elapsed() > std::chrono::milliseconds(500)) {
      // Once the server holds the guessers' connections (a thread sanitizer
      // build on a busy machine takes seconds to accept a hundred; the
      // panel's connection would queue behind them), the panel's logon does
      // not wait for the budget they use up.
      ASSERT_TRUE(
          wait_until([&] { return s.svr.connection_count() >= static_cast<size_t>(kAddresses); },
                     6 * kWaitMs));
      Fd panel(tcp_connect(s.port));
      ASSERT_TRUE(send_bytes(panel.fd, right.data(), right.size()));
      EXPECT_EQ(NextId(panel.fd, 2000), 109) << "the known panel waited";
      panel_in = true;
    }
    if (poll(waiting.data(), waiting.size(), 20) <= 0) continue;
    for (pollfd& p : waiting) {
      if (!(p.revents & POLLIN)) continue;
      if (NextId(p.fd, 100) == 110) ++answered;
    }
  }
  const double seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count() / 1000.0;
  // The first burst, then the shared rate.
  EXPECT_LE(answered, CNetwork_Svr_Guard::kSharedLogonsPerSecond * (1 + seconds) + 2);
  EXPECT_GE(answered, CNetwork_Svr_Guard::kSharedLogonsPerSecond);
  EXPECT_TRUE(panel_in);
}

// Many addresses guess over and over with more connections than the table
// holds: a panel from an address that has made no wrong logon gets a place
// at its first try and logs on within two seconds.
TEST(NetworkSvrLogon, ANewPanelLogsOnWhileManyAddressesGuess) {
  LogCapture log;
  LogonServer s;
  s.svr.set_max_connections(16);
  constexpr int kThreads = 4;
  constexpr int kAddressesPerThread = 8;
  constexpr size_t kOpenPerThread = 8;
  std::vector<char> guesses;
  for (int i = 0; i < CNetwork_Svr_Guard::kFreeLogonFailures; ++i) {
    const std::vector<char> m = LogonServer::logon("guess");
    guesses.insert(guesses.end(), m.begin(), m.end());
  }
  std::atomic<bool> stop{false};
  std::mutex answered_lock;
  std::set<std::string> answered;  // addresses whose guess was answered
  std::vector<std::thread> attack;
  for (int t = 0; t < kThreads; ++t) {
    // Holds its connections until the server ends them, opening a new one
    // from the next address whenever it holds fewer.
    attack.emplace_back([&, t] {
      std::vector<std::pair<std::unique_ptr<Fd>, std::string>> open;
      for (int round = 0; !stop.load(); ++round) {
        if (open.size() < kOpenPerThread) {
          const std::string source =
              "127.6." + std::to_string(t) + "." + std::to_string(round % kAddressesPerThread + 1);
          auto fd = std::make_unique<Fd>(tcp_connect_from(s.port, source.c_str()));
          if (fd->fd >= 0 && send_bytes(fd->fd, guesses.data(), guesses.size()))
            open.emplace_back(std::move(fd), source);
        }
        std::vector<pollfd> fds;
        for (auto& o : open) fds.push_back(pollfd{o.first->fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), open.size() < kOpenPerThread ? 0 : 20) <= 0) continue;
        for (size_t i = fds.size(); i-- > 0;) {
          if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
          if (NextId(open[i].first->fd, 100) == 110) {
            std::lock_guard<std::mutex> g(answered_lock);
            answered.insert(open[i].second);
          } else {
            open.erase(open.begin() + static_cast<long>(i));  // ended by the server
          }
        }
      }
    });
  }
  // Every attacking address has guessed wrong. Whether the table is full
  // then depends on how many of their connections the guard still lets in
  // (none, once they have used up the guessers' share): the panel comes
  // while they go on trying.
  const bool under_attack = wait_until(
      [&] {
        std::lock_guard<std::mutex> g(answered_lock);
        return answered.size() == kThreads * kAddressesPerThread;
      },
      4 * kWaitMs);
  Fd panel(tcp_connect_from(s.port, "127.7.0.1"));
  const auto start = std::chrono::steady_clock::now();
  const std::vector<char> right = LogonServer::logon("right");
  const bool sent = send_bytes(panel.fd, right.data(), right.size());
  // A sanitizer build on a busy machine needs more time for each step.
  const int limit_ms = test_support::kSanitizerBuild ? 6000 : 2000;
  const int answer = NextId(panel.fd, limit_ms);
  const auto took = std::chrono::steady_clock::now() - start;
  stop.store(true);
  for (std::thread& t : attack) t.join();
  ASSERT_TRUE(under_attack);
  ASSERT_TRUE(sent);
  EXPECT_EQ(answer, 109) << "the new panel was dropped or not answered";
  EXPECT_LT(took, std::chrono::milliseconds(limit_ms));
}

// A panel with the right password from source (nullptr: 127.0.0.1) logs on:
// true when its logon was answered 109 within limit_ms of its connect.
bool PanelLogsOnWithin(int port, const char* source, int limit_ms) {
  const auto start = std::chrono::steady_clock::now();
  Fd panel(source != nullptr ? tcp_connect_from(port, source) : tcp_connect(port));
  const std::vector<char> right = LogonServer::logon("right");
  if (panel.fd < 0 || !send_bytes(panel.fd, right.data(), right.size())) return false;
  if (NextId(panel.fd, limit_ms) != 109) return false;
  return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limit_ms);
}

// Loads of many addresses on a server with the daemon's table of 64 places,
// each less than the one seen in the field but of the same kind: while it
// runs, a panel with the right password logs on within two seconds, from
// 127.0.0.1 (which logged on before) and from fresh addresses, in nine of
// ten tries each.
TEST(NetworkSvrLogon, NewPanelsGetInWhileManyAddressesHoldChurnOrGuess) {
  // One thread of a load on s: runs until stop, from the addresses
  // 127.<net>.t.x.
  using Load = std::function<void(LogonServer & s, int net, int t, const std::atomic<bool>& stop)>;
  const std::vector<char> guess = LogonServer::logon("guess");
  std::atomic<int> opened{0};
  // Opens a connection from net.t.host that sends bytes first; null when
  // the connect failed.
  const auto open = [&opened](int port, int net, int t, int host, const std::vector<char>& bytes) {
    ++opened;
    const std::string source =
        "127." + std::to_string(net) + "." + std::to_string(t) + "." + std::to_string(host);
    auto fd = std::make_unique<Fd>(tcp_connect_from(port, source.c_str()));
    if (fd->fd < 0 || (!bytes.empty() && !send_bytes(fd->fd, bytes.data(), bytes.size())))
      fd.reset();
    return fd;
  };
  // Polls the connections for 10 ms; drops those the server ended (their
  // answers are read past).
  const auto drop_ended = [](std::vector<std::unique_ptr<Fd>>& fds) {
    std::vector<pollfd> p;
    for (auto& f : fds) p.push_back(pollfd{f->fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 10) <= 0) return;
    for (size_t i = p.size(); i-- > 0;) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      if (NextId(fds[i]->fd, 100) < 0) fds.erase(fds.begin() + static_cast<long>(i));
    }
  };
  constexpr int kThreads = 4;
  const struct {
    const char* what;
    // Connections opened by when the load runs as it goes on: each address
    // connected, and again and again where the load churns.
    int running;
    // Whether the load keeps every place of the table taken. A churning
    // load's own connections are dropped first, by the server to make room
    // and by the load itself, so it presses by its connections without
    // keeping the table full.
    bool fills;
    Load load;
  } loads[] = {
      // 72 addresses hold one idle connection each, opening it again when
      // it is closed.
      {"idle holders", 72, true,
       [&](LogonServer& s, int net, int t, const std::atomic<bool>& stop) {
         constexpr int kAddresses = 18;
         std::vector<std::unique_ptr<Fd>> held(kAddresses);
         while (!stop.load()) {
           for (int a = 0; a < kAddresses; ++a) {
             if (held[a]) {
               pollfd p{held[a]->fd, POLLIN, 0};
               char byte;
               if (poll(&p, 1, 0) <= 0 || recv(held[a]->fd, &byte, 1, MSG_DONTWAIT) > 0) continue;
             }
             held[a] = open(s.port, net, t, a + 1, {});
           }
           std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }
       }},
      // 200 addresses each open idle connections over and over, two at a
      // time, closing the oldest: some 800 a second, living half a second
      // each, six times what the table holds (in a sanitizer build, whose
      // acceptor starts threads many times slower, 80 a second living five
      // seconds). Unpaced, the load would measure how fast a busy machine
      // lets a client spin against the server's acceptor rather than whom
      // the server admits. Nor does it run ahead of the acceptor by more
      // than a few connects: on a starved machine the kernel's queue of
      // connects not yet taken would grow without end, and a panel would
      // wait behind thousands of them before the server ever saw it.
      {"churners", test_support::kSanitizerBuild ? 200 : 800, false,
       [&](LogonServer& s, int net, int t, const std::atomic<bool>& stop) {
         constexpr int kAddresses = 50;
         constexpr size_t kOpen = 2 * kAddresses;
         constexpr int kAheadOfAcceptor = 8;
         std::deque<std::unique_ptr<Fd>> ring;
         for (int n = 0; !stop.load(); ++n) {
           if (auto fd = open(s.port, net, t, n % kAddresses + 1, {}))
             ring.push_back(std::move(fd));
           if (ring.size() > kOpen) ring.pop_front();
           std::this_thread::sleep_for(
               std::chrono::milliseconds(test_support::kSanitizerBuild ? 50 : 5));
           // A connect that failed is never taken in: the wait is bounded.
           wait_until(
               [&] {
                 return stop.load() || opened.load() - s.connected.load() <= kAheadOfAcceptor;
               },
               1000);
         }
       }},
      // 200 addresses guess with more connections than the table holds,
      // each opening the next when the server ended one.
      {"guessers", 800, true,
       [&](LogonServer& s, int net, int t, const std::atomic<bool>& stop) {
         constexpr int kAddresses = 50;
         constexpr size_t kOpen = 24;
         std::vector<std::unique_ptr<Fd>> fds;
         for (int n = 0; !stop.load(); ++n) {
           if (fds.size() < kOpen) {
             if (auto fd = open(s.port, net, t, n % kAddresses + 1, guess))
               fds.push_back(std::move(fd));
             continue;
           }
           drop_ended(fds);
         }
       }},
  };
  // A sanitizer build on a busy machine needs more time for each step.
  const int limit_ms = test_support::kSanitizerBuild ? 6000 : 2000;
  int net = 30;
  for (const auto& l : loads) {
    SCOPED_TRACE(l.what);
    LogCapture log;
    LogonServer s;
    ASSERT_TRUE(PanelLogsOnWithin(s.port, nullptr, limit_ms));
    const int load_net = net++;
    const int panel_net = net++;
    std::atomic<bool> stop{false};
    opened.store(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] { l.load(s, load_net, t, stop); });
    // A sanitizer build accepts too slowly for a load to keep every place
    // taken: there it only presses, as it can.
    const bool fills = l.fills && !test_support::kSanitizerBuild;
    const bool pressing = wait_until(
        [&] {
          return opened.load() >= l.running &&
                 (!fills || s.svr.connection_count() >=
                                static_cast<size_t>(CNetwork_Svr::kDefaultMaxConnections));
        },
        4 * kWaitMs);
    int local_in = 0;
    int fresh_in = 0;
    for (int i = 0; i < 10; ++i) {
      local_in += PanelLogsOnWithin(s.port, nullptr, limit_ms);
      const std::string fresh = "127." + std::to_string(panel_net) + ".0." + std::to_string(i + 1);
      fresh_in += PanelLogsOnWithin(s.port, fresh.c_str(), limit_ms);
    }
    stop.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(pressing) << "the load did not run" << (fills ? " or fill the table" : "");
    EXPECT_GE(local_in, 9);
    EXPECT_GE(fresh_in, 9);
  }
}

// Logons an attack keeps waiting for the shared budget sleep until their
// turn: the program freeing room (each turn of the daemon while anything
// waits) does not wake every one of them.
TEST(NetworkSvrLogon, WaitingLogonsAreNotWokenByFreedRoom) {
  LogCapture log;
  LogonServer s;
  s.svr.set_max_connections(300);
  constexpr int kGuessers = 80;
  const std::vector<char> guess = LogonServer::logon("guess");
  std::vector<std::unique_ptr<Fd>> guessers;
  for (int i = 0; i < kGuessers; ++i) {
    const std::string source = "127.5.0." + std::to_string(i + 1);
    guessers.push_back(std::make_unique<Fd>(tcp_connect_from(s.port, source.c_str())));
    ASSERT_GE(guessers.back()->fd, 0);
    ASSERT_TRUE(send_bytes(guessers.back()->fd, guess.data(), guess.size()));
  }
  // The first burst is answered; most of the others wait.
  std::set<int> answered;
  ASSERT_TRUE(wait_until(
      [&] {
        for (int i = 0; i < kGuessers; ++i) {
          const int fd = guessers[i]->fd;
          if (answered.count(i) || quiet_for(fd, 0)) continue;
          if (NextId(fd) == 110) answered.insert(i);
        }
        return answered.size() >= static_cast<size_t>(CNetwork_Svr_Guard::kSharedLogonsPerSecond);
      },
      kWaitMs));
  constexpr int kFrees = 400;
  // Blocking waits of every thread: each wake of a sleeping thread is one.
  const auto switches = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
  };
  const long before = switches();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrees; ++i) {
    s.svr.room_freed();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const long woken = switches() - before;
  const long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count() +
      1;
  // This thread's own sleeps and, at each turn of the budget, the waiting
  // logons; never every waiting logon for each freed room (tens of
  // thousands here).
  EXPECT_LT(woken, 2 * kFrees + seconds * CNetwork_Svr_Guard::kSharedLogonsPerSecond * kGuessers)
      << "blocking waits while room was freed " << kFrees << " times";
}

// A connection that has not logged on and does not read its answers is not
// read further once a few wait for it: the server's queue for it stays that
// small (here it is dropped beyond), and nothing it sent is lost.
TEST(NetworkSvrLogon, ConnectionNotLoggedOnIsNotReadPastAFewUnreadAnswers) {
  LogCapture log;
  LogonServer s;
  // Limits far beyond the run: a sanitizer build on a busy machine takes
  // more than a minute over the stream.
  s.svr.set_send_limits(600000, CNetwork_Svr::kMaxAnswersBeforeLogon * MSG_HEADER_SIZE);
  s.svr.set_logon_timeout_ms(600000);
  Fd stranger(tcp_connect_from(s.port, "127.0.0.2", 4096));
  ASSERT_GE(stranger.fd, 0);
  // More than the socket buffers of both ends take in.
  constexpr int kCount = 600000;
  std::vector<char> stream;
  for (int i = 0; i < kCount; ++i) {
    const std::vector<char> m = link_io::build_message(MSG_KEEP_ALIVE, 0, nullptr);
    stream.insert(stream.end(), m.begin(), m.end());
  }
  std::atomic<bool> sent{false};
  std::thread sender([&] { sent = send_bytes(stranger.fd, stream.data(), stream.size()); });
  // Unread until the server has read them all or reads no more.
  int last = -1;
  auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until(
      [&] {
        const int n = s.keep_alives.load();
        const auto now = std::chrono::steady_clock::now();
        if (n != last) {
          last = n;
          since = now;
        }
        return n == kCount || now - since >= std::chrono::milliseconds(500);
      },
      6 * kWaitMs));
  EXPECT_EQ(LogCapture::count("removing socket"), 0);
  EXPECT_EQ(s.svr.connection_count(), 1u);

  // Read now, every one is answered.
  int answers = 0;
  std::vector<uint8_t> buf(MSG_HEADER_SIZE * 4096);
  while (answers < kCount) {
    const size_t want = std::min<size_t>(buf.size(), (kCount - answers) * MSG_HEADER_SIZE);
    if (!recv_bytes(stranger.fd, buf.data(), want)) break;
    for (size_t at = 0; at < want; at += MSG_HEADER_SIZE)
      answers += _msg_header::from_bytes(buf.data() + at).id == MSG_KEEP_ALIVE;
  }
  sender.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(answers, kCount);
  EXPECT_EQ(s.keep_alives.load(), kCount);
}

// Out of memory on a connection's thread ends that connection, not the
// program.
TEST(NetworkSvrLogon, OutOfMemoryEndsOnlyItsConnection) {
  LogCapture log;
  LogonServer s;
  Fd a(tcp_connect(s.port)), b(tcp_connect(s.port));
  const std::vector<char> right = LogonServer::logon("right");
  for (Fd* fd : {&a, &b}) {
    ASSERT_TRUE(send_bytes(fd->fd, right.data(), right.size()));
    ASSERT_EQ(NextId(fd->fd), 109);
  }
  ASSERT_TRUE(send_msg_raw(a.fd, LogonServer::kOutOfMemory, {1, 2, 3}));
  EXPECT_TRUE(wait_closed(a.fd));
  EXPECT_TRUE(LogCapture::wait_for("from 127.0.0.1 closed: out of memory\n"));
  ASSERT_TRUE(send_msg_raw(b.fd, MSG_KEEP_ALIVE, {}));
  EXPECT_EQ(NextId(b.fd), MSG_KEEP_ALIVE);
  EXPECT_EQ(s.svr.connection_count(), 1u);
}

TEST(NetworkSvrBind, BusyPortIsReportedAndStopEndsTheRetries) {
  LogCapture log;
  Fd busy(tcp_listen(0));
  ASSERT_GE(busy.fd, 0);
  const int port = bound_port(busy.fd);
  CNetwork_Svr svr;
  ASSERT_EQ(svr.start(port, "127.0.0.1"), 1);
  EXPECT_TRUE(
      LogCapture::wait_for("CNetwork_Svr::error bind to port: " + std::to_string(port) + "\n"));
  EXPECT_FALSE(svr.is_listening());
  const auto t0 = std::chrono::steady_clock::now();
  svr.stop();
  // Below the 2 s pause between bind retries that stop cuts short.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1900));
}

// Voluntary context switches of the given threads of this process.
long SwitchesOf(const std::set<std::string>& tids) {
  long sum = 0;
  for (const std::string& tid : tids) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::atol(line.c_str() + 24);
  }
  return sum;
}

std::set<std::string> ThreadIds() {
  std::set<std::string> tids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') tids.insert(e->d_name);
    closedir(dir);
  }
  return tids;
}

TEST(NetworkSvrIdle, AnIdleServerWithALoggedOnPanelSleeps) {
  // A runtime may start a thread of its own with the first thread of the
  // program (ThreadSanitizer's, which wakes ten times a second): one thread
  // started and ended first, so that only the server's threads are new.
  std::thread([] {}).join();
  const std::set<std::string> before = ThreadIds();
  CNetwork_Svr svr;
  std::atomic<int> conn{0};
  NetworkSvrHandlers h;
  h.network_svr_connected = [&](int id) { conn.store(id); };
  svr.set_handlers(h);
  ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(wait_until([&] { return svr.is_listening(); }));
  Fd panel(tcp_connect(svr.listen_port(), 0));
  ASSERT_TRUE(wait_until([&] { return conn.load() != 0; }));
  svr.set_logged_on(conn.load(), true);
  // The acceptor, the writer and the panel's reader.
  std::set<std::string> server;
  ASSERT_TRUE(wait_until([&] {
    server.clear();
    for (const std::string& tid : ThreadIds())
      if (!before.count(tid)) server.insert(tid);
    return server.size() >= 3;
  }));
  const long start = SwitchesOf(server);
  // A window of one second, not a wait for anything: nothing is due, so no
  // thread of the server may wake (the old polls woke 15 times).
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(SwitchesOf(server) - start, 3);
  svr.stop();
}

}  // namespace
