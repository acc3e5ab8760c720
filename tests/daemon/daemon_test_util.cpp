/*
 * Gives daemon tests a throwaway working folder with its settings file, a blocking TCP client for
 * the daemon's messages, and builders for binary payloads. The folder must exist before a daemon
 * is pointed at it, and it vanishes with its object. On the client, a connection comes first;
 * sending then frames a payload behind a header, and the receiving calls all end in one routine
 * that reads an exact byte count against a deadline. Failures come back as false or 0, so the
 * tests decide what to assert.
 */
#include "daemon_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "eib_telegram.h"
#include "file_services.h"
#include "msg_header.h"

TempWorkDir::TempWorkDir(int server_port, const std::string& extra_network) {
  // mkdtemp replaces the X characters in place, so this must be a writable array, not a pointer to
  // a literal.
  char tmpl[] = "/tmp/quarzel_daemon_test_XXXXXX";
  m_path = mkdtemp(tmpl);
  const std::string cmd = "mkdir -p '" + m_path + "/cfg'";
  (void)system(cmd.c_str());
  // extra_network goes last because [Network] is the section still open there; a section added
  // after it would swallow those lines.
  WriteFile("quarzel.ini",
            "[Global]\nPathConfig=cfg/\n[Network]\nServerPort=" + std::to_string(server_port) +
                "\nBroadcastIpAdress=127.255.255.255\nPortBroadcast=" +
                std::to_string(FreeUdpPort()) + "\nBroadcastSend=0\n" + extra_network);
}

TempWorkDir::~TempWorkDir() {
  const std::string cmd = "rm -rf '" + m_path + "'";
  (void)system(cmd.c_str());
}

// Replaces an existing file. Folders in relative must already exist, since ofstream creates none.
void TempWorkDir::WriteFile(const std::string& relative, const std::string& content) const {
  std::ofstream out(m_path + "/" + relative, std::ios::binary | std::ios::trunc);
  out << content;
}

TestClient::~TestClient() {
  if (m_fd >= 0) close(m_fd);
}

// Each attempt uses a new socket, with 20 ms between attempts, so a daemon still starting up is
// waited for. A source address that cannot be bound ends the call at once.
bool TestClient::Connect(int port, int timeout_ms, const char* source) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (source != nullptr) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source, &from.sin_addr);
      if (bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
      }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return true;
    close(m_fd);
    // Back to -1 so that the destructor cannot close a descriptor number that has since been
    // reused.
    m_fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TestClient::Send(int32_t id, const void* payload, uint32_t size) {
  std::vector<uint8_t> buf(MSG_HEADER_SIZE + size);
  _msg_header(id, size).to_bytes(buf.data());
  if (size) memcpy(buf.data() + MSG_HEADER_SIZE, payload, size);
  // MSG_NOSIGNAL makes a closed peer a false result instead of a SIGPIPE that ends the test
  // process.
  return ::send(m_fd, buf.data(), buf.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(buf.size());
}

// TCP may deliver a message in pieces, so this loops until n bytes have arrived; one deadline
// covers all pieces.
bool TestClient::ReadFull(void* buf, size_t n, int timeout_ms) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (n > 0) {
    // Truncates to whole milliseconds: 749.6 left becomes 749, and 0.6 becomes 0, which counts as
    // expired.
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          end - std::chrono::steady_clock::now())
                                          .count());
    if (left <= 0) return false;
    pollfd pfd{m_fd, POLLIN, 0};
    if (poll(&pfd, 1, left) <= 0) return false;
    const ssize_t r = recv(m_fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool TestClient::Receive(Message& msg, int timeout_ms) {
  uint8_t head[MSG_HEADER_SIZE];
  if (!ReadFull(head, sizeof(head), timeout_ms)) return false;
  const _msg_header h = _msg_header::from_bytes(head);
  msg.id = h.id;
  msg.payload.assign(h.size, 0);
  return h.size == 0 || ReadFull(msg.payload.data(), h.size, timeout_ms);
}

bool TestClient::ReceiveId(int32_t id, Message& msg, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          end - std::chrono::steady_clock::now())
                                          .count());
    if (!Receive(msg, left > 0 ? left : 1)) return false;
    if (msg.id == id) return true;
  }
  return false;
}

int TestClient::Logon(const std::string& password) {
  char pw[64] = {};
  // Copies at most 63 bytes, so the last byte stays zero: a 70-character password is sent as its
  // first 63.
  memcpy(pw, password.data(), password.size() < 63 ? password.size() : 63);
  if (!Send(108, pw, sizeof(pw))) return 0;
  Message m;
  while (Receive(m)) {
    if (m.id == 109 || m.id == 110) return m.id;
  }
  return 0;
}

std::vector<uint8_t> MakeTelegram(uint8_t main, uint8_t middle, uint8_t sub, uint8_t cmd,
                                  uint8_t from) {
  _eib_telegram t(cmd);
  t.set_dest_addr(main, middle, sub);
  t.set_src_addr(1, 1, 250);
  t.eis = 1;
  t.len = 1;
  t.data[0] = 1;
  t.from = from;
  std::vector<uint8_t> out(sizeof(t));
  memcpy(out.data(), &t, sizeof(t));
  return out;
}

// Field i starts at i * NETWORK_FIELD_SIZE; shorter text is zero-padded, longer text is cut
// without a terminating zero. The caller must not pass more fields than the record holds.
std::vector<char> NetworkRecord(const std::vector<std::string>& fields) {
  std::vector<char> r(NETWORK_RECORD_SIZE, 0);
  for (size_t i = 0; i < fields.size(); ++i) {
    memcpy(r.data() + i * NETWORK_FIELD_SIZE, fields[i].data(),
           std::min<size_t>(fields[i].size(), NETWORK_FIELD_SIZE));
  }
  return r;
}
