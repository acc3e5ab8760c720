#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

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

int FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

int FreeTcpPort() { return FreePort(SOCK_STREAM); }
int FreeUdpPort() { return FreePort(SOCK_DGRAM); }

}  // namespace test_support
