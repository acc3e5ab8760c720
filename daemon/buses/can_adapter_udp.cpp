/*
 * Carries CAN frames over two UDP sockets, one for receiving and one for sending, as datagrams of
 * one fixed size. Opening creates both sockets and a reader thread that decodes datagrams and
 * hands accepted frames to the on_frame callback, while PutData encodes and sends on its caller's
 * thread. m_state_lock covers opening, sending and the first and last stage of closing; the reader
 * loop takes no lock and follows the atomic flags and descriptors instead. Closing depends on its
 * order: clear m_opened, shut the sockets down, join the reader, then close the descriptors.
 */
#include "buses/can_adapter_udp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "descriptor.h"
#include "ipv4_text.h"
#include "log.h"
#include "thread.h"

// Shared by every adapter in the process, so a count above one in the log shows that several
// readers overlap.
std::atomic<int> CCan_Comm_Udp::m_nreader_count{0};

namespace {

const uint8_t kMagic[4] = {0x00, 'C', 'A', 'N'};

// The adapter whose reader runs on this thread (PutData never reopens an
// adapter from its own reader).
thread_local const CCan_Comm_Udp* t_reader_of = nullptr;

// Low byte first whatever the host's byte order: 1903 is 0x076F and goes out as 6F 07.
void put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

uint32_t get32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}

// Sets SO_BROADCAST, then SO_REUSEADDR; false when either fails.
bool set_options(int fd) {
  int one = 1;
  return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void CanUdpEncode(const CanUdpHeader& header, const _can_frame& frame,
                  uint8_t out[CAN_UDP_DATAGRAM_SIZE]) {
  // Bytes 10, 11, 18 and 19 belong to no header field; clearing the whole buffer first keeps stack
  // contents out of the datagram.
  memset(out, 0, CAN_UDP_DATAGRAM_SIZE);
  memcpy(out, kMagic, sizeof(kMagic));
  put32(out + 4, header.sender);
  put16(out + 8, header.type);
  put16(out + 12, header.count);
  put16(out + 14, header.total_length);
  put16(out + 16, header.sequence);
  CanFrameToBytes(frame, out + CAN_UDP_HEADER_SIZE);
}

// The outputs are assigned only after every check has passed, so a rejected datagram leaves the
// caller's header and frame as they were.
bool CanUdpDecode(const uint8_t* bytes, int size, CanUdpHeader& header, _can_frame& frame) {
  if (bytes == nullptr || size != CAN_UDP_DATAGRAM_SIZE) return false;
  if (memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return false;
  CanUdpHeader h;
  h.total_length = get16(bytes + 14);
  if (h.total_length != size) return false;
  h.sender = get32(bytes + 4);
  h.type = get16(bytes + 8);
  h.count = get16(bytes + 12);
  h.sequence = get16(bytes + 16);
  header = h;
  frame = CanFrameFromBytes(bytes + CAN_UDP_HEADER_SIZE);
  return true;
}

// ------------------------------------------------------------ CCan_Comm_Udp

CCan_Comm_Udp::CCan_Comm_Udp(CanAdapterOptions options) : m_options(std::move(options)) {}

// Destroying a std::thread that is still joinable ends the process, so a reader that already left
// on its own also has to go through socket_close.
CCan_Comm_Udp::~CCan_Comm_Udp() {
  if (m_opened.load() || m_reader.joinable() || m_read_sock.load() >= 0 ||
      m_write_sock.load() >= 0) {
    socket_close();
  }
}

int CCan_Comm_Udp::socket_open(int bitrate, const char* device) {
  (void)bitrate;
  (void)device;
  write_log("CCan_Comm_Udp::socket_open\n");
  // Closing comes before the lock is taken: socket_close locks m_state_lock itself, and a
  // std::mutex cannot be locked twice by one thread.
  if (m_opened.load()) socket_close();
  std::lock_guard<std::mutex> guard(m_state_lock);
  open_locked();
  return 1;
}

// The caller holds m_state_lock. A failed step is logged and the next one still runs, so m_opened
// ends up true even when a socket is missing and its descriptor is -1.
void CCan_Comm_Udp::open_locked() {
  m_opened.store(false);

  int rfd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (rfd < 0) {
    write_log("CCan_Comm_Udp::socket_open read- error socket\n");
  } else {
    if (!set_options(rfd)) write_log("CCan_Comm_Udp::socket_open read- error setsockopt\n");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(m_options.udp_read_port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!m_options.udp_bind_address.empty()) {
      (void)ParseIpv4Address(m_options.udp_bind_address.c_str(), &local.sin_addr);
    }
    if (bind(rfd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      write_log("CCan_Comm_Udp::socket_open read- error bind on port: %d\n",
                m_options.udp_read_port);
    }
  }
  m_read_sock.store(rfd);

  m_destination = sockaddr_in{};
  m_destination.sin_family = AF_INET;
  m_destination.sin_port = htons(static_cast<uint16_t>(m_options.udp_write_port));
  if (!ParseIpv4Address(m_options.udp_destination.c_str(), &m_destination.sin_addr)) {
    write_log("CCan_Comm_Udp::socket_open write- error inet_aton\n");
  }

  int wfd = OpenSocket(AF_INET, SOCK_DGRAM);
  if (wfd < 0) {
    write_log("CCan_Comm_Udp::socket_open write- error socket\n");
  } else if (!set_options(wfd)) {
    write_log("CCan_Comm_Udp::socket_open write- error setsockopt\n");
  }
  m_write_sock.store(wfd);

  // Set before the reader starts, because the reader compares each sender with it to drop the
  // daemon's own datagrams.
  m_sender_id = static_cast<uint32_t>(getpid());
  // Must be true before the thread starts: the reader loop tests it first and would leave at once.
  m_opened.store(true);
  write_log("CCan_Comm_Udp::socket_open- OK\n");
  // Assigning to a std::thread that is still joinable calls std::terminate, so a finished reader
  // is joined before its object is reused.
  if (m_reader.joinable()) m_reader.join();  // a reader that left on its own
  m_reader = StartThread(&CCan_Comm_Udp::thread_udp_reader, this);
}

int CCan_Comm_Udp::socket_close() {
  write_log("CCan_Comm_Udp::socket_close\n");
  {
    std::lock_guard<std::mutex> guard(m_state_lock);
    m_opened.store(false);
    // Covers the time until the descriptors are gone: PutData may take the lock while the reader
    // is being joined and would otherwise see a closed adapter and open it again.
    m_closing.store(true);
    // Wakes a reader waiting for a datagram; the descriptors are closed
    // only after the reader has gone.
    for (int fd : {m_read_sock.load(), m_write_sock.load()}) {
      if (fd >= 0) shutdown(fd, SHUT_RDWR);
    }
  }
  // Waits up to 2000 rounds of 1 ms, about two seconds, before the log reports a reader that is
  // still busy; the join below then waits without a limit.
  for (int i = 0; i < kReaderWaits && m_reader_running.load(); i++) sleep_ms(1);
  if (m_reader_running.load()) {
    write_log("CCan_Comm_Udp::wait_thread_leave ERROR still running\n");
  }
  // Joined without the lock, since an on_frame callback on the reader thread may be inside PutData
  // waiting for that same lock.
  if (m_reader.joinable()) m_reader.join();
  {
    std::lock_guard<std::mutex> guard(m_state_lock);
    for (std::atomic<int>* sock : {&m_read_sock, &m_write_sock}) {
      // The exchange takes the descriptor out of the member before it is closed, so a second close
      // finds -1 and cannot hit a number the system has since given to another file.
      int fd = sock->exchange(-1);
      if (fd >= 0) close(fd);
    }
    m_closing.store(false);
  }
  return 1;
}

int CCan_Comm_Udp::add_can_id(uint32_t id) {
  (void)id;
  return 1;
}

int CCan_Comm_Udp::add_node(int node) {
  (void)node;
  return 1;
}

// Nothing to start here: open_locked launches the reader together with the sockets.
int CCan_Comm_Udp::start_reader() { return 1; }

int CCan_Comm_Udp::read_port() const {
  int fd = m_read_sock.load();
  if (fd < 0) return 0;
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  // Asks the socket rather than the options, so a configured port of 0 yields the port the system
  // picked.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int CCan_Comm_Udp::PutData(const _can_frame* frame) {
  std::lock_guard<std::mutex> guard(m_state_lock);
  if (!m_opened.load()) {
    // A closing adapter and its own reader never open it again.
    if (m_closing.load() || t_reader_of == this) return 1;
    write_log("CCan_Comm_Udp::socket_open\n");
    open_locked();
  }
  CanUdpHeader header;
  header.sender = m_sender_id;
  header.type = CAN_UDP_TYPE_SEND;
  // The first datagram carries 1; after 65535 the 16-bit counter wraps to 0.
  header.sequence = ++m_sequence;
  uint8_t datagram[CAN_UDP_DATAGRAM_SIZE];
  CanUdpEncode(header, *frame, datagram);
  const bool sent = sendto(m_write_sock.load(), datagram, sizeof(datagram), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&m_destination),
                           sizeof(m_destination)) == static_cast<ssize_t>(sizeof(datagram));
  // A gateway network that stays unreachable is logged once, not at every
  // frame, until a datagram goes out again.
  if (!sent && !m_send_failing) write_log("CCan_Comm_Udp::PutData sendto - Error\n");
  m_send_failing = !sent;
  return 1;
}

void CCan_Comm_Udp::thread_udp_reader() {
  t_reader_of = this;
  write_log("CCan_Comm_Udp::thread_udp_reader - enter\n");
  int count = ++m_nreader_count;
  if (count > 1) write_log("CCan_Comm_Udp::m_nreader_count: %d\n", count);
  m_reader_running.store(true);
  // One byte more than a datagram, so a longer one shows its excess.
  uint8_t buf[CAN_UDP_DATAGRAM_SIZE + 1];
  while (m_opened.load()) {
    int fd = m_read_sock.load();
    if (fd < 0) break;
    // Waits for a datagram only: socket_close shuts the socket down, which
    // ends this wait (and every later one).
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!m_opened.load() || (p.revents & POLLIN) == 0) break;
    // A 40-byte datagram is cut to the 37 bytes of buf, which still differs from 36, so
    // CanUdpDecode rejects it instead of taking its first 36 bytes as a frame.
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    CanUdpHeader header;
    _can_frame frame;
    if (!CanUdpDecode(buf, static_cast<int>(n), header, frame)) continue;
    if (header.sender == m_sender_id || header.type != CAN_UDP_TYPE_ACCEPT) continue;
    if (m_options.on_frame) m_options.on_frame(frame);
  }
  --m_nreader_count;
  write_log("CCan_Comm_Udp::thread_udp_reader - leave\n");
  // Cleared after the last log line, because socket_close polls this flag to learn that the reader
  // is done.
  m_reader_running.store(false);
  t_reader_of = nullptr;
}
