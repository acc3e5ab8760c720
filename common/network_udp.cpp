/*
 * Carries telegrams between daemons as single UDP datagrams, each behind a 20-byte header.
 * socket_open prepares both sockets and the destination before it starts the reader thread, which
 * sleeps in poll on the read socket and a wake descriptor. Received datagrams pass through
 * handle_datagram, which tests magic and length, to the virtual on_data_read; CEibNetwork there
 * drops its own echoes and calls ReceiveNetvar. Senders share the write socket under m_write_lock.
 * socket_close clears m_open, wakes and joins the reader, and only then closes the descriptors.
 */
#include "network_udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "clock.h"
#include "descriptor.h"
#include "ipv4_text.h"
#include "log.h"
#include "thread.h"

namespace {

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(get16(p)) | static_cast<uint32_t>(get16(p + 2)) << 16;
}

// Accepted header starts: 0 "EIB" and 0 "-S3".
bool valid_magic(const uint8_t* d) {
  // Reads four bytes unchecked, so the caller has to test the size first, as handle_datagram does.
  return d[0] == 0 && ((d[1] == 'E' && d[2] == 'I' && d[3] == 'B') ||
                       (d[1] == '-' && d[2] == 'S' && d[3] == '3'));
}

void close_socket(int& fd) {
  if (fd < 0) return;
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  // The -1 makes a second close do nothing and tells PutData that there is no socket.
  fd = -1;
}

int open_udp_socket(const char* socket_error, const char* option_error) {
  int fd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    write_log("%s", socket_error);
    return -1;
  }
  int one = 1;
  // Without SO_BROADCAST the kernel refuses a sendto to a broadcast address. A failed option is
  // only logged; the socket is still returned.
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0)
    write_log("%s", option_error);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0)
    write_log("%s", option_error);
  return fd;
}

// True when addr is one of this host's addresses (a socket can be bound to
// it); only datagrams from there can be this program's own.
bool IsLocalAddress(const in_addr& addr) {
  const int fd = OpenSocket(AF_INET, SOCK_DGRAM);
  // With no socket to test with, the answer is "local", so on_data_read then decides by the sender
  // id alone.
  if (fd < 0) return true;
  // The port stays 0, so the kernel picks a free one and the test does not collide with a port
  // already in use.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = addr;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
  ::close(fd);
  return bound;
}

}  // namespace

void _udp_msg_header::to_bytes(uint8_t out[20]) const {
  out[0] = zero;
  memcpy(out + 1, magic, 3);
  put32(out + 4, sender_id);
  put16(out + 8, type);
  put16(out + 10, reserved1);
  put16(out + 12, length);
  put16(out + 14, total_length);
  put16(out + 16, sequence);
  put16(out + 18, reserved2);
}

// Reverse of to_bytes, without any checks: the caller guarantees 20 readable bytes.
_udp_msg_header _udp_msg_header::from_bytes(const uint8_t in[20]) {
  _udp_msg_header h;
  h.zero = in[0];
  memcpy(h.magic, in + 1, 3);
  h.sender_id = get32(in + 4);
  h.type = get16(in + 8);
  h.reserved1 = get16(in + 10);
  h.length = get16(in + 12);
  h.total_length = get16(in + 14);
  h.sequence = get16(in + 16);
  h.reserved2 = get16(in + 18);
  return h;
}

// ---------------------------------------------------------------------------
// CNetwork

std::atomic<int> CNetwork::m_nreader_count{0};

CNetwork::CNetwork()
    : m_read_port(0),
      m_write_port(0),
      m_bound_read_port(0),
      m_read_sock(-1),
      m_write_sock(-1),
      m_open(false),
      m_reader_running(false),
      m_sequence(0),
      m_sender_id(0),
      m_destination{} {}

// A derived class has to close in its own destructor, because its on_data_read is gone by now.
// This repeated call then finds no thread to join and both sockets at -1.
CNetwork::~CNetwork() { socket_close(); }

int CNetwork::socket_open(const char* address, int read_port, int write_port, int instance) {
  write_log("CNetwork::socket_open\n");
  // Assigning to m_reader below while it is still joinable would call std::terminate, so the old
  // reader is joined first, even one that ended by itself on a socket error.
  if (m_open.load() || m_reader.joinable()) socket_close();
  m_open.store(false);
  m_read_port = read_port;
  m_write_port = write_port;
  m_bound_read_port = 0;

  m_read_sock = open_udp_socket("CNetwork::socket_open read- error socket\n",
                                "CNetwork::socket_open read- error setsockopt\n");
  // Without a read socket the open goes on: the reader leaves its loop at once, but the link can
  // still send.
  if (m_read_sock >= 0) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(read_port));
    if (::bind(m_read_sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      write_log("CNetwork::socket_open read- error bind on port: %d\n", read_port);
    } else {
      socklen_t len = sizeof(addr);
      // With read_port 0 the kernel chooses the port, and this is where it becomes known. After a
      // failed bind m_bound_read_port stays 0.
      if (getsockname(m_read_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_bound_read_port = ntohs(addr.sin_port);
    }
  }

  m_destination = sockaddr_in{};
  m_destination.sin_family = AF_INET;
  m_destination.sin_port = htons(static_cast<uint16_t>(write_port));
  if (!ParseIpv4Address(address, &m_destination.sin_addr))
    write_log("CNetwork::socket_open write- error inet_aton\n");

  {
    std::lock_guard<std::mutex> g(m_write_lock);
    m_write_sock = open_udp_socket("CNetwork::socket_open write- error socket\n",
                                   "CNetwork::socket_open write- error setsockopt\n");
  }

  m_sender_id = static_cast<uint32_t>(getpid()) + static_cast<uint32_t>(instance);
  m_close_wake.Drain();  // a close before this open has been seen
  m_open.store(true);
  write_log("CNetwork::socket_open- OK\n");
  // Set before the thread exists, so that a socket_close straight after this open waits for the
  // reader instead of finding it already gone.
  m_reader_running.store(true);
  // Written before the thread starts, which is why the reader may read it without a lock.
  m_opened_by = CLogRepeats::current();
  m_reader = StartThread(&CNetwork::thread_sock_reader, this);
  return 1;
}

void CNetwork::socket_close() {
  write_log("CNetwork::socket_close\n");
  {
    // Stored before m_open is cleared, so a reader that leaves because of this close finds the
    // right limits for its last line.
    std::lock_guard<std::mutex> lock(m_reader_lock);
    m_closed_by = CLogRepeats::current();
  }
  m_open.store(false);
  // The reader's poll has no timeout; without this signal it would notice the close only when the
  // next datagram came.
  m_close_wake.Signal();
  {
    std::unique_lock<std::mutex> lock(m_reader_lock);
    // The timeout only leads to a log line. The join after it waits without limit, so a handler
    // that never returns blocks the close.
    if (!m_reader_end.wait_for(lock, std::chrono::milliseconds(kReaderLeaveWaitMs),
                               [this] { return !m_reader_running.load(); }))
      write_log("CNetwork::wait_thread_leave ERROR still running\n");
  }
  if (m_reader.joinable()) m_reader.join();
  // The reader has ended, so no one waits on these numbers any more.
  close_socket(m_read_sock);
  {
    // Lets a sendto in progress finish before its descriptor is closed and the number can be
    // reused.
    std::lock_guard<std::mutex> g(m_write_lock);
    close_socket(m_write_sock);
  }
}

int CNetwork::PutData(uint16_t type, const void* payload, int length, uint16_t length_field) {
  if (!m_open.load()) return 0;
  // Keeps the memcpy below inside the buffer: 236 - 20 leaves at most 216 payload bytes.
  if (length <= 0 || length > UDP_MAX_PAYLOAD) return 0;
  _udp_msg_header h{};
  h.zero = 0;
  memcpy(h.magic, "EIB", 3);
  h.sender_id = m_sender_id;
  h.type = type;
  // The caller's value goes out as it is; only total_length is computed here, for example 36 for
  // 16 payload bytes.
  h.length = length_field;
  h.total_length = static_cast<uint16_t>(UDP_HEADER_SIZE + length);
  // fetch_add returns the old value, so the first datagram gets 1; after 65535 comes 0. The number
  // is taken before sending, so a failed send leaves a gap.
  h.sequence = static_cast<uint16_t>(m_sequence.fetch_add(1) + 1);

  uint8_t datagram[UDP_MAX_DATAGRAM];
  h.to_bytes(datagram);
  memcpy(datagram + UDP_HEADER_SIZE, payload, static_cast<size_t>(length));
  const size_t total = static_cast<size_t>(UDP_HEADER_SIZE + length);
  ssize_t rc = -1;
  {
    std::lock_guard<std::mutex> g(m_write_lock);
    if (m_write_sock >= 0)
      rc = ::sendto(m_write_sock, datagram, total, MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&m_destination), sizeof(m_destination));
  }
  // rc is still -1 when there was no write socket, so that case is reported here too.
  if (rc != static_cast<ssize_t>(total)) {
    write_log("CNetwork::PutData sendto - Error\n");
    return 0;
  }
  return 1;
}

// Checks nothing: the caller must have made sure that the datagram holds 20 + length bytes.
void CNetwork::GetData(const uint8_t* datagram, void* dest, int length) {
  memcpy(dest, datagram + UDP_HEADER_SIZE, static_cast<size_t>(length));
}

bool CNetwork::log_wrong_datagram() {
  const time_t now = GetClock().now();
  // A clock set back also starts a new period; otherwise logging could stay silent until the clock
  // had caught up.
  if (now - m_wrong_period_start >= UDP_WRONG_LOG_PERIOD_S || now < m_wrong_period_start) {
    m_wrong_period_start = now;
    m_wrong_logged = 0;
  }
  if (m_wrong_logged > UDP_WRONG_LOG_LINES) return false;
  // Calls 1 to 10 of a period return true, the 11th writes the closing notice, and later ones stop
  // at the test above.
  if (++m_wrong_logged > UDP_WRONG_LOG_LINES) {
    write_log("CNetwork::read udp - further wrong datagrams of this hour not logged\n");
    return false;
  }
  return true;
}

void CNetwork::handle_datagram(const uint8_t* buf, int size, const sockaddr_in& from) {
  if (size < 4 || !valid_magic(buf)) {
    if (log_wrong_datagram()) write_log("CNetwork::read udp wrong hdr\n");
    return;
  }
  // The size test comes first because from_bytes reads 20 bytes. The length test also catches
  // longer datagrams, which recvfrom cuts to 236 bytes while their header states more.
  if (size < UDP_HEADER_SIZE || _udp_msg_header::from_bytes(buf).total_length != size) {
    if (log_wrong_datagram()) write_log("CNetwork::read udp wrong length\n");
    return;
  }
  on_data_read(buf, size, from);
}

void CNetwork::thread_sock_reader() {
  {
    CLogRepeats repeats(m_opened_by);
    write_log("CNetwork::thread_sock_reader - enter\n");
  }
  int count = m_nreader_count.fetch_add(1) + 1;
  if (count > 1) write_log("CNetwork::m_nreader_count: %d\n", count);
  m_reader_running.store(true);

  int passed = 0;
  while (m_read_sock >= 0 && m_open.load()) {
    pollfd fds[2] = {{m_read_sock, POLLIN, 0}, {m_close_wake.fd(), POLLIN, 0}};
    int pr = ::poll(fds, 2, -1);
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Tested before the read socket, so a close wins over datagrams still queued.
    if (fds[1].revents != 0 || !m_open.load()) break;
    // Any event goes on to recvfrom, including an error state, which recvfrom then reports.
    if (fds[0].revents == 0) continue;

    uint8_t buf[UDP_MAX_DATAGRAM] = {};
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    ssize_t rc =
        ::recvfrom(m_read_sock, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (rc < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    handle_datagram(buf, static_cast<int>(rc), from);
    // A flood of broadcasts must not starve the other threads.
    if (++passed % 12 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  m_nreader_count.fetch_sub(1);
  CLogRepeats::Current closed_by;
  {
    // Copied under the lock but used outside it, so that logging does not hold up socket_close.
    std::lock_guard<std::mutex> lock(m_reader_lock);
    closed_by = m_closed_by;
  }
  {
    CLogRepeats repeats(closed_by);
    write_log("CNetwork::thread_sock_reader - leave\n");
  }
  {
    // Changed under the lock so that the notification cannot fall between socket_close's test and
    // its sleep, which would cost the full 2000 ms.
    std::lock_guard<std::mutex> lock(m_reader_lock);
    m_reader_running.store(false);
  }
  m_reader_end.notify_all();
}

// ---------------------------------------------------------------------------
// CEibNetwork

CEibNetwork::~CEibNetwork() {
  // The reader calls on_data_read of this object: end it while it exists.
  socket_close();
}

int CEibNetwork::send_telegram(const _eib_telegram& tel) {
  if (!is_open()) return 0;
  DumpEibMsg("->NV: ", tel, nullptr);
  // The struct's bytes go out as they lie in memory, so the layout of _eib_telegram is part of the
  // wire format.
  return PutData(0, &tel, sizeof(tel), sizeof(tel));
}

void CEibNetwork::on_data_read(const uint8_t* datagram, int size, const sockaddr_in& from) {
  const _udp_msg_header h = _udp_msg_header::from_bytes(datagram);
  // Our own broadcast comes back from one of our addresses. A daemon on
  // another host may have the same process id (identical systems started
  // alike), so the id alone does not tell.
  if ((h.sender_id & 0xFFFF) == (sender_id() & 0xFFFF) && IsLocalAddress(from.sin_addr)) return;
  // Only a minimum: extra bytes behind the telegram are accepted and ignored.
  if (size < UDP_HEADER_SIZE + static_cast<int>(sizeof(_eib_telegram))) {
    if (log_wrong_datagram())
      write_log("CEibNetwork::on_data_read - datagram too short for a telegram\n");
    return;
  }
  _eib_telegram tel;
  GetData(datagram, &tel, sizeof(tel));
  DumpEibMsg("<-NV: ", tel, &from);
  // Runs on the reader thread: a slow handler delays reception, and one that called socket_close
  // would make the thread join itself.
  if (m_handlers.ReceiveNetvar) m_handlers.ReceiveNetvar(tel, from);
}
