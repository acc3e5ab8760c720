// Helpers for the link tests: log capture, bounded waits and raw sockets on
// 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log.h"
#include "msg_header.h"
#include "test_support/log_capture.h"
#include "test_support/ports.h"
#include "test_support/wait.h"

namespace nettest {

using test_support::kWaitMs;
using test_support::LogCapture;
using test_support::wait_until;

// Closes its socket number on scope exit.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

inline sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline int bound_port(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A listening TCP socket on 127.0.0.1 (port 0: any free port).
inline int tcp_listen(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a = loopback(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Free ports on 127.0.0.1, reserved for this test (see test_support/ports.h).
inline int free_tcp_port() { return test_support::FreeTcpPort(); }
inline int free_udp_port() { return test_support::FreeUdpPort(); }

// A UDP socket on port of every local address, shared (SO_REUSEADDR) with
// the links that bind the same port, so it sees their broadcasts too.
inline int udp_socket_on(int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  return fd;
}

inline int tcp_accept(int listen_fd, int timeout_ms = kWaitMs) {
  pollfd p{listen_fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return -1;
  return ::accept(listen_fd, nullptr, nullptr);
}

inline int tcp_connect(int port, int rcvbuf = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
  sockaddr_in a = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Connected to 127.0.0.1:port from the loopback address source (e.g.
// "127.0.0.2", which stands for another host), or -1.
inline int tcp_connect_from(int port, const char* source, int rcvbuf = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in a = loopback(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool send_bytes(int fd, const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t rc = ::send(fd, p, len, MSG_NOSIGNAL);
    if (rc <= 0) return false;
    p += rc;
    len -= static_cast<size_t>(rc);
  }
  return true;
}

// Reads exactly len bytes; false on end of stream, error or timeout.
inline bool recv_bytes(int fd, void* data, size_t len, int timeout_ms = kWaitMs) {
  char* p = static_cast<char*>(data);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (len > 0) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, left) <= 0) return false;
    ssize_t rc = ::recv(fd, p, len, 0);
    if (rc <= 0) return false;
    p += rc;
    len -= static_cast<size_t>(rc);
  }
  return true;
}

// True when the peer closed the stream within timeout_ms (data before the
// end is skipped).
inline bool wait_closed(int fd, int timeout_ms = kWaitMs) {
  char buf[4096];
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    ssize_t rc = ::recv(fd, buf, sizeof(buf), 0);
    if (rc <= 0) return true;
  }
  return false;
}

// Header bytes, with a chosen cob_id.
inline std::vector<uint8_t> header_bytes(int32_t id, uint32_t size, int32_t cob_id = MSG_COB_ID) {
  _msg_header h(id, size);
  h.cob_id = cob_id;
  std::vector<uint8_t> out(MSG_HEADER_SIZE);
  h.to_bytes(out.data());
  return out;
}

// A payload that reads as a run of valid empty headers with the given id,
// so a receiver that took it for headers would report that id.
inline std::vector<uint8_t> fake_header_payload(uint32_t size, int32_t fake_id) {
  std::vector<uint8_t> one = header_bytes(fake_id, 0);
  std::vector<uint8_t> out(size);
  for (uint32_t i = 0; i < size; ++i) out[i] = one[i % one.size()];
  return out;
}

inline bool send_msg_raw(int fd, int32_t id, const std::vector<uint8_t>& payload,
                         int32_t cob_id = MSG_COB_ID) {
  std::vector<uint8_t> m = header_bytes(id, static_cast<uint32_t>(payload.size()), cob_id);
  m.insert(m.end(), payload.begin(), payload.end());
  return send_bytes(fd, m.data(), m.size());
}

// Reads one message; false on timeout or end of stream.
inline bool recv_msg_raw(int fd, _msg_header* h, std::vector<uint8_t>* payload,
                         int timeout_ms = kWaitMs) {
  uint8_t raw[MSG_HEADER_SIZE];
  if (!recv_bytes(fd, raw, sizeof(raw), timeout_ms)) return false;
  *h = _msg_header::from_bytes(raw);
  payload->assign(h->size, 0);
  return h->size == 0 || recv_bytes(fd, payload->data(), h->size, timeout_ms);
}

// True when nothing arrives within ms.
inline bool quiet_for(int fd, int ms) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, ms) == 0;
}

}  // namespace nettest
