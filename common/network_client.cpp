/*
 * Keeps one TCP connection to a server, reconnects when it ends, and carries messages made of a
 * 16-byte header and a payload. A reader thread opens and connects the socket and then reads
 * messages for the handlers; in owner-reads mode it stops at connecting, and the owner collects
 * the messages with take_message(). Sending runs in the caller's thread under m_send_lock. The
 * current socket, its generation number and the pause settings are shared under m_state_lock. The
 * socket is reference counted, so disconnect() can take it away while another thread still uses
 * it.
 */
#include "network_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>

#include "descriptor.h"
#include "ipv4_text.h"
#include "log.h"
#include "msg_ids.h"
#include "thread.h"

// ---------------------------------------------------------------------------
// Shared socket helpers

CLinkSocket::~CLinkSocket() {
  // This runs when the last shared_ptr goes, so the descriptor number cannot be reused while a
  // thread still reads or sends with it.
  if (m_fd >= 0) {
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
  }
}

// Wakes a thread blocked in recv() or poll() on this socket, while the number itself stays open
// for it.
void CLinkSocket::shutdown_both() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

namespace link_io {

// The steady clock does not follow changes of the system time, so deadlines computed from it keep
// their length.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Returns count once all bytes are there, 0 at the end of the input and a negative value on an
// error or a stop. Bytes copied before a failure are not reported, so the caller cannot resume the
// read.
long CByteSource::read_full(void* buf, size_t count) {
  char* p = static_cast<char*>(buf);
  if (m_fd < 0) {
    if (m_left < count) {
      // Dropping the short rest makes the following reads fail too, instead of starting in the
      // middle of a message.
      m_left = 0;
      return 0;
    }
    memcpy(p, m_bytes, count);
    m_bytes += count;
    m_left -= count;
    return static_cast<long>(count);
  }
  size_t got = 0;
  // What was read ahead comes first.
  auto take_ahead = [&] {
    const size_t n = std::min(count - got, m_ahead_end - m_ahead_pos);
    if (n == 0) return;  // nothing ahead (the buffer may not exist yet)
    memcpy(p + got, m_ahead.data() + m_ahead_pos, n);
    m_ahead_pos += n;
    got += n;
  };
  take_ahead();
  while (got < count) {
    // The flag is seen only between two recv() calls. A recv() that already blocks ends when the
    // socket is shut down.
    if (m_stop && m_stop->load()) return -1;
    // Small reads go through the read-ahead buffer, large ones straight
    // into the caller's.
    const bool ahead = count - got < m_ahead.size();
    // The read-ahead buffer is used up whenever the loop gets here, so refilling it from its start
    // loses nothing. While the buffer has no size, each read goes straight to the caller.
    ssize_t rc = ahead ? ::recv(m_fd, m_ahead.data(), m_ahead.size(), 0)
                       : ::recv(m_fd, p + got, count - got, 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return static_cast<long>(rc);
    if (m_rx_counter) m_rx_counter->fetch_add(static_cast<uint32_t>(rc));
    if (ahead) {
      m_ahead_pos = 0;
      m_ahead_end = static_cast<size_t>(rc);
      take_ahead();
    } else {
      got += static_cast<size_t>(rc);
    }
  }
  return static_cast<long>(got);
}

// Returns 1 when all bytes were skipped and 0 when reading failed. For example, 40000 bytes go in
// pieces of 16384, 16384 and 7232.
int CByteSource::discard(uint64_t count) {
  char chunk[16384];
  while (count > 0) {
    size_t part = count < sizeof(chunk) ? static_cast<size_t>(count) : sizeof(chunk);
    if (read_full(chunk, part) != static_cast<long>(part)) return 0;
    count -= part;
  }
  return 1;
}

// Turns off Nagle's algorithm, so a small message does not wait for the acknowledgement of the one
// before.
void set_no_delay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Header and payload share one buffer so that they can go out in a single send. A null payload
// with a size above 0 is sent as zero bytes, since the vector starts zeroed.
std::vector<char> build_message(int32_t id, uint32_t size, const void* payload) {
  std::vector<char> msg(MSG_HEADER_SIZE + static_cast<size_t>(size));
  _msg_header(id, size).to_bytes(reinterpret_cast<uint8_t*>(msg.data()));
  if (size > 0 && payload) memcpy(msg.data() + MSG_HEADER_SIZE, payload, size);
  return msg;
}

// Returns how many bytes the kernel took; fewer than len means failure, and timed_out tells a
// timeout from an error. One deadline covers the whole buffer, so a peer that reads slowly cannot
// extend it with each piece.
size_t send_all(int fd, const char* data, size_t len, int timeout_ms, bool* timed_out) {
  *timed_out = false;
  const int64_t deadline = now_ms() + timeout_ms;
  size_t sent = 0;
  while (sent < len) {
    // MSG_DONTWAIT leaves the waiting to poll(), which knows the deadline. MSG_NOSIGNAL turns a
    // closed peer into an error code instead of a SIGPIPE that would end the process.
    ssize_t rc = ::send(fd, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (rc > 0) {
      sent += static_cast<size_t>(rc);
      continue;
    }
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    int64_t left = deadline - now_ms();
    if (left <= 0) {
      *timed_out = true;
      break;
    }
    pollfd pfd{fd, POLLOUT, 0};
    int pr = ::poll(&pfd, 1, static_cast<int>(left));
    if (pr == 0) {
      *timed_out = true;
      break;
    }
    // A poll() interrupted by a signal goes round again with the time that is left. A socket error
    // makes poll() return above 0, and the next send() then reports it.
    if (pr < 0 && errno != EINTR) break;
  }
  return sent;
}

}  // namespace link_io

// ---------------------------------------------------------------------------
// CNetwork_Client

std::atomic<uint32_t> CNetwork_Client::m_nrx_bytes{0};
// Both counters are static, so they add up the traffic of all client objects in the process, and
// they wrap at 2^32.
std::atomic<uint32_t> CNetwork_Client::m_ntx_bytes{0};

namespace {
// The fixed wait after a failed connection attempt. A connection that was up and then ended is
// followed by the growing pause instead, which starts at kDefaultPauseFirstMs.
constexpr int kDefaultReconnectMs = 5000;
constexpr int kDefaultSendTimeoutMs = 60000;
constexpr int kDefaultServerPort = 19001;
constexpr int kSocketRetryMs = 1000;
constexpr int kDefaultPauseFirstMs = 1000;
constexpr int kDefaultPauseMaxMs = 30000;
// Whether a message goes before the program logged on: the logon itself,
// and what only keeps the link alive while the logon waits.
bool SentBeforeLogon(int id) {
  return id == MSG_PASSWORD || id == MSG_KEEP_ALIVE || id == MSG_CLOSE;
}
// The most messages handed over at once.
constexpr size_t kBatchMax = 256;

// Owner-reads mode: the wake-up set stops watching sock (before its end is
// shut down, so that the ended socket wakes nobody).
void Unwatch(int wake_fd, const std::shared_ptr<CLinkSocket>& sock) {
  // Callers hold m_state_lock, as wait_while_current() does when it adds the socket, and their
  // reference keeps the descriptor open for this call.
  if (wake_fd >= 0 && sock) epoll_ctl(wake_fd, EPOLL_CTL_DEL, sock->fd(), nullptr);
}
}  // namespace

CNetwork_Client::CNetwork_Client()
    : m_port(kDefaultServerPort),
      m_pause_first_ms(kDefaultPauseFirstMs),
      m_pause_max_ms(kDefaultPauseMaxMs),
      m_pause_ms(kDefaultPauseFirstMs),
      m_stop(false),
      m_connected(false),
      m_reader_running(false),
      m_reconnect_ms(kDefaultReconnectMs),
      m_send_timeout_ms(kDefaultSendTimeoutMs) {}

CNetwork_Client::~CNetwork_Client() {
  // Set first, so that the reader, once woken, sees the stop and does not open a new connection.
  m_stop.store(true);
  std::shared_ptr<CLinkSocket> sock;
  {
    std::lock_guard<std::mutex> g(m_state_lock);
    sock.swap(m_sock);
    ++m_sock_generation;
    Unwatch(m_read_wake_fd, sock);
  }
  // The lock taken between setting m_stop and this call closes a gap: a waiter has either seen the
  // flag or is already waiting, so the wake-up is not lost.
  m_sock_changed.notify_all();
  if (sock) sock->shutdown_both();
  if (m_reader.joinable()) {
    if (m_reader.get_id() == std::this_thread::get_id())
      m_reader.detach();
    else
      m_reader.join();
  }
  // Closed last, because the reader adds sockets to this set until it ends.
  if (m_read_wake_fd >= 0) ::close(m_read_wake_fd);
}

// Has to be called before start(), since the reader thread looks at the descriptor without a lock.
// Calling it again keeps the existing set.
bool CNetwork_Client::set_owner_reads() {
  if (m_read_wake_fd < 0) m_read_wake_fd = OpenEpoll();
  if (m_read_wake_fd < 0) write_log("CNetwork_Client::epoll error %d\n", errno);
  return m_read_wake_fd >= 0;
}

// Takes effect with the next connection attempt; a connection that is up stays.
void CNetwork_Client::set_server(const std::string& host, int port) {
  std::lock_guard<std::mutex> g(m_state_lock);
  m_host = host;
  m_port = port;
}

// Only the number is returned, without a reference, so it is good no longer than the connection
// itself.
int CNetwork_Client::get_socket() const {
  auto sock = current_socket();
  return sock ? sock->fd() : -1;
}

std::shared_ptr<CLinkSocket> CNetwork_Client::current_socket() const {
  std::lock_guard<std::mutex> g(m_state_lock);
  return m_sock;
}

// A repeated call leaves the running thread alone. After a stop the client cannot be started again
// and 0 is returned.
int CNetwork_Client::start() {
  if (m_stop.load()) return 0;
  if (!m_reader_running.load() && !m_reader.joinable()) {
    m_reader_running.store(true);
    m_reader = StartThread(&CNetwork_Client::thread_sock_reader, this);
  }
  return 1;
}

// A negative first pause becomes 0, and a maximum below the first is raised to it: 1000 and 500
// give 1000 for both. The growing pause starts over.
void CNetwork_Client::set_reconnect_pause_ms(int first_ms, int max_ms) {
  std::lock_guard<std::mutex> g(m_state_lock);
  m_pause_first_ms = std::max(first_ms, 0);
  m_pause_max_ms = std::max(max_ms, m_pause_first_ms);
  m_pause_ms = m_pause_first_ms;
}

// Opens send_msg() for all ids and puts the pause back to its first value, so only connections
// without a logon make it grow.
void CNetwork_Client::logon_succeeded() {
  std::lock_guard<std::mutex> g(m_state_lock);
  m_logged_on = true;
  m_pause_ms = m_pause_first_ms;
}

void CNetwork_Client::connect_now() {
  {
    std::lock_guard<std::mutex> g(m_state_lock);
    // The flag stays set until a wait uses it up, so a request made while the reader is not
    // waiting shortens its next wait.
    m_connect_now = true;
  }
  m_sock_changed.notify_all();
}

void CNetwork_Client::wait_ms(int ms) {
  std::unique_lock<std::mutex> g(m_state_lock);
  m_sock_changed.wait_for(g, std::chrono::milliseconds(ms),
                          [&] { return m_stop.load() || m_connect_now; });
  m_connect_now = false;
}

// Waits once per ended connection, as the due flag is cleared here. The length is copied out first
// because wait_ms() takes the same non-recursive lock.
void CNetwork_Client::pause_after_connection() {
  int pause;
  {
    std::lock_guard<std::mutex> g(m_state_lock);
    if (!m_pause_due) return;
    m_pause_due = false;
    pause = m_pause_wait_ms;
  }
  wait_ms(pause);
}

void CNetwork_Client::disconnect() {
  write_log("CNetwork_Client::disconnect()\n");
  // The exchange lets just one of several concurrent calls count the connection as ended, so the
  // pause is not doubled twice for it.
  const bool was_connected = m_connected.exchange(false);
  std::shared_ptr<CLinkSocket> sock;
  {
    std::lock_guard<std::mutex> g(m_state_lock);
    // A connection that ended is followed by a pause, so that a peer that
    // closes every connection is not flooded with new ones; without a
    // logon on it, the pause after the next one is longer.
    if (was_connected) {
      // The current value is kept for this wait before it doubles for the next. By default,
      // connections without a logon are followed by 1000, 2000, 4000, 8000, 16000 and then 30000
      // ms.
      m_pause_wait_ms = m_pause_ms;
      if (!m_logged_on) {
        m_pause_ms = std::min(m_pause_max_ms, std::max(1, m_pause_ms) * 2);
        write_log("CNetwork_Client::connection ended without logon, next attempt in %d ms\n",
                  m_pause_wait_ms);
      }
      m_pause_due = true;
    }
    m_logged_on = false;
    sock.swap(m_sock);
    // The changed number tells take_message() to look the socket up again.
    ++m_sock_generation;
    Unwatch(m_read_wake_fd, sock);
  }
  m_sock_changed.notify_all();
  // The number itself is closed by its last holder (see CLinkSocket).
  if (sock) sock->shutdown_both();
  // Called without the lock held, so the handler may call methods that take it. It also runs after
  // a failed connection attempt.
  if (m_handlers.network_client_disconnected) m_handlers.network_client_disconnected();
}

void CNetwork_Client::close() {
  write_log("CNetwork_Client::close()\n");
  // Has to come before m_stop is set, because send_msg() refuses everything after that.
  send_cmd(MSG_CLOSE);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Cleared before disconnect(), which then sees no ended connection and plans no pause.
  m_connected.store(false);
  m_stop.store(true);
  disconnect();
  if (!m_reader.joinable() || m_reader.get_id() == std::this_thread::get_id()) return;
  for (int i = 0; i < 2000 && m_reader_running.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The join is needed even when m_reader_running is already false, since the thread clears that
  // flag before its last steps.
  m_reader.join();
}

// Returns 1 when the kernel took the whole message, which does not mean that the peer has read it,
// and 0 otherwise. Before the logon only the ids of SentBeforeLogon() pass.
int CNetwork_Client::send_msg(int id, uint32_t size, const void* payload) {
  if (m_stop.load() || !m_connected.load()) return 0;
  if (!m_logged_on.load() && !SentBeforeLogon(id)) {
    write_log("CNetwork_Client::send_msg - not logged on, not sent: ID: %d\n", id);
    return 0;
  }
  std::shared_ptr<CLinkSocket> sock = current_socket();
  if (!sock) return 0;
  if (size > MSG_MAX_PAYLOAD) {
    write_log("CNetwork_Client::send_msg - message size too big: ID: %d, size: %u\n", id, size);
    return 0;
  }
  std::vector<char> msg = link_io::build_message(id, size, payload);
  bool timed_out = false;
  size_t sent;
  {
    // Keeps the bytes of messages from different threads from mixing. The send timeout starts once
    // the lock is held.
    std::lock_guard<std::mutex> g(m_send_lock);
    sent =
        link_io::send_all(sock->fd(), msg.data(), msg.size(), m_send_timeout_ms.load(), &timed_out);
  }
  m_ntx_bytes.fetch_add(static_cast<uint32_t>(sent));
  if (timed_out) {
    write_log("CNetwork_Client::send_msg - send timeout\n");
    // The comparison protects a newer connection from being dropped for a failure on the old one.
    if (current_socket() == sock) disconnect();
    return 0;
  }
  if (sent != msg.size()) {
    // Part of a message went out: the stream cannot continue in step.
    if (sent > 0 && current_socket() == sock) disconnect();
    return 0;
  }
  return 1;
}

// Sends the value in the header's byte order, lowest byte first: 1 goes out as 01 00 00 00.
int CNetwork_Client::send_int(int id, int32_t value) {
  uint8_t payload[4];
  _msg_header::put32(payload, static_cast<uint32_t>(value));
  return send_msg(id, sizeof(payload), payload);
}

int CNetwork_Client::send_cmd(int id) { return send_msg(id, 0, nullptr); }

bool CNetwork_Client::connect_once() {
  std::string host;
  int port;
  {
    // Host and port are copied so that the name lookup, which can take long, runs without the
    // lock.
    std::lock_guard<std::mutex> g(m_state_lock);
    host = m_host;
    port = m_port;
  }
  // When the lookup fails, the host text itself is tried as a dotted address; a name then fails in
  // inet_pton().
  std::string ip = host;
  char text[INET_ADDRSTRLEN] = "";
  std::string official;
  if (LookupHostIPv4(host.c_str(), text, sizeof(text), official)) {
    write_log("%s = %s\n", official.c_str(), text);
    ip = text;
  } else {
    write_log("CNetwork_Client::error gethostbyname\n");
  }
  write_log("CNetwork_Client::using server ip: %s\n", ip.c_str());

  std::shared_ptr<CLinkSocket> sock = current_socket();
  if (!sock) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return false;

  // Connect without blocking so that close() is never held up by a slow peer.
  int fd = sock->fd();
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // Waiting in slices of 50 ms bounds how long a stop goes unnoticed here.
    while (!m_stop.load()) {
      pollfd pfd{fd, POLLOUT, 0};
      int pr = ::poll(&pfd, 1, 50);
      if (pr == 0 || (pr < 0 && errno == EINTR)) continue;
      // A failed connect also ends the poll, so the outcome has to be read from SO_ERROR.
      int err = 0;
      socklen_t len = sizeof(err);
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      ok = (pr > 0 && err == 0);
      break;
    }
  }
  // Back to blocking mode, because the reader relies on recv() waiting for data.
  fcntl(fd, F_SETFL, flags);
  if (ok) link_io::set_no_delay(fd);
  return ok && !m_stop.load();
}

// Reads one header and its payload and passes them to deliver(). A null sock means the bytes come
// from memory, so a failure then ends no connection.
void CNetwork_Client::read_one_message(link_io::CByteSource& src,
                                       const std::shared_ptr<CLinkSocket>& sock) {
  // Reading failed: a socket that is still the current one is dropped
  // (after what came before the failure is handed over).
  auto drop = [&] {
    hand_over_batch();
    if (sock && current_socket() == sock) disconnect();
  };
  uint8_t raw[MSG_HEADER_SIZE];
  long rc = src.read_full(raw, sizeof(raw));
  if (rc != static_cast<long>(sizeof(raw))) {
    if (m_stop.load()) return;
    write_log("CNetwork_Client::rc %d\n", static_cast<int>(rc));
    drop();
    return;
  }
  const _msg_header h = _msg_header::from_bytes(raw);
  if (h.cob_id != MSG_COB_ID) {
    write_log("CNetwork_Client::unknown cob_id: %d\n", h.cob_id);
    return;
  }
  // The limit is 4194288 bytes, 4 MiB less the header, and is checked before any memory is
  // requested.
  if (h.size > MSG_MAX_PAYLOAD) {
    write_log("CNetwork_Client::read message too big, ID: %d,size: %u\n", h.id, h.size);
    // Its payload is read and dropped so that it is never taken for headers.
    if (!src.discard(h.size) && !m_stop.load()) drop();
    return;
  }
  if (h.size == 0) {
    deliver(h.id, 0, nullptr);
    return;
  }
  // malloc() reports a lack of memory as null, so the payload can be skipped and the stream stays
  // in step.
  char* buf = static_cast<char*>(malloc(h.size));
  if (!buf) {
    write_log("CNetwork_Client::read out of memory, ID: %d,size: %u\n", h.id, h.size);
    if (!src.discard(h.size)) drop();
    return;
  }
  rc = src.read_full(buf, h.size);
  if (rc == static_cast<long>(h.size)) {
    deliver(h.id, h.size, buf);
  } else if (!m_stop.load()) {
    write_log("CNetwork_Client::rc %d\n", static_cast<int>(rc));
    drop();
  }
  // The buffer lives only until deliver() returns, so a handler has to copy what it wants to keep.
  free(buf);
}

// With a batch handler set, messages are copied and collected until hand_over_batch(); otherwise
// the single handler is called at once.
void CNetwork_Client::deliver(int id, uint32_t size, const char* payload) {
  if (m_stop.load()) return;
  if (m_handlers.network_client_received_batch) {
    m_batch.emplace_back();
    m_batch.back().id = id;
    if (size > 0) m_batch.back().payload.assign(payload, payload + size);
    return;
  }
  if (m_handlers.network_client_received) m_handlers.network_client_received(id, size, payload);
}

// Returns true when messages were waiting, even if a stop meant that they were dropped instead of
// handed over.
bool CNetwork_Client::hand_over_batch() {
  if (m_batch.empty()) return false;
  if (!m_stop.load()) m_handlers.network_client_received_batch(m_batch);
  m_batch.clear();
  return true;
}

void CNetwork_Client::pause_in_stream(std::chrono::steady_clock::time_point& ready_at) {
  const std::chrono::milliseconds pause(m_batch_interval_ms.load());
  const auto now = std::chrono::steady_clock::now();
  // A batch that came after a quiet spell of at least the pause is no part
  // of a stream: the reader waits for the next at once, so that messages at
  // a pace slower than the pause cost no wake-up more than their own.
  if (pause.count() <= 0 || now - ready_at >= pause) {
    ready_at = now;
    return;
  }
  std::this_thread::sleep_for(pause);
  ready_at = std::chrono::steady_clock::now();
}

// Runs bytes held in memory through the same message reading as a connection, in the caller's
// thread, and hands over what was collected at the end.
void CNetwork_Client::read_memory(const uint8_t* bytes, size_t count) {
  link_io::CByteSource src(bytes, count);
  while (!src.at_end()) read_one_message(src, nullptr);
  hand_over_batch();
}

// Each round makes sure of a socket, then of a connection, and then reads one message or waits in
// owner-reads mode. A disconnect by another thread is noticed in the next round, which starts
// again with a new socket.
void CNetwork_Client::thread_sock_reader() {
  write_log("CNetwork_Client::thread_sock_reader - enter\n");
  m_reader_running.store(true);
  std::unique_ptr<link_io::CByteSource> src;
  std::shared_ptr<CLinkSocket> src_sock;
  std::chrono::steady_clock::time_point ready_at{};
  while (!m_stop.load()) {
    if (!current_socket()) {
      pause_after_connection();
      if (m_stop.load()) break;
      write_log("CNetwork_Client::connect()\n");
      int fd = OpenSocket(AF_INET, SOCK_STREAM);
      if (fd < 0) {
        write_log("CNetwork_Client::socket_open error\n");
        wait_ms(kSocketRetryMs);
        continue;
      }
      std::lock_guard<std::mutex> g(m_state_lock);
      // Stored before connecting, so that disconnect() and the destructor can already reach the
      // socket during the attempt.
      m_sock = std::make_shared<CLinkSocket>(fd);
      ++m_sock_generation;
    }
    if (!m_connected.load()) {
      if (connect_once()) {
        // Set before the handler runs, so the handler can already send the logon.
        m_connected.store(true);
        if (m_handlers.network_client_connected) m_handlers.network_client_connected(get_socket());
      } else if (!m_stop.load()) {
        // m_connected is still false here, so disconnect() plans no growing pause and the fixed
        // wait applies.
        disconnect();
        wait_ms(m_reconnect_ms.load());
      }
    }
    std::shared_ptr<CLinkSocket> sock = current_socket();
    if (!m_connected.load() || !sock) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (m_read_wake_fd >= 0) {
      wait_while_current(sock);
      continue;
    }
    // One source per connection: what it read ahead belongs to that one.
    if (sock != src_sock) {
      src = std::make_unique<link_io::CByteSource>(sock->fd(), &m_stop, &m_nrx_bytes);
      src->set_read_ahead(link_io::kReadAheadBytes);
      src_sock = sock;
    }
    read_one_message(*src, sock);
    // Messages that arrived together go over together; none waits for the
    // socket's next bytes.
    if ((!src->has_read_ahead() || m_batch.size() >= kBatchMax) && hand_over_batch())
      pause_in_stream(ready_at);
    // Giving up the reader's references lets the old descriptor close before the pause and the
    // next connection.
    if (current_socket() != sock) {
      src.reset();
      src_sock.reset();
    }
  }
  hand_over_batch();
  m_reader_running.store(false);
  // Removes a socket that the thread stored after close() had already run its own disconnect().
  if (current_socket()) disconnect();
  write_log("CNetwork_Client::thread_sock_reader - leave\n");
}

// ---------------------------------------------------------------------------
// Owner-reads mode

void CNetwork_Client::wait_while_current(const std::shared_ptr<CLinkSocket>& sock) {
  std::unique_lock<std::mutex> g(m_state_lock);
  // Checked under the lock that disconnect() swaps under, so a socket that was just replaced is
  // not added to the set after its removal.
  if (m_sock != sock || m_stop.load()) return;
  epoll_event ev{};
  // Without EPOLLET the set stays ready while bytes are unread, so an owner that stops early is
  // woken again.
  ev.events = EPOLLIN;
  ev.data.fd = sock->fd();
  if (epoll_ctl(m_read_wake_fd, EPOLL_CTL_ADD, sock->fd(), &ev) != 0) {
    write_log("CNetwork_Client::epoll_ctl error %d\n", errno);
  }
  // connect_now() notifies this condition too; the predicate sends the thread back to waiting.
  m_sock_changed.wait(g, [&] { return m_stop.load() || m_sock != sock; });
}

// Reads without blocking. A result of 0 means nothing is there yet, the client is stopping or the
// connection ended, which is then dropped here. The count must not be 0, as recv() would return 0
// as if the peer had closed.
size_t CNetwork_Client::take_bytes(const std::shared_ptr<CLinkSocket>& sock, void* buf,
                                   size_t count) {
  for (;;) {
    const ssize_t rc = ::recv(sock->fd(), buf, count, MSG_DONTWAIT);
    if (rc > 0) {
      m_nrx_bytes.fetch_add(static_cast<uint32_t>(rc));
      return static_cast<size_t>(rc);
    }
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (m_stop.load()) return 0;
    write_log("CNetwork_Client::rc %d\n", static_cast<int>(rc));
    if (current_socket() == sock) disconnect();
    return 0;
  }
}

bool CNetwork_Client::take_ahead(const std::shared_ptr<CLinkSocket>& sock) {
  TakeState& t = m_take;
  if (t.ahead.empty()) t.ahead.resize(link_io::kReadAheadBytes);
  // The buffer is refilled from its start, so callers must have used up what was read ahead
  // before.
  t.ahead_pos = 0;
  t.ahead_end = take_bytes(sock, t.ahead.data(), t.ahead.size());
  return t.ahead_end > 0;
}

// Returns true with one whole message in msg, or false when none is complete yet. A partly read
// message stays in m_take and the next call continues it. As m_take has no lock, calls must not
// overlap.
bool CNetwork_Client::take_message(NetworkClientMessage& msg) {
  // The socket is looked up only when it changed since the last take.
  if (m_sock_generation.load() != m_take.generation) {
    std::shared_ptr<CLinkSocket> current;
    uint64_t generation;
    {
      std::lock_guard<std::mutex> g(m_state_lock);
      current = m_sock;
      // Read under the same lock as m_sock, so that the number belongs to the socket copied with
      // it.
      generation = m_sock_generation.load();
    }
    // A new connection starts a new stream.
    if (current != m_take.sock) {
      // Drops a half-read message and the bytes read ahead from the old connection, which would
      // otherwise be taken as the start of the new stream.
      m_take = TakeState{};
      m_take.sock = current;
    }
    m_take.generation = generation;
  }
  const std::shared_ptr<CLinkSocket> sock = m_take.sock;
  if (!sock || m_stop.load()) return false;
  TakeState& t = m_take;
  // Moves up to count of the bytes read ahead to dest; the number moved.
  const auto take = [&t](void* dest, size_t count) {
    const size_t n = std::min(count, t.ahead_end - t.ahead_pos);
    if (n > 0 && dest != nullptr) memcpy(dest, t.ahead.data() + t.ahead_pos, n);
    t.ahead_pos += n;
    return n;
  };
  // Every byte read ahead goes into the message being read before the
  // socket is read again, so none waits read ahead when this returns false.
  for (;;) {
    if (t.discard > 0) {
      t.discard -= take(nullptr, t.discard);
      if (t.discard > 0 && !take_ahead(sock)) return false;
      continue;
    }
    if (t.header_got < sizeof(t.header)) {
      // A header may arrive in parts: after 10 bytes header_got is 10, and a later call adds the
      // missing 6.
      t.header_got += take(t.header + t.header_got, sizeof(t.header) - t.header_got);
      if (t.header_got < sizeof(t.header)) {
        if (!take_ahead(sock)) return false;
        continue;
      }
      const _msg_header h = _msg_header::from_bytes(t.header);
      if (h.cob_id != MSG_COB_ID) {
        write_log("CNetwork_Client::unknown cob_id: %d\n", h.cob_id);
        t.header_got = 0;
        continue;
      }
      if (h.size > MSG_MAX_PAYLOAD) {
        write_log("CNetwork_Client::read message too big, ID: %d,size: %u\n", h.id, h.size);
        // Its payload is read and dropped so that it is never taken for headers.
        t.header_got = 0;
        t.discard = h.size;
        continue;
      }
      // A payload read ahead whole goes to msg at once.
      if (h.size <= t.ahead_end - t.ahead_pos) {
        msg.id = h.id;
        const char* from = t.ahead.data() + t.ahead_pos;
        msg.payload.assign(from, from + h.size);
        t.ahead_pos += h.size;
        t.header_got = 0;
        return true;
      }
      // header_got stays at 16 while the payload is incomplete, so the next call skips the header
      // step. An empty payload does not get here, as the shortcut above takes it.
      t.id = h.id;
      t.payload.resize(h.size);
      t.payload_got = 0;
    }
    if (t.payload_got < t.payload.size()) {
      t.payload_got += take(t.payload.data() + t.payload_got, t.payload.size() - t.payload_got);
      const size_t missing = t.payload.size() - t.payload_got;
      if (missing == 0) continue;
      // A large rest goes straight into the payload.
      if (missing >= link_io::kReadAheadBytes) {
        // Bytes are still missing, so the read-ahead buffer is empty and reading past it keeps the
        // order. It also saves a copy.
        const size_t n = take_bytes(sock, t.payload.data() + t.payload_got, missing);
        if (n == 0) return false;
        t.payload_got += n;
      } else if (!take_ahead(sock)) {
        return false;
      }
      continue;
    }
    msg.id = t.id;
    msg.payload = std::move(t.payload);
    // A moved-from vector has no guaranteed content, so a new one is put in its place.
    t.payload = std::vector<char>();
    t.header_got = 0;
    return true;
  }
}
