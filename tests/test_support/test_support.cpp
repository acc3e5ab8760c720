#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "log.h"
#include "test_support/log_capture.h"
#include "test_support/ports.h"
#include "test_support/units.h"

namespace test_support {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

void Hook(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(text);
}

}  // namespace

LogCapture::LogCapture() {
  clear();
  SetWriteLogHook(&Hook);
}

LogCapture::~LogCapture() { SetWriteLogHook(nullptr); }

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

std::vector<std::string> LogCapture::lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

std::string LogCapture::text() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string all;
  for (const std::string& l : g_lines) all += l;
  return all;
}

bool LogCapture::contains(const std::string& needle) {
  return text().find(needle) != std::string::npos;
}

int LogCapture::count(const std::string& needle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int n = 0;
  for (const std::string& l : g_lines) n += l.find(needle) != std::string::npos ? 1 : 0;
  return n;
}

int LogCapture::count_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int n = 0;
  for (const std::string& l : g_lines) n += l == line ? 1 : 0;
  return n;
}

bool LogCapture::wait_for(const std::string& needle, int min_count, int timeout_ms) {
  return wait_until([&] { return count(needle) >= min_count; }, timeout_ms);
}

_eib_unit Unit(const char* name, uint8_t main, uint8_t middle, uint8_t sub, uint8_t eis) {
  _eib_unit u;
  u.set_name(name);
  u.Addr_Write[0] = main;
  u.Addr_Write[1] = middle;
  u.Addr_Write[2] = sub;
  u.Eis_Typ = eis;
  return u;
}

}  // namespace test_support

namespace test_support {

namespace {

// Ports are taken below the range the system hands out for outgoing
// connections and port-0 binds, so that no connection of a test running
// beside this one can sit on a port between its choice and the server's
// bind. A port is reserved for the life of the test process by an abstract
// local socket of its number (no file; one name space per network name
// space, like the ports), so that two test processes never pick the same.
constexpr int kLowestPort = 10000;

int EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return range >> low ? low : 32768;
}

// The reservation's descriptor, or -1 when another process holds it.
int Reserve(int port) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string name = "quarzel-test-port-" + std::to_string(port);
  memcpy(a.sun_path + 1, name.data(), name.size());
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A socket bound to 127.0.0.1:port (0: a port the system picks), or -1.
int BoundSocket(int type, int port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
  close(fd);
  return -1;
}

int FreePort(int type) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const int count = EphemeralLow() - kLowestPort;
  if (count > 0) {
    std::random_device random;
    const int start = static_cast<int>(random() % static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
      const int port = kLowestPort + (start + i) % count;
      const int reservation = Reserve(port);
      if (reservation < 0) continue;
      // The reservation stays open: it ends with the process.
      const int fd = BoundSocket(type, port);
      if (fd >= 0) {
        close(fd);
        return port;
      }
      close(reservation);
    }
  }
  // No room below the system's range: the port it gives a port-0 bind.
  const int fd = BoundSocket(type, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  const int port =
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
  close(fd);
  return port;
}

}  // namespace

int FreeTcpPort() { return FreePort(SOCK_STREAM); }
int FreeUdpPort() { return FreePort(SOCK_DGRAM); }

HeldTcpPort::HeldTcpPort() {
  const int port = FreeTcpPort();
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(m_fd, 1) == 0)
    m_port = port;
}

HeldTcpPort::~HeldTcpPort() {
  if (m_fd >= 0) close(m_fd);
}

}  // namespace test_support
