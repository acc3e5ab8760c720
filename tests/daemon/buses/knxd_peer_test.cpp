// The tunnelling client against a real KNXnet/IP tunnelling server (knxd
// with a dummy bus), with knxtool writing and listening on the server's
// local socket. knxd and every socket of the test live in a private network
// namespace that holds only the loopback interface, so the server cannot
// reach or announce itself on any other network.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "buses/eibd.h"
#include "buses/knxnetip.h"
#include "clock.h"
#include "daemon_flags.h"
#include "daemon/buses/bus_test_util.h"
#include "test_support/knxd.h"
#include "test_support/log_bound.h"
#include "test_support/private_network.h"

using bustest::LogCapture;
using bustest::wait_until;
using test_support::Child;
using test_support::enter_private_network;
using test_support::executable;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether a UDP socket of this network is bound to port (the server
// listens).
bool udp_port_bound(int port) {
  char local[16];
  snprintf(local, sizeof(local), ":%04X ", port);
  std::ifstream in("/proc/thread-self/net/udp");
  std::string line;
  while (std::getline(in, line)) {
    // "  sl  local_address rem_address ...": the local address comes first.
    std::istringstream fields(line);
    std::string sl, address;
    fields >> sl >> address;
    if ((address + " ").find(local) != std::string::npos) return true;
  }
  return false;
}

// A gate on the way between the tunnel and the server, on a port of its
// own: while it is closed, what the tunnel sends is dropped, as if no
// server listened; while it is open, datagrams pass both ways. Like a NAT
// router it hides the tunnel's own endpoint: the host address blocks of
// the tunnel's requests become 0.0.0.0:0, so the server answers the gate,
// and the server's frames reach the tunnel from the gate's port.
class UdpGate {
 public:
  explicit UdpGate(int server_port) : m_server(nettest::loopback(server_port)) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    m_port = nettest::free_udp_port();
    sockaddr_in a = nettest::loopback(m_port);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    m_thread = std::thread([this] { run(); });
  }
  ~UdpGate() {
    m_stop.store(true);
    m_thread.join();
    ::close(m_fd);
  }
  int port() const { return m_port; }
  void set_open(bool open) { m_open.store(open); }
  // Drops the tunnel's next datagram of a KNXnet/IP service type, as a lossy
  // network would.
  void drop_next_from_client(uint16_t service) { m_drop_service.store(service); }
  bool dropped() const { return m_drop_service.load() == 0; }
  // A datagram the gate passed on: when, which way, its service type and
  // the two bytes after the header (channel and status of an answer).
  struct Passed {
    std::chrono::steady_clock::time_point at;
    bool from_server;
    uint16_t service;
    uint8_t channel, status;
  };
  std::vector<Passed> passed() {
    std::lock_guard<std::mutex> g(m_passed_lock);
    return m_passed;
  }

 private:
  void run() {
    uint8_t d[1024];
    sockaddr_in client{};
    while (!m_stop.load()) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      const ssize_t n = ::recvfrom(m_fd, d, sizeof(d), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0 || !m_open.load()) continue;
      const bool from_server = from.sin_port == m_server.sin_port;
      if (!from_server) client = from;
      const uint16_t service = n >= 4 ? static_cast<uint16_t>((d[2] << 8) | d[3]) : 0;
      if (!from_server && service != 0 && m_drop_service.load() == service) {
        m_drop_service.store(0);
        continue;
      }
      if (!from_server) hide_client_endpoints(d, static_cast<size_t>(n), service);
      {
        std::lock_guard<std::mutex> g(m_passed_lock);
        m_passed.push_back({std::chrono::steady_clock::now(), from_server, service,
                            n >= 8 ? d[6] : uint8_t{0}, n >= 8 ? d[7] : uint8_t{0}});
      }
      const sockaddr_in& to = from_server ? client : m_server;
      ::sendto(m_fd, d, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof(to));
    }
  }

  // Zeroes address and port of the host address blocks of the tunnel's
  // CONNECT_REQUEST (control and data endpoint) and CONNECTIONSTATE and
  // DISCONNECT_REQUEST (control endpoint).
  static void hide_client_endpoints(uint8_t* d, size_t n, uint16_t service) {
    std::vector<size_t> blocks;
    if (service == KNX_CONNECT_REQUEST) blocks = {6, 14};
    if (service == KNX_CONNECTIONSTATE_REQUEST || service == KNX_DISCONNECT_REQUEST) blocks = {8};
    for (size_t at : blocks) {
      if (at + sizeof(_knx_hpai) <= n) memset(d + at + 2, 0, sizeof(_knx_hpai) - 2);
    }
  }

  const sockaddr_in m_server;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_open{true};
  std::atomic<uint16_t> m_drop_service{0};
  std::atomic<bool> m_stop{false};
  std::mutex m_passed_lock;
  std::vector<Passed> m_passed;
  std::thread m_thread;
};

// A tunnel that keeps the telegrams it routes.
struct RecordingTunnel {
  RecordingTunnel() {
    tunnel.set_handlers(
        [this](const _eib_telegram& t, const KnxFrameInfo&) {
          std::lock_guard<std::mutex> g(mutex);
          received.push_back(t);
        },
        [](uint8_t) {});
  }
  std::mutex mutex;
  std::vector<_eib_telegram> received;
  CKnxNetIp_Network tunnel;  // last: its reader ends before the list goes
};

}  // namespace

// knxd with a tunnel server on a UDP port of the test and a local socket
// for knxtool, in the test's private network.
class KnxdPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!executable(knxd) || !executable(knxtool)) {
      GTEST_SKIP() << "knxd/knxtool not installed (apt-get install knxd knxd-tools)";
    }
    std::string why;
    if (!enter_private_network(why)) {
      GTEST_SKIP() << "needs a private network namespace for knxd: " << why;
    }
    char dir_template[] = "/tmp/quarzel_knxd_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir = dir_template;
    sock = dir + "/knx.sock";
    port = nettest::free_udp_port();
    ASSERT_NO_FATAL_FAILURE(start_server());
  }
  // knxd on the test's port and socket; server_timeout_s above 0 makes it
  // drop a tunnel that sent no heartbeat for that many seconds (its own
  // default is the standard's 120).
  void start_server() {
    {
      std::ofstream ini(dir + "/knxd.ini");
      ini << test_support::KnxdIni(port, sock, server_timeout_s);
    }
    ASSERT_TRUE(server.start({knxd, dir + "/knxd.ini"}, dir + "/knxd.log"));
    struct stat st;
    ASSERT_TRUE(wait_until([&] { return stat(sock.c_str(), &st) == 0; }))
        << read_file(dir + "/knxd.log");
    ASSERT_TRUE(server.running()) << read_file(dir + "/knxd.log");
  }
  void TearDown() override {
    SetClock(nullptr);
    server.stop();
    if (dir.empty()) return;
    for (const char* name : {"/knxd.ini", "/knxd.log", "/listen.log", "/write.log"}) {
      std::remove((dir + name).c_str());
    }
    rmdir(dir.c_str());
  }
  // Connects a tunnel to the server at port (the server's or a gate's) by
  // stepping its state machine, one step per heartbeat call. knxd may open
  // its UDP server a little after its local socket: an unanswered connect
  // request is given up and sent again, as the heartbeat does, for up to
  // 30 s.
  void connect_tunnel(CKnxNetIp_Network& tunnel, int to_port) {
    tunnel.configure("0.0.0.0", "127.0.0.1", to_port);
    bool answered = false;
    for (int attempt = 0; attempt < 10 && !answered; ++attempt) {
      tunnel.check_connection();  // sends the connect request
      answered = wait_until([&] { return tunnel.connect_channel() != 0; }, 3000);
      if (!answered) tunnel.check_connection();  // gives it up
    }
    ASSERT_TRUE(answered) << read_file(dir + "/knxd.log");
    tunnel.check_connection();
    ASSERT_TRUE(tunnel.connected());
    tunnel.check_connection();
    ASSERT_TRUE(wait_until([&] { return tunnel.state_channel() != 0; }, 10000));
    tunnel.check_connection();
    ASSERT_EQ(tunnel.connection_state(), 4);
  }
  // knxtool's group monitor on the server's local socket.
  bool listen(Child& listener) {
    return listener.start({knxtool, "groupsocketlisten", "local:" + sock}, dir + "/listen.log");
  }
  std::string monitor() { return read_file(dir + "/listen.log"); }
  // The EIB part's settings: one KNXnet/IP tunnel to the server, no gap.
  void tunnel_settings(CConfig& config) const {
    _eibd_config& c = config.m_eibd_config;
    c.UseEibd = 1;
    c.UartMode = 2;
    c.TpUartSleeptime = 0;
    CopyText(c.IPAddrLocal, sizeof(c.IPAddrLocal), "127.0.0.1");
    CopyText(c.KnxNetIp_Remote_Ip[0], EIBD_IP_SIZE, "127.0.0.1");
    c.KnxNetIp_Port[0] = port;
    c.KnxNetIp_Use_It[0] = 1;
  }

  // The EIB part with the tunnel settings (to tunnel_port, 0: the
  // server's), routing nothing.
  PartPtr<CQuarzel_EIBD> quiet_part(CConfig& config, int tunnel_port = 0) {
    g_reinit.store(false);
    tunnel_settings(config);
    if (tunnel_port != 0) config.m_eibd_config.KnxNetIp_Port[0] = tunnel_port;
    PartOutlets quiet;
    quiet.send_netvar = [](const _eib_telegram&, int) {};
    return MakePart<CQuarzel_EIBD>(config, quiet);
  }
  // Starts the part with one tunnel, waits until it is connected
  // and the group monitor hears the part's probes to 3/4/200.
  void start_part(CQuarzel_EIBD& part, Child& listener) {
    ASSERT_EQ(part.Init_EIB_Communication(), 1);
    ASSERT_TRUE(wait_until([&] { return part.tunnel(0).connected(); }, 30000))
        << read_file(dir + "/knxd.log");
    ASSERT_TRUE(listen(listener));
    bool heard = false;
    for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
      part.OnNetvar(group_write(200));
      heard = wait_until([&] { return monitor().find("3/4/200") != std::string::npos; }, 500);
    }
    ASSERT_TRUE(heard) << monitor();
  }
  static _eib_telegram group_write(uint8_t sub) {
    _eib_telegram t(CMD_WRITE);
    t.set_src_addr(1, 1, 10);
    t.set_dest_addr(3, 4, sub);
    t.len = 1;
    t.data[0] = 1;
    return t;
  }
  bool heard(uint8_t sub) {
    return monitor().find("3/4/" + std::to_string(sub) + ":") != std::string::npos;
  }

  const char* knxd = test_support::kKnxdPath;
  const char* knxtool = test_support::kKnxtoolPath;
  std::string dir;
  std::string sock;
  int port = 0;
  int server_timeout_s = 0;
  Child server;
};

// knxd dropping a tunnel that sent no heartbeat for 2 s.
class KnxdPeerShortTimeout : public KnxdPeer {
 protected:
  void SetUp() override {
    server_timeout_s = kServerTimeoutS;
    KnxdPeer::SetUp();
  }
  static constexpr int kServerTimeoutS = 2;
};

TEST_F(KnxdPeer, TunnelToRealServerSendsAndReceivesGroupTelegrams) {
  RecordingTunnel recording;
  CKnxNetIp_Network& tunnel = recording.tunnel;
  std::mutex& mutex = recording.mutex;
  std::vector<_eib_telegram>& received = recording.received;
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(tunnel, port));

  // Client to bus: knxtool listens on the server's group sockets.
  Child listener;
  ASSERT_TRUE(listen(listener));
  _eib_telegram t(CMD_WRITE);
  t.set_src_addr(1, 1, 10);
  t.set_dest_addr(1, 2, 3);
  t.len = 3;
  t.data[0] = 0x0C;
  t.data[1] = 0x1A;
  // The listener subscribes some time after it starts: send until it hears
  // the telegram (a loaded machine may need a few tries).
  bool heard = false;
  for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
    EXPECT_TRUE(tunnel.send(t));
    heard = wait_until([&] { return monitor().find("1/2/3") != std::string::npos; }, 500);
  }
  EXPECT_TRUE(heard) << monitor();
  EXPECT_NE(monitor().find("0C 1A"), std::string::npos) << monitor();
  listener.stop();
  // The server confirms each of our telegrams; the confirmation is not
  // taken for a telegram from the bus.
  EXPECT_TRUE(wait_until([&] { return tunnel.confirmations() >= 1; }));
  EXPECT_EQ(tunnel.failed_confirmations(), 0u);
  {
    std::lock_guard<std::mutex> g(mutex);
    for (const _eib_telegram& r : received) EXPECT_NE(r.dest[0], 1) << "own telegram routed back";
  }

  // Bus to client: a write from knxtool arrives as a routed telegram.
  Child writer;
  ASSERT_TRUE(writer.start({knxtool, "groupwrite", "local:" + sock, "2/3/4", "0c", "1a"},
                           dir + "/write.log"));
  auto has_2_3_4 = [&] {
    std::lock_guard<std::mutex> g(mutex);
    for (const _eib_telegram& r : received) {
      if (r.dest[0] == 2 && r.dest[1] == 3 && r.dest[2] == 4) return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until(has_2_3_4, 10000));
  {
    std::lock_guard<std::mutex> g(mutex);
    for (const _eib_telegram& r : received) {
      if (r.dest[0] != 2) continue;
      EXPECT_EQ(r.cmd, CMD_WRITE);
      EXPECT_EQ(r.len, 3);
      EXPECT_EQ(r.data[0], 0x0C);
      EXPECT_EQ(r.data[1], 0x1A);
    }
  }
  writer.stop();

  EXPECT_EQ(tunnel.connection_state(), 4);
  EXPECT_TRUE(tunnel.connected());
  tunnel.socket_close();
}

TEST_F(KnxdPeer, EibPartSendsABurstThroughTheTunnelWholeAndInOrder) {
  // Seconds pass on the clock seam; every second one drives the tunnel.
  CManualClock clock(1700000000000);
  SetClock(&clock);
  CConfig config;
  PartPtr<CQuarzel_EIBD> part = quiet_part(config);
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  ASSERT_TRUE(bustest::tick_seconds_until(
      clock, [&] { return part->tunnel(0).connection_state() == 4; }, 30000))
      << read_file(dir + "/knxd.log");

  // Once the monitor hears a probe, a burst of 60 goes out back to back,
  // each acknowledged by the server before the next.
  Child listener;
  ASSERT_TRUE(listen(listener));
  bool heard = false;
  for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
    part->OnNetvar(group_write(200));
    heard = wait_until([&] { return monitor().find("3/4/200") != std::string::npos; }, 500);
  }
  ASSERT_TRUE(heard) << monitor();
  const int kBurst = 60;
  for (int sub = 1; sub <= kBurst; ++sub) part->OnNetvar(group_write(static_cast<uint8_t>(sub)));
  const std::string last = "3/4/" + std::to_string(kBurst) + ":";
  ASSERT_TRUE(wait_until([&] { return monitor().find(last) != std::string::npos; })) << monitor();
  const std::string seen = monitor();
  size_t at = 0;
  for (int sub = 1; sub <= kBurst; ++sub) {
    const size_t next = seen.find("3/4/" + std::to_string(sub) + ":", at);
    ASSERT_NE(next, std::string::npos) << sub << " missing or out of order:\n" << seen;
    at = next;
  }
  EXPECT_EQ(part->tunnel(0).connection_state(), 4);
  listener.stop();
}

// Each write is routed once: the server's confirmation of a telegram the
// part sent is not routed again; every write, a panel's or another's, comes
// back to the panels once, in the order the server carried them.
TEST_F(KnxdPeer, EibPartRoutesNoWriteTwiceAndGivesEveryWriteBackToThePanelsOnce) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  g_reinit.store(false);
  CConfig config;
  tunnel_settings(config);
  std::mutex mutex;
  std::vector<_eib_telegram> routed, echoed;
  PartOutlets out;
  out.send_netvar = [&](const _eib_telegram& t, int) {
    std::lock_guard<std::mutex> g(mutex);
    routed.push_back(t);
  };
  out.echo_to_panels = [&](const _eib_telegram& t) {
    std::lock_guard<std::mutex> g(mutex);
    echoed.push_back(t);
  };
  PartPtr<CQuarzel_EIBD> part = MakePart<CQuarzel_EIBD>(config, out);
  ASSERT_EQ(part->Init_EIB_Communication(), 1);
  ASSERT_TRUE(bustest::tick_seconds_until(
      clock, [&] { return part->tunnel(0).connection_state() == 4; }, 30000))
      << read_file(dir + "/knxd.log");
  Child listener;
  ASSERT_TRUE(listen(listener));
  auto write = [](uint8_t sub, uint8_t from) {
    _eib_telegram t(CMD_WRITE);
    t.set_src_addr(1, 1, 10);
    t.set_dest_addr(3, 5, sub);
    t.len = 1;
    t.data[0] = 1;
    t.from = from;
    return t;
  };
  // The monitor subscribes some time after it starts: probe until it hears.
  bool heard = false;
  for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
    part->OnNetvar(write(200, FROM_DAEMON));
    heard = wait_until([&] { return monitor().find("3/5/200") != std::string::npos; }, 500);
  }
  ASSERT_TRUE(heard) << monitor();
  const uint32_t confirmed_before = part->tunnel(0).confirmations();
  constexpr int kPanelWrites = 20;
  for (int sub = 1; sub <= kPanelWrites; ++sub)
    part->OnNetvar(write(static_cast<uint8_t>(sub), FROM_QZL));
  part->OnNetvar(write(100, FROM_LOGIC_GUI));
  ASSERT_TRUE(wait_until([&] { return monitor().find("3/5/100:") != std::string::npos; }))
      << monitor();
  ASSERT_TRUE(wait_until(
      [&] { return part->tunnel(0).confirmations() >= confirmed_before + kPanelWrites + 1; }));
  // The writes past the probes; a confirmation is counted before the part
  // hands it on.
  const auto writes = [&] {
    std::vector<int> subs;
    std::lock_guard<std::mutex> g(mutex);
    for (const _eib_telegram& t : echoed)
      if (t.dest[2] != 200) subs.push_back(t.dest[2]);
    return subs;
  };
  ASSERT_TRUE(wait_until([&] { return writes().size() >= kPanelWrites + 1u; }));
  std::vector<int> expected;
  for (int sub = 1; sub <= kPanelWrites; ++sub) expected.push_back(sub);
  expected.push_back(100);
  EXPECT_EQ(writes(), expected) << "once each, in order";
  std::lock_guard<std::mutex> g(mutex);
  EXPECT_TRUE(routed.empty()) << routed.size() << " own telegrams routed again";
  listener.stop();
}

// The tunnel's heartbeat keeps the connection to a server that drops
// tunnels without one: well past the server's timeout no disconnect, no
// new connection, and a write still reaches the bus. (The heartbeat is
// shortened as the server's timeout is: 0.5 s against 2 s, as 60 s against
// the standard's 120 s.)
TEST_F(KnxdPeerShortTimeout, EibPartKeepsTheTunnelPastTheServersTimeout) {
  LogCapture log;
  CConfig config;
  PartPtr<CQuarzel_EIBD> part = quiet_part(config);
  KnxTunnelTimings timings;
  timings.step_ms = 250;
  timings.heartbeat_ms = 500;
  timings.state_answer_ms = 500;
  part->set_tunnel_timings(timings);
  Child listener;
  ASSERT_NO_FATAL_FAILURE(start_part(*part, listener));

  const auto lost = [&] {
    return !part->tunnel(0).connected() || LogCapture::count("DisConnectRequest") > 0;
  };
  EXPECT_FALSE(wait_until(lost, 3500 * kServerTimeoutS)) << LogCapture::text();
  EXPECT_EQ(LogCapture::count("CKnxNetIp_Network::ConnectResponse"), 1) << LogCapture::text();
  part->OnNetvar(group_write(1));
  EXPECT_TRUE(wait_until([&] { return heard(1); })) << monitor();
  EXPECT_EQ(LogCapture::count("lost"), 0) << LogCapture::text();
  listener.stop();
}

// The server ends the tunnel (no heartbeat within its timeout): the part
// answers and connects again at once, not at its next regular step; a
// write made as the server ends the tunnel reaches the bus.
TEST_F(KnxdPeerShortTimeout, EibPartAnswersTheServersDisconnectAndConnectsAgainAtOnce) {
  LogCapture log;
  CConfig config;
  PartPtr<CQuarzel_EIBD> part = quiet_part(config);
  // Regular steps far apart: only the step the tunnel asks for can connect
  // again within the wait below.
  KnxTunnelTimings timings;
  timings.step_ms = 4000;
  part->set_tunnel_timings(timings);
  Child listener;
  ASSERT_NO_FATAL_FAILURE(start_part(*part, listener));

  const std::string disconnect = "CKnxNetIp_Network::DisConnectRequest, channel_id:";
  const std::string connected = "CKnxNetIp_Network::ConnectResponse, channel_id:";
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(LogCapture::wait_for(disconnect, round, 30000)) << LogCapture::text();
    const auto at = std::chrono::steady_clock::now();
    if (round == 2) part->OnNetvar(group_write(2));
    ASSERT_TRUE(LogCapture::wait_for(connected, round + 1)) << LogCapture::text();
    EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::milliseconds(2000)) << round;
  }
  EXPECT_EQ(LogCapture::count("connecting again"), LogCapture::count(disconnect));
  EXPECT_TRUE(wait_until([&] { return heard(2); })) << monitor() << LogCapture::text();
  EXPECT_EQ(LogCapture::count("lost"), 0) << LogCapture::text();
  listener.stop();
}

// knxd stops and starts again. The write in flight as it stops goes
// unacknowledged: it is repeated once and then lost with a line, and the
// connection is closed (sent again on the next connection, the bus might
// get it twice). 1,500 writes made while knxd is down wait, the newest
// 1,000 of them, and reach the bus in order once knxd is back; the 500
// oldest are dropped with one line and one count. A gate between the part
// and knxd keeps the part from knxd until the restarted knxd's group
// monitor listens, so the monitor cannot miss a write.
TEST_F(KnxdPeer, EibPartSendsTheNewestWritesMadeWhileTheServerWasDownOnceItIsBack) {
  // Each drop is written at once and every one is counted below.
  test_support::UnboundedLog unbounded;
  LogCapture log;
  UdpGate gate(port);
  CConfig config;
  PartPtr<CQuarzel_EIBD> part = quiet_part(config, gate.port());
  KnxTunnelTimings timings;
  timings.step_ms = 500;
  timings.connect_answer_ms = 1000;
  timings.reconnect_max_ms = 1000;
  timings.log_period_ms = 2000;
  // The bound is what is tried here: the writes wait for as long as knxd
  // takes to come back.
  timings.waiting_hold_ms = 600000;
  part->set_tunnel_timings(timings);
  // No daemon main loop here writes the part's due drop counts: each drop
  // is written at once.
  part->set_drop_report_ms(0);
  {
    Child listener;
    ASSERT_NO_FATAL_FAILURE(start_part(*part, listener));
    listener.stop();
  }

  server.stop();
  part->OnNetvar(group_write(3));
  ASSERT_TRUE(LogCapture::wait_for(
      "CKnxNetIp_Network::tunnel 1: telegram to 3/4/3 lost: not acknowledged\n"))
      << LogCapture::text();
  ASSERT_TRUE(wait_until([&] { return !part->tunnel(0).connected(); }));
  constexpr int kWrites = 1500;
  constexpr int kKept = static_cast<int>(CKnxNetIp_Network::kWaitingBound);
  auto numbered = [](int n) {
    _eib_telegram t = group_write(0);
    t.set_dest_addr(5, static_cast<uint8_t>(n / 256), static_cast<uint8_t>(n % 256));
    return t;
  };
  auto name = [](int n) {
    return "5/" + std::to_string(n / 256) + "/" + std::to_string(n % 256) + ":";
  };
  // In one burst: what the part's own queue cannot hold drops its oldest
  // one at a time, as the tunnel's waiting list does, so the newest 1,000
  // are kept whichever of the two holds them.
  for (int n = 0; n < kWrites; n++) part->OnNetvar(numbered(n));
  ASSERT_TRUE(wait_until([&] {
    return part->queue_size() == 0 && part->tunnel(0).waiting_count() == kKept;
  })) << part->queue_size()
      << " " << part->tunnel(0).waiting_count();

  gate.set_open(false);
  ASSERT_NO_FATAL_FAILURE(start_server());
  ASSERT_TRUE(wait_until([&] { return udp_port_bound(port); })) << read_file(dir + "/knxd.log");
  Child listener;
  ASSERT_TRUE(listen(listener));
  bool listening = false;
  for (int attempt = 0; attempt < 20 && !listening; ++attempt) {
    Child writer;
    ASSERT_TRUE(
        writer.start({knxtool, "groupwrite", "local:" + sock, "3/4/199", "1"}, dir + "/write.log"));
    listening = wait_until([&] { return heard(199); }, 500);
  }
  ASSERT_TRUE(listening) << monitor();

  // knxd listens for the part from now on.
  gate.set_open(true);
  ASSERT_TRUE(
      wait_until([&] { return monitor().find(name(kWrites - 1)) != std::string::npos; }, 60000))
      << LogCapture::text();
  const std::string seen = monitor();
  size_t at = 0;
  for (int n = kWrites - kKept; n < kWrites; n++) {
    const size_t next = seen.find(name(n), at);
    ASSERT_NE(next, std::string::npos) << n << " missing or out of order";
    at = next;
  }
  for (int n = 0; n < kWrites - kKept; n++) {
    ASSERT_EQ(seen.find(name(n)), std::string::npos) << n << " was to be dropped";
  }
  EXPECT_FALSE(heard(3)) << "the unacknowledged write is not sent again";
  EXPECT_EQ(part->tunnel(0).waiting_count(), 0u);
  // The log counts every dropped write exactly, once the periods have ended
  // without another drop: the part's lines and the tunnel's first line and
  // its count of the others.
  const auto reported = [] {
    const std::string text = LogCapture::text();
    unsigned long long sum = 0;
    const auto add = [&](const std::string& head, const char* format, bool whole) {
      for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        unsigned long long n = 0;
        if (!whole) {
          sum += 1;
        } else if (sscanf(text.c_str() + at, format, &n) == 1) {
          sum += n;
        }
      }
    };
    add("CQuarzel_EIBD - queue full, ", "CQuarzel_EIBD - queue full, %llu", true);
    add("lost: too many waiting for the connection\n", nullptr, false);
    add("CKnxNetIp_Network::tunnel 1: telegrams lost: too many waiting for the connection ... and ",
        "CKnxNetIp_Network::tunnel 1: telegrams lost: too many waiting for the connection ... and "
        "%llu",
        true);
    return sum;
  };
  EXPECT_TRUE(wait_until([&] { return reported() == kWrites - kKept; })) << reported() << "\n"
                                                                         << LogCapture::text();
  listener.stop();
}

// knxd restarts while the part's tunnel is up. Its answer to the next
// heartbeat is "no such connection": the part ends the connection and asks
// for a new one at once, with errors ignored or not, without asking about
// the old connection again, and a write made then reaches the bus.
TEST_F(KnxdPeer, EibPartConnectsAgainAtTheFirstNoSuchConnectionOfARestartedServer) {
  for (int ignore : {0, 1}) {
    SCOPED_TRACE(ignore ? "errors ignored" : "errors not ignored");
    LogCapture log;
    UdpGate gate(port);
    CConfig config;
    PartPtr<CQuarzel_EIBD> part = quiet_part(config, gate.port());
    config.m_eibd_config.IPGatwayIgnoreErrors = ignore;
    KnxTunnelTimings timings;
    timings.heartbeat_ms = 3000;
    part->set_tunnel_timings(timings);
    {
      Child listener;
      ASSERT_NO_FATAL_FAILURE(start_part(*part, listener));
      listener.stop();
    }
    // Just after a heartbeat's answer: knxd is back before the next one.
    const size_t answers = gate.passed().size();
    ASSERT_TRUE(wait_until(
        [&] {
          const std::vector<UdpGate::Passed> p = gate.passed();
          for (size_t i = answers; i < p.size(); i++) {
            if (p[i].service == KNX_CONNECTIONSTATE_RESPONSE) return true;
          }
          return false;
        },
        20000));
    server.stop();
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(wait_until([&] { return udp_port_bound(port); })) << read_file(dir + "/knxd.log");

    // The first "no such connection" and what the part sent after it.
    size_t refused = 0;
    const auto reconnected = [&] {
      const std::vector<UdpGate::Passed> p = gate.passed();
      refused = 0;
      for (size_t i = answers; i < p.size() && refused == 0; i++) {
        if (p[i].from_server && p[i].service == KNX_CONNECTIONSTATE_RESPONSE &&
            p[i].status == KNX_E_CONNECTION_ID) {
          refused = i;
        }
      }
      if (refused == 0) return false;
      for (size_t i = refused + 1; i < p.size(); i++) {
        if (!p[i].from_server && p[i].service == KNX_CONNECT_REQUEST) return true;
      }
      return false;
    };
    ASSERT_TRUE(wait_until(reconnected, 30000)) << LogCapture::text();
    const std::vector<UdpGate::Passed> p = gate.passed();
    std::vector<UdpGate::Passed> sent;
    for (size_t i = refused + 1; i < p.size() && sent.size() < 2; i++) {
      if (!p[i].from_server) sent.push_back(p[i]);
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].service, KNX_DISCONNECT_REQUEST) << LogCapture::text();
    EXPECT_EQ(sent[0].channel, p[refused].channel);
    EXPECT_EQ(sent[1].service, KNX_CONNECT_REQUEST);
    EXPECT_LT(sent[1].at - p[refused].at, std::chrono::milliseconds(1000));

    ASSERT_TRUE(wait_until([&] { return part->tunnel(0).connected(); })) << LogCapture::text();
    Child listener;
    ASSERT_TRUE(listen(listener));
    const uint8_t sub = static_cast<uint8_t>(10 + ignore);
    bool reached = false;
    for (int attempt = 0; attempt < 20 && !reached; ++attempt) {
      part->OnNetvar(group_write(sub));
      reached = wait_until([&] { return heard(sub); }, 500);
    }
    EXPECT_TRUE(reached) << monitor() << LogCapture::text();
    listener.stop();
    part.reset();
  }
}

// knxd repeats a tunnelling request whose acknowledgement it did not get,
// with the same sequence number: the tunnel acknowledges it again and
// routes it once.
TEST_F(KnxdPeer, ARequestTheServerRepeatsIsRoutedOnce) {
  UdpGate gate(port);
  RecordingTunnel recording;
  CKnxNetIp_Network& tunnel = recording.tunnel;
  std::mutex& mutex = recording.mutex;
  std::vector<_eib_telegram>& received = recording.received;
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(tunnel, gate.port()));
  auto routed = [&](uint8_t sub) {
    std::lock_guard<std::mutex> g(mutex);
    int n = 0;
    for (const _eib_telegram& r : received) n += r.dest[0] == 2 && r.dest[2] == sub ? 1 : 0;
    return n;
  };

  gate.drop_next_from_client(KNX_TUNNELLING_ACK);
  {
    Child writer;
    ASSERT_TRUE(
        writer.start({knxtool, "groupwrite", "local:" + sock, "2/3/5", "1"}, dir + "/write.log"));
    ASSERT_TRUE(wait_until([&] { return routed(5) == 1; })) << read_file(dir + "/knxd.log");
  }
  // The tunnel acknowledges on its reader thread, which may still be on
  // its way to the acknowledgement when the telegram is routed.
  ASSERT_TRUE(wait_until([&] { return gate.dropped(); }));
  // A later write shows that the repetition has passed.
  Child writer;
  ASSERT_TRUE(
      writer.start({knxtool, "groupwrite", "local:" + sock, "2/3/6", "1"}, dir + "/write.log"));
  ASSERT_TRUE(wait_until([&] { return routed(6) == 1; })) << read_file(dir + "/knxd.log");
  EXPECT_EQ(routed(5), 1);
  EXPECT_TRUE(tunnel.connected());
  tunnel.socket_close();
}

// Another socket on the server's host sends the tunnel a request of the
// connection (its channel, the next sequence number) and DISCONNECT_REQUESTs
// for it: the tunnel takes none of them and stays connected; the server's
// own telegrams still arrive.
TEST_F(KnxdPeer, AnotherPortOfTheServersHostIsNotHeard) {
  RecordingTunnel recording;
  CKnxNetIp_Network& tunnel = recording.tunnel;
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(tunnel, port));
  LogCapture log;
  auto routed = [&](uint8_t sub) {
    std::lock_guard<std::mutex> g(recording.mutex);
    int n = 0;
    for (const _eib_telegram& r : recording.received) n += r.dest[0] == 2 && r.dest[2] == sub;
    return n;
  };
  bustest::UdpPeer stranger;
  stranger.last_from = nettest::loopback(tunnel.local_port());
  const uint8_t channel = tunnel.connect_channel();
  std::vector<uint8_t> request = {0x04, channel, 0x00, 0x00};
  const std::vector<uint8_t> cemi = test_support::knx_group_indication(2, 3, 7, {0x81});
  request.insert(request.end(), cemi.begin(), cemi.end());
  stranger.answer(bustest::knx_frame(KNX_TUNNELLING_REQUEST, request));
  for (int i = 0; i < 100; i++) {
    stranger.answer(
        bustest::knx_frame(KNX_DISCONNECT_REQUEST, {channel, 0, 8, 1, 127, 0, 0, 1, 0, 0}));
  }
  Child writer;
  ASSERT_TRUE(
      writer.start({knxtool, "groupwrite", "local:" + sock, "2/3/8", "1"}, dir + "/write.log"));
  ASSERT_TRUE(wait_until([&] { return routed(8) == 1; })) << read_file(dir + "/knxd.log");
  EXPECT_EQ(routed(7), 0);
  EXPECT_TRUE(stranger.receive(300).empty()) << "answered the stranger";
  EXPECT_TRUE(tunnel.connected());
  EXPECT_EQ(tunnel.connect_channel(), channel);
  EXPECT_EQ(LogCapture::count("DisConnectRequest"), 0) << LogCapture::text();
  EXPECT_EQ(LogCapture::count("ConnectResponse"), 0) << LogCapture::text();
  tunnel.socket_close();
}

namespace {

// One value of each EIS type and the bytes the bus carries for it behind
// the application octet, as the server's group monitor shows them (a value
// of up to six bits in the application octet itself).
struct EisRow {
  uint8_t eis;
  double value;
  const char* text;  // the 14-byte text's characters, else null
  const char* bytes;
};
const EisRow kEisRows[] = {
    {EIS_NONE, 21.5, nullptr, "0C"},
    {EIS_SWITCH, 1, nullptr, "01"},
    {EIS_DIMMER, 11, nullptr, "0B"},
    {EIS_TIME, 0x0A1E05, nullptr, "0A 1E 05"},
    {EIS_DATE, 0, nullptr, "00 00 00"},
    {EIS_FLOAT2, 21.5, nullptr, "0C 33"},
    {EIS_PERCENT, 50, nullptr, "80"},
    {EIS_DRIVE, 1, nullptr, "01"},
    {EIS_PRIORITY, 1, nullptr, "01"},
    {EIS_FLOAT4, 12.5, nullptr, "41 48 00 00"},
    {EIS_COUNTER16, 0x1234, nullptr, "12 34"},
    {EIS_COUNTER32, -2, nullptr, "FF FF FF FE"},
    {EIS_ACCESS, 21.5, nullptr, "0C 33 00 00"},
    {EIS_CHAR, 'A', nullptr, "41"},
    {EIS_COUNTER8, 200, nullptr, "C8"},
    {EIS_TEXT, 0, "Hello KNX 1234", "48 65 6C 6C 6F 20 4B 4E 58 20 31 32 33 34"},
};

// The write of a row as a panel makes it: from the panel's sender address
// 1.1.10 to 3/6/<type>, the record's data length GetEisLength.
_eib_telegram eis_write(const EisRow& row) {
  const uint8_t group[3] = {3, 6, row.eis};
  const uint8_t source[3] = {1, 1, 10};
  _eib_telegram t;
  t.init(CMD_WRITE, group, source, row.eis, row.value);
  if (row.text != nullptr) {
    memset(t.data, 0, sizeof(t.data));
    memcpy(t.data, row.text, strnlen(row.text, EIS_DATA_SIZE));
  }
  t.from = FROM_QZL;
  return t;
}

// The data bytes of a TP1 frame as the group monitor writes them.
std::string monitor_bytes(const std::vector<uint8_t>& frame) {
  const int length = frame[5] & 0x0F;
  std::string out;
  char hex[4];
  if (length <= 1) {
    snprintf(hex, sizeof(hex), "%02X", frame[7] & 0x3F);
    return hex;
  }
  for (int i = 0; i < length - 1; i++) {
    snprintf(hex, sizeof(hex), i == 0 ? "%02X" : " %02X", frame[8 + i]);
    out += hex;
  }
  return out;
}

}  // namespace

// Every EIS type's value reaches the bus whole with the length field the
// standard gives its data, through the tunnel to the server (the server's
// group monitor shows the bytes) and through the TP-UART (the frame on the
// coupler's line): the 14-byte text "Hello KNX 1234" keeps its last
// character, also in the server's confirmation, which the part gives back
// to the panels.
TEST_F(KnxdPeer, EveryEisTypeReachesTheBusWholeThroughTheTunnelAndTheTpUart) {
  g_reinit.store(false);
  CConfig config;
  tunnel_settings(config);
  std::mutex mutex;
  std::vector<_eib_telegram> echoed;
  PartOutlets out;
  out.send_netvar = [](const _eib_telegram&, int) {};
  out.echo_to_panels = [&](const _eib_telegram& t) {
    std::lock_guard<std::mutex> g(mutex);
    echoed.push_back(t);
  };
  PartPtr<CQuarzel_EIBD> part = MakePart<CQuarzel_EIBD>(config, out);
  Child listener;
  ASSERT_NO_FATAL_FAILURE(start_part(*part, listener));
  for (const EisRow& row : kEisRows) part->OnNetvar(eis_write(row));
  const std::string last = "3/6/" + std::to_string(EIS_TEXT) + ":";
  ASSERT_TRUE(wait_until([&] { return monitor().find(last) != std::string::npos; })) << monitor();
  const std::string seen = monitor();
  for (const EisRow& row : kEisRows) {
    const std::string head = "to 3/6/" + std::to_string(row.eis) + ": ";
    const size_t at = seen.find(head);
    ASSERT_NE(at, std::string::npos) << int{row.eis} << "\n" << seen;
    std::string bytes = seen.substr(at + head.size(), seen.find('\n', at) - at - head.size());
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    EXPECT_EQ(bytes, row.bytes) << "tunnel, EIS " << int{row.eis};
  }
  listener.stop();
  // The rows' writes, past the probes of start_part.
  const auto rows_echoed = [&] {
    std::vector<_eib_telegram> rows;
    std::lock_guard<std::mutex> g(mutex);
    for (const _eib_telegram& t : echoed) {
      if (t.dest[0] == 3 && t.dest[1] == 6) rows.push_back(t);
    }
    return rows;
  };
  const size_t rows = sizeof(kEisRows) / sizeof(kEisRows[0]);
  ASSERT_TRUE(wait_until([&] { return rows_echoed().size() == rows; }));
  {
    const _eib_telegram text = rows_echoed().back();
    EXPECT_EQ(text.dest[2], EIS_TEXT);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data), EIS_DATA_SIZE),
              "Hello KNX 1234");
  }

  // The same telegrams from a part on a TP-UART coupler at a pseudo-terminal.
  bustest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  CConfig uart_config;
  PartPtr<CQuarzel_EIBD> uart = quiet_part(uart_config);
  uart_config.m_eibd_config.UartMode = UART_MODE_TPUART;
  CopyText(uart_config.m_eibd_config.CommPort, sizeof(uart_config.m_eibd_config.CommPort),
           pty.slave_path.c_str());
  ASSERT_EQ(uart->Init_EIB_Communication(), 1);
  ASSERT_EQ(pty.read(1), std::vector<uint8_t>{TPUART_RESET_REQUEST});
  for (const EisRow& row : kEisRows) {
    uart->OnNetvar(eis_write(row));
    // Index/octet pairs: the header first, then the rest its length tells.
    const std::vector<uint8_t> head = pty.read(2 * CEibMessage_Uart::kHeaderSize);
    ASSERT_EQ(head.size(), 2u * CEibMessage_Uart::kHeaderSize) << int{row.eis};
    const int length = head.back() & 0x0F;
    const std::vector<uint8_t> rest = pty.read(2 * (7 + length) + 2 - head.size());
    ASSERT_EQ(rest.size(), 2 * (7 + length) + 2 - head.size()) << int{row.eis};
    pty.write({TPUART_CONFIRM_POSITIVE});
    std::vector<uint8_t> frame;
    for (size_t i = 1; i < head.size(); i += 2) frame.push_back(head[i]);
    for (size_t i = 1; i + 2 < rest.size(); i += 2) frame.push_back(rest[i]);
    EXPECT_EQ(frame[3], (3 << 3) | 6);
    EXPECT_EQ(frame[4], row.eis);
    EXPECT_EQ(monitor_bytes(frame), row.bytes) << "TP-UART, EIS " << int{row.eis};
  }
  uart->stop();
}

// Two daemons on one server, their panels with one sender address, which
// is also the address the server gave one of the two tunnels: each write of
// either reaches the bus, from the address of the tunnel it went through.
TEST_F(KnxdPeer, TwoDaemonsWithOneSenderAddressBothReachTheBus) {
  CConfig config_a, config_b;
  PartPtr<CQuarzel_EIBD> a = quiet_part(config_a);
  PartPtr<CQuarzel_EIBD> b = quiet_part(config_b);
  Child listener;
  ASSERT_NO_FATAL_FAILURE(start_part(*a, listener));
  ASSERT_EQ(b->Init_EIB_Communication(), 1);
  ASSERT_TRUE(wait_until([&] { return b->tunnel(0).connected(); }, 30000))
      << read_file(dir + "/knxd.log");
  const uint16_t held = b->tunnel(0).individual_address();
  ASSERT_NE(held, 0) << "the server names each tunnel's address";
  ASSERT_NE(held, a->tunnel(0).individual_address());
  constexpr int kWrites = 20;
  for (int i = 0; i < kWrites; i++) {
    for (CQuarzel_EIBD* part : {a.get(), b.get()}) {
      _eib_telegram t = group_write(0);
      t.set_src_addr(static_cast<uint8_t>(held >> 12), static_cast<uint8_t>((held >> 8) & 0x0F),
                     static_cast<uint8_t>(held & 0xFF));
      t.set_dest_addr(part == a.get() ? 4 : 5, 1, static_cast<uint8_t>(i));
      t.from = FROM_QZL;
      part->OnNetvar(t);
    }
  }
  const auto heard_all = [&] {
    const std::string seen = monitor();
    for (int i = 0; i < kWrites; i++) {
      for (const char* main : {"4", "5"}) {
        if (seen.find(std::string("to ") + main + "/1/" + std::to_string(i) + ":") ==
            std::string::npos) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(wait_until(heard_all)) << monitor();
  listener.stop();
}

// knxd is away for three minutes. The tunnel notices by its heartbeat and
// asks for a connection again at the connect timeout (10 s) for as long as
// the server does not answer, not after a pause grown to a minute: it is up
// within one timeout and one step of the server's return.
TEST_F(KnxdPeer, TheTunnelIsUpWithinTenSecondsOfTheServersReturnAfterThreeMinutesAway) {
  CManualClock clock(1700000000000);
  SetClock(&clock);
  RecordingTunnel recording;
  CKnxNetIp_Network& tunnel = recording.tunnel;
  ASSERT_NO_FATAL_FAILURE(connect_tunnel(tunnel, port));
  const int step_ms = tunnel.timings().step_ms;
  LogCapture log;

  server.stop();
  for (int64_t away = 0; away < 180000; away += step_ms) {
    clock.advance_ms(step_ms);
    tunnel.check_connection();
  }
  EXPECT_FALSE(tunnel.connected());

  ASSERT_NO_FATAL_FAILURE(start_server());
  ASSERT_TRUE(wait_until([&] { return udp_port_bound(port); })) << read_file(dir + "/knxd.log");
  int64_t back = 0;
  while (!tunnel.connected() && back < 120000) {
    const uint32_t requests = tunnel.connect_requests();
    clock.advance_ms(step_ms);
    back += step_ms;
    tunnel.check_connection();
    // A request that went out now is answered by the server at once.
    if (tunnel.connect_requests() != requests &&
        wait_until([&] { return tunnel.connect_channel() != 0; }, 2000)) {
      tunnel.check_connection();
    }
  }
  EXPECT_TRUE(tunnel.connected());
  EXPECT_LE(back, tunnel.timings().connect_answer_ms + step_ms) << LogCapture::text();
  tunnel.socket_close();
}
