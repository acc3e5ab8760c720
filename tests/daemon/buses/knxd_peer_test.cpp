// The tunnelling client against a real KNXnet/IP tunnelling server (knxd
// with a dummy bus), with knxtool writing and listening on the server's
// local socket. knxd and every socket of the test live in a private network
// namespace that holds only the loopback interface, so the server cannot
// reach or announce itself on any other network.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "buses/knxnetip.h"
#include "daemon/buses/bus_test_util.h"

using bustest::wait_until;

namespace {

bool executable(const char* path) { return access(path, X_OK) == 0; }

// Adds the route of the multicast range to the loopback interface with
// 127.0.0.1 as its source (the server looks its own address up by that
// route).
bool add_multicast_route_to_loopback() {
  int fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
  } request;
  memset(&request, 0, sizeof(request));
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_NEWROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
  request.route.rtm_family = AF_INET;
  request.route.rtm_dst_len = 4;
  request.route.rtm_table = RT_TABLE_MAIN;
  request.route.rtm_protocol = RTPROT_BOOT;
  request.route.rtm_scope = RT_SCOPE_LINK;
  request.route.rtm_type = RTN_UNICAST;
  auto add = [&](unsigned short type, const void* data, size_t size) {
    rtattr* attr = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                             NLMSG_ALIGN(request.header.nlmsg_len));
    attr->rta_type = type;
    attr->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    memcpy(RTA_DATA(attr), data, size);
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attr->rta_len);
  };
  in_addr_t dst = inet_addr("224.0.0.0");
  in_addr_t src = htonl(INADDR_LOOPBACK);
  int oif = static_cast<int>(if_nametoindex("lo"));
  add(RTA_DST, &dst, sizeof(dst));
  add(RTA_PREFSRC, &src, sizeof(src));
  add(RTA_OIF, &oif, sizeof(oif));
  bool ok = send(fd, &request, request.header.nlmsg_len, 0) ==
            static_cast<ssize_t>(request.header.nlmsg_len);
  char answer[512];
  pollfd p{fd, POLLIN, 0};
  if (ok && poll(&p, 1, 1000) == 1) {
    ssize_t n = recv(fd, answer, sizeof(answer), 0);
    const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(answer);
    ok = n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) &&
         header->nlmsg_type == NLMSG_ERROR &&
         reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header))->error == 0;
  } else {
    ok = false;
  }
  close(fd);
  return ok;
}

// Moves this thread (and what it starts from now on) into a fresh network
// namespace that holds only the loopback interface, brings it up with
// multicast on and routes the multicast range to it.
bool enter_private_network(std::string& why) {
  if (unshare(CLONE_NEWNET) != 0) {
    why = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
    return false;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof(ifr));
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  if (up) {
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    up = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  }
  if (fd >= 0) close(fd);
  if (!up) {
    why = "cannot bring the loopback interface up";
    return false;
  }
  if (!add_multicast_route_to_loopback()) {
    why = "cannot route multicast to the loopback interface";
    return false;
  }
  return true;
}

// A child process with its output in a file; ended with SIGTERM by its id.
class Child {
 public:
  bool start(const std::vector<std::string>& args, const std::string& output) {
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return true;
  }
  bool running() {
    if (m_pid <= 0) return false;
    if (waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
    m_pid = -1;  // ended and reaped
    return false;
  }
  void stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    bool gone = wait_until([&] { return waitpid(m_pid, nullptr, WNOHANG) != 0; });
    if (!gone) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  ~Child() { stop(); }

 private:
  pid_t m_pid = -1;
};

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
