// A network of the test's own and the child processes that live in it.
// enter_private_network moves the calling thread, and every process and
// thread it starts afterwards, into a fresh network namespace that holds
// only the loopback interface (up, with multicast routed to it): servers
// such as knxd cannot reach or announce themselves elsewhere, and fixed
// ports (the daemon's infrared port) are the test's alone. Child runs a
// program with its output in a file and ends it with SIGTERM by its id.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "test_support/wait.h"

namespace test_support {

inline bool executable(const char* path) { return access(path, X_OK) == 0; }

// Adds the route of the multicast range to the loopback interface with
// 127.0.0.1 as its source (the server looks its own address up by that
// route).
inline bool add_multicast_route_to_loopback() {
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
inline bool enter_private_network(std::string& why) {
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

}  // namespace test_support
