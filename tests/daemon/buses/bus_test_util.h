// Helpers of the bus-link tests: a pseudo-terminal pair standing in for a
// serial line (the test plays the device on the master side) and a scripted
// UDP peer on 127.0.0.1.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "common/net_test_util.h"
#include "test_support/tunnel_gateway.h"

namespace bustest {

using nettest::Fd;
using nettest::LogCapture;
using nettest::wait_until;

// A pseudo-terminal pair: the code under test opens slave_path, the test
// reads and writes master.
struct PtyPair {
  Fd master;
  std::string slave_path;

  PtyPair() {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
      if (fd >= 0) ::close(fd);
      return;
    }
    char name[128] = {0};
    if (ptsname_r(fd, name, sizeof(name)) != 0) {
      ::close(fd);
      return;
    }
    master.reset(fd);
    slave_path = name;
  }
  bool ok() const { return master.fd >= 0; }

  bool write(const std::vector<uint8_t>& bytes) const {
    return ::write(master.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until count bytes arrived or timeout_ms passed.
  std::vector<uint8_t> read(size_t count, int timeout_ms = nettest::kWaitMs) const {
    std::vector<uint8_t> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < count) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) break;
      pollfd p{master.fd, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) break;
      uint8_t buf[256];
      ssize_t n = ::read(master.fd, buf, std::min(sizeof(buf), count - out.size()));
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  // True when nothing arrives within quiet_ms.
  bool silent(int quiet_ms) const {
    pollfd p{master.fd, POLLIN, 0};
    return ::poll(&p, 1, quiet_ms) == 0;
  }
};

// A UDP socket on 127.0.0.1 playing a peer: receives datagrams and answers
// the last sender.
struct UdpPeer {
  Fd sock;
  sockaddr_in last_from{};

  UdpPeer() {
    sock.reset(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = nettest::loopback(0);
    ::bind(sock.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  int port() const { return nettest::bound_port(sock.fd); }

  // One datagram within timeout_ms; empty when none came.
  std::vector<uint8_t> receive(int timeout_ms = nettest::kWaitMs) {
    pollfd p{sock.fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return {};
    uint8_t buf[1024];
    socklen_t len = sizeof(last_from);
    ssize_t n =
        ::recvfrom(sock.fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&last_from), &len);
    if (n <= 0) return {};
    return std::vector<uint8_t>(buf, buf + n);
  }
  // The next datagram of the given KNXnet/IP service type (others are
  // skipped); empty when none came within timeout_ms.
  std::vector<uint8_t> receive_service(uint16_t service, int timeout_ms = nettest::kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return {};
      std::vector<uint8_t> d = receive(left);
      if (d.size() >= 4 && ((d[2] << 8) | d[3]) == service) return d;
    }
  }
  bool answer(const std::vector<uint8_t>& bytes) {
    return ::sendto(sock.fd, bytes.data(), bytes.size(), 0,
                    reinterpret_cast<const sockaddr*>(&last_from),
                    sizeof(last_from)) == static_cast<ssize_t>(bytes.size());
  }
};

using test_support::knx_frame;

// Lets the seconds of a manual clock pass quickly while the EIB part's
// heartbeat brings a tunnel up: one second per 120 ms until up() holds or
// the wait ends. True when it held.
inline bool tick_seconds_until(CManualClock& clock, const std::function<bool()>& up,
                               int timeout_ms = nettest::kWaitMs) {
  std::atomic<bool> ticking{true};
  std::thread ticker([&] {
    while (ticking.load()) {
      clock.advance_ms(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
  });
  const bool held = wait_until(up, timeout_ms);
  ticking.store(false);
  ticker.join();
  return held;
}

}  // namespace bustest
