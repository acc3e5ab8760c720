// The tunnelling client against a real KNXnet/IP tunnelling server (knxd
// with a dummy bus), with knxtool writing and listening on the server's
// local socket. knxd and every socket of the test live in a private network
// namespace that holds only the loopback interface, so the server cannot
// reach or announce itself on any other network.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "buses/knxnetip.h"
#include "daemon/buses/bus_test_util.h"
#include "test_support/private_network.h"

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

}  // namespace

TEST(KnxdPeer, TunnelToRealServerSendsAndReceivesGroupTelegrams) {
  const char* knxd = "/usr/bin/knxd";
  const char* knxtool = "/usr/bin/knxtool";
  if (!executable(knxd) || !executable(knxtool)) {
    GTEST_SKIP() << "knxd/knxtool not installed (apt-get install knxd knxd-tools)";
  }
  std::string why;
  if (!enter_private_network(why)) {
    GTEST_SKIP() << "needs a private network namespace for knxd: " << why;
  }

  char dir_template[] = "/tmp/quarzel_knxd_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string sock = dir + "/knx.sock";
  const int port = nettest::free_udp_port();
  {
    std::ofstream ini(dir + "/knxd.ini");
    ini << "[main]\naddr = 1.1.250\nclient-addrs = 1.1.240:4\n"
        << "connections = server,unix,bus\n"
        << "[server]\nserver = ets_router\ntunnel = tunnel\ninterface = lo\nport = " << port
        << "\n[unix]\nserver = knxd_unix\npath = " << sock << "\nsystemd-ignore = true\n"
        << "[bus]\ndriver = dummy\n";
  }
  Child server;
  ASSERT_TRUE(server.start({knxd, dir + "/knxd.ini"}, dir + "/knxd.log"));
  struct stat st;
  ASSERT_TRUE(wait_until([&] { return stat(sock.c_str(), &st) == 0; }))
      << read_file(dir + "/knxd.log");
  ASSERT_TRUE(server.running()) << read_file(dir + "/knxd.log");

  std::mutex mutex;
  std::vector<_eib_telegram> received;
  CKnxNetIp_Network tunnel;
  tunnel.set_handlers(
      [&](const _eib_telegram& t) {
        std::lock_guard<std::mutex> g(mutex);
        received.push_back(t);
      },
      [](uint8_t) {});
  tunnel.configure("0.0.0.0", "127.0.0.1", port);

  // The state machine, one step per heartbeat call. knxd may open its UDP
  // server a little after its local socket: an unanswered connect request is
  // given up and sent again, as the heartbeat does, for up to 30 s.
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

  // Client to bus: knxtool listens on the server's group sockets.
  Child listener;
  ASSERT_TRUE(listener.start({knxtool, "groupsocketlisten", "local:" + sock}, dir + "/listen.log"));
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
    heard = wait_until(
        [&] { return read_file(dir + "/listen.log").find("1/2/3") != std::string::npos; }, 500);
  }
  EXPECT_TRUE(heard) << read_file(dir + "/listen.log");
  EXPECT_NE(read_file(dir + "/listen.log").find("0C 1A"), std::string::npos)
      << read_file(dir + "/listen.log");
  listener.stop();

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
  server.stop();
  std::remove((dir + "/knxd.ini").c_str());
  std::remove((dir + "/knxd.log").c_str());
  std::remove((dir + "/listen.log").c_str());
  std::remove((dir + "/write.log").c_str());
  rmdir(dir.c_str());
}
