/*
 * Opens and closes a pair of UDP sockets, frames outgoing payloads behind a marked header, and
 * filters incoming datagrams down to telegrams for a callback. Sending runs on the caller's
 * thread, while receiving runs on a reader thread that lives from socket_open to socket_close. The
 * two sides meet only in atomics: the descriptors, the open and closing flags, and the flag that
 * tells whether the reader still runs. Closing always ends the reader before the descriptors are
 * released, and opening begins with a close, so a reopen needs no separate call.
 */
#include "buses/csys_network.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "clock.h"
#include "descriptor.h"
#include "ipv4_text.h"
#include "log.h"
#include "network_udp.h"
#include "thread.h"

const uint8_t kCsysMarker[4] = {0x00, 0x2D, 0x53, 0x33};

namespace {

constexpr int kReaderWaits = 2000;  // times 1 ms

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A negative fd yields false, so socket_open needs one failure branch for a missing socket and a
// refused option.
bool set_flag(int fd, int option) {
  int one = 1;
  return fd >= 0 && setsockopt(fd, SOL_SOCKET, option, &one, sizeof(one)) == 0;
}

// The exchange takes the descriptor out before closing it, so a second call finds -1 and closes
// nothing.
void close_socket(std::atomic<int>& sock) {
  int fd = sock.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace

CCsysNetwork::CCsysNetwork(Receiver receiver) : m_receiver(std::move(receiver)) {}

// The reader uses the members, so it has to end before they are destroyed.
CCsysNetwork::~CCsysNetwork() { socket_close(); }

int CCsysNetwork::socket_open(int port) {
  write_log("CCsysNetwork::socket_open\n");
  socket_close();
  m_open.store(false);
  m_read_port = port;
  m_write_port = port + 1;

  int rfd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (rfd < 0) write_log("CCsysNetwork::socket_open read- error socket\n");
  if (!set_flag(rfd, SO_BROADCAST) || !set_flag(rfd, SO_REUSEADDR)) {
    write_log("CCsysNetwork::socket_open read- error setsockopt\n");
    if (rfd >= 0) ::close(rfd);
    return 0;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(m_read_port));
  if (::bind(rfd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    write_log("CCsysNetwork::socket_open read- error bind on port: %d\n", m_read_port);
  }
  // Stored before the thread starts, because the reader leaves at once when it finds a negative
  // descriptor.
  m_read_sock.store(rfd);

  int wfd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (wfd < 0) {
    write_log("CCsysNetwork::socket_open write- error socket\n");
  } else if (!set_flag(wfd, SO_BROADCAST)) {
    write_log("CCsysNetwork::socket_open write- error setsockopt\n");
  }
  // May store -1: the link still opens and receives, and PutData then returns 0.
  m_write_sock.store(wfd);

  m_open.store(true);
  write_log("CCsysNetwork::socket_open- OK\n");
  // The socket_close above left this set; a reader started before it is cleared could leave
  // immediately.
  m_closing.store(false);
  m_reader_running.store(true);
  m_reader = StartThread(&CCsysNetwork::thread_sock_reader, this);
  return 1;
}

// Works on a link that was never opened or is already closed. It joins the reader, so it must not
// be called from the receiver callback, which runs on that thread.
void CCsysNetwork::socket_close() {
  if (m_open.load()) {
    write_log("CCsysNetwork::socket_close\n");
    m_open.store(false);
  }
  // Set before the shutdown, so the reader it wakes sees the flag and leaves.
  m_closing.store(true);
  int rfd = m_read_sock.load();
  if (rfd >= 0) shutdown(rfd, SHUT_RDWR);
  // After about two seconds the delay is only logged; the join below still waits for the thread.
  for (int i = 0; i < kReaderWaits && m_reader_running.load(); i++) sleep_ms(1);
  if (m_reader_running.load()) {
    write_log("CCsysNetwork::wait_thread_leave ERROR still running\n");
  }
  // The reader's waits are bounded, so the join ends; the sockets close
  // only after it left, so it never reads a number handed out again.
  if (m_reader.joinable()) m_reader.join();
  close_socket(m_read_sock);
  close_socket(m_write_sock);
}

int CCsysNetwork::PutData(const char* address, uint16_t type, const void* payload, int length) {
  if (!m_open.load()) return 0;
  // At most 236 - 20 = 216 payload bytes fit, which also keeps the copy below inside the stack
  // buffer.
  if (length <= 0 || length > CSYS_MAX_DATAGRAM - CSYS_HEADER_SIZE) return 0;

  _udp_msg_header h{};
  h.zero = kCsysMarker[0];
  memcpy(h.magic, kCsysMarker + 1, 3);
  h.sender_id = 0;
  h.type = type;
  h.length = static_cast<uint16_t>(length);
  h.total_length = static_cast<uint16_t>(length + CSYS_HEADER_SIZE);
  // Counted before the address is checked, so a failed send uses up a number too; after 65535
  // comes 0.
  h.sequence = ++m_sequence;
  uint8_t datagram[CSYS_MAX_DATAGRAM];
  h.to_bytes(datagram);
  memcpy(datagram + CSYS_HEADER_SIZE, payload, static_cast<size_t>(length));

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(m_write_port));
  // A refused address is logged once, not at every telegram, until a
  // datagram to it goes out.
  const std::string key = address != nullptr ? address : "";
  if (!ParseIpv4Address(address, &to.sin_addr)) {
    // Nothing goes out: 0.0.0.0 would reach this host instead.
    if (m_refused.insert(key).second) {
      write_log("CCsysNetwork::PutData - error inet_aton: %s\n", key.c_str());
    }
    return 0;
  }
  const size_t total = static_cast<size_t>(length + CSYS_HEADER_SIZE);
  int wfd = m_write_sock.load();
  if (wfd < 0 || ::sendto(wfd, datagram, total, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                          sizeof(to)) != static_cast<ssize_t>(total)) {
    if (m_refused.insert(key).second) {
      write_log("CCsysNetwork::PutData sendto \"%s\" - Error\n", address);
    }
    return 0;
  }
  m_refused.erase(key);
  return 1;
}

// The address parsed here serves the trace only; PutData parses it again and refuses a bad one.
int CCsysNetwork::send_telegram(const char* address, const _eib_telegram& tel) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(m_write_port));
  (void)ParseIpv4Address(address, &to.sin_addr);
  DumpEibMsg("->CSYS: ", tel, &to);
  return PutData(address, CSYS_TYPE_TO_CONTROLLER, &tel, sizeof(tel));
}

void CCsysNetwork::handle_datagram(const uint8_t* bytes, int size, const sockaddr_in& from) {
  // The size test comes first, since the marker comparison and header decoding read up to 20
  // bytes.
  if (size < CSYS_HEADER_SIZE || memcmp(bytes, kCsysMarker, sizeof(kCsysMarker)) != 0) return;
  _udp_msg_header h = _udp_msg_header::from_bytes(bytes);
  // The header must state the size received: a 44-byte datagram needs total_length 44. Mismatches
  // are dropped without a log line.
  if (h.total_length != size || h.type != CSYS_TYPE_FROM_CONTROLLER) return;
  const int64_t now = GetClock().monotonic_ms();
  if (size < CSYS_DATAGRAM_SIZE) {
    m_peer_log.log("CCsysNetwork::thread_sock_reader - short datagram", now,
                   "CCsysNetwork::thread_sock_reader - short datagram: %d\n", size);
    return;
  }
  _eib_telegram tel;
  memcpy(&tel, bytes + CSYS_HEADER_SIZE, sizeof(tel));
  // A controller sending without pause would fill the log with its trace:
  // one line per group address and period.
  if (GetTelegramTrace()) {
    char key[32];
    // For 1/2/3 the key is "<-CSYS: 1/2/3", so each group address is limited on its own.
    snprintf(key, sizeof(key), "<-CSYS: %u/%u/%u", tel.dest[0], tel.dest[1], tel.dest[2]);
    if (m_peer_log.admit(key, now)) DumpEibMsg("<-CSYS: ", tel, &from);
  }
  // Outside the trace condition: a suppressed trace line never holds back the telegram.
  if (m_receiver) m_receiver(tel, from);
}

void CCsysNetwork::thread_sock_reader() {
  write_log("CCsysNetwork::thread_sock_reader - enter\n");
  m_reader_running.store(true);
  while (!m_closing.load()) {
    int fd = m_read_sock.load();
    if (fd < 0) break;
    // Waits for a datagram, or until the count of a limited line is due:
    // socket_close shuts the socket down, which wakes this wait (and every
    // later one) with a hang-up.
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, m_peer_log.poll_wait_ms(GetClock().monotonic_ms()));
    m_peer_log.flush(GetClock().monotonic_ms());
    if (ready < 0 && errno == EINTR) continue;
    // A timeout only means that a log count was due, which the flush above has handled.
    if (ready == 0 && !m_closing.load()) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0 || m_closing.load()) break;
    uint8_t buf[CSYS_MAX_DATAGRAM];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    // MSG_TRUNC: n is the datagram's real size, also when it did not fit.
    ssize_t n = ::recvfrom(fd, buf, sizeof(buf), MSG_DONTWAIT | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
      // Poll can report a datagram that the kernel then discards, for example for a bad checksum,
      // so an empty read is no reason to leave.
      if (errno == EAGAIN || errno == EINTR) continue;
      break;
    }
    // An empty datagram carries nothing; it does not end the reader.
    if (n == 0 || n > 0xFFFF) continue;
    // The size may exceed the buffer, but handle_datagram reads only the header and one telegram,
    // the first 44 bytes.
    handle_datagram(buf, static_cast<int>(n), from);
  }
  m_peer_log.flush_all();
  // Ends the wait in socket_close; the join there covers the last log line.
  m_reader_running.store(false);
  write_log("CCsysNetwork::thread_sock_reader - leave\n");
}
