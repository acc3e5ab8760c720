#include "network_svr.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "descriptor.h"
#include "eib_telegram.h"
#include "log.h"
#include "msg_ids.h"
#include "thread.h"

namespace {
constexpr int kDefaultSendTimeoutMs = 5000;
// The key of the accept and close lines in their limit.
constexpr const char* kAcceptLinesKey = "CNetwork_Svr::connections accepted";
// Key of a kind of line a logged-on connection can cause at every message.
std::string LinkLineKey(const char* kind, int conn) {
  return std::string("CNetwork_Svr::") + kind + ", connection " + std::to_string(conn);
}
constexpr size_t kDefaultMaxQueueBytes = 32u * 1024u * 1024u;
// The listen backlog when the system's largest cannot be read.
constexpr int kMinListenBacklog = 128;
// The port numbers a listener may be moved to.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 65535;
// Connections the acceptor takes from a queue that keeps filling before it
// joins the readers that ended.
constexpr int kAcceptsBetweenChores = 256;
// Queued messages of one connection handed to the socket in one call.
constexpr size_t kMaxMessagesPerWrite = 256;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The largest backlog the system grants a listening socket, so that a burst
// of connects waits in the queue instead of being dropped (and retried by
// the peers a second later).
int ListenBacklog() {
  int backlog = SOMAXCONN;
  if (FILE* f = OpenStream("/proc/sys/net/core/somaxconn", "r")) {
    int value = 0;
    if (fscanf(f, "%d", &value) == 1 && value > 0) backlog = value;
    fclose(f);
  }
  return std::max(backlog, kMinListenBacklog);
}

int OpenSpareDescriptor() { return OpenFile("/dev/null", O_RDONLY); }

std::string AddressText(uint32_t addr) {
  in_addr a{};
  a.s_addr = htonl(addr);
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

const char* KindText(CNetwork_Svr_Guard::Kind kind) {
  switch (kind) {
    case CNetwork_Svr_Guard::kConnectionRefused:
      return "connections refused";
    case CNetwork_Svr_Guard::kMessageRefused:
      return "messages refused";
    case CNetwork_Svr_Guard::kLogonRefused:
      return "logons refused";
    default:
      return "connections closed";
  }
}

std::string SummaryLine(uint32_t addr, CNetwork_Svr_Guard::Kind kind, int not_logged) {
  const std::string from =
      addr == CNetwork_Svr_Guard::kOtherAddresses ? "other addresses" : AddressText(addr);
  return std::string("CNetwork_Svr::") + KindText(kind) + " from " + from + " ... and " +
         std::to_string(not_logged) + " more\n";
}

// One place per kind in the bound of the whole server.
const char kRefusalKinds[CNetwork_Svr_Guard::kKinds] = {};
}  // namespace

struct CNetwork_Svr::Connection {
  // Nothing here throws once the memory is had: from then on the socket
  // number is the connection's.
  Connection(int conn_id, int fd, uint32_t peer_addr, std::string&& peer_text, bool local)
      : id(conn_id),
        addr(peer_addr),
        peer(std::move(peer_text)),
        local_peer(local),
        from_socket(fd >= 0),
        accepted_ms(link_io::now_ms()),
        sock(fd) {}

  const int id;
  const uint32_t addr;  // the peer's address, host byte order
  const std::string peer;
  const bool local_peer;   // from 127.0.0.1
  const bool from_socket;  // false: bytes served from memory
  const int64_t accepted_ms;
  CLinkSocket sock;  // the number is closed when the last holder lets go
  std::atomic<bool> subscribed{false};
  std::atomic<bool> logged_on{false};
  int refused = 0;  // reader thread only
  // Written under the server lock; a reader waiting for room reads it.
  std::atomic<bool> removed{false};
  // Under the server lock:
  std::deque<std::shared_ptr<std::vector<char>>> queue;
  size_t front_offset = 0;  // bytes of queue.front() already sent
  size_t queued_bytes = 0;
  int64_t last_progress_ms = 0;
};

CNetwork_Svr::CNetwork_Svr()
    : m_next_conn_id(1),
      m_port(0),
      m_listen_fd(-1),
      m_bound_port(0),
      m_started(false),
      m_listening(false),
      m_stop(false),
      m_log_network_in(true),
      m_send_timeout_ms(kDefaultSendTimeoutMs),
      m_max_queue_bytes(kDefaultMaxQueueBytes),
      m_max_connections(kDefaultMaxConnections),
      m_logon_timeout_ms(kDefaultLogonTimeoutMs) {}

CNetwork_Svr::~CNetwork_Svr() { stop(); }

void CNetwork_Svr::set_send_limits(int timeout_ms, size_t max_queue_bytes) {
  m_send_timeout_ms.store(timeout_ms);
  m_max_queue_bytes.store(max_queue_bytes);
}

int CNetwork_Svr::start(int port, const std::string& bind_address) {
  if (m_started.exchange(true)) return 0;
  m_port = port;
  m_asked_port.store(port);
  m_bind_address = bind_address;
  m_acceptor = StartThread(&CNetwork_Svr::thread_sock_acceptor, this);
  m_writer = StartThread(&CNetwork_Svr::thread_sock_writer, this);
  return 1;
}

void CNetwork_Svr::stop() {
  if (!m_started.load() || m_stop.exchange(true)) return;
  wake_writer();
  wake_acceptor();
  wake_room_waiters();
  wake_logon_waiters();
  if (m_acceptor.joinable()) m_acceptor.join();
  if (m_writer.joinable()) m_writer.join();
  const int handed = m_handed_fd.exchange(-1);
  if (handed >= 0) ::close(handed);
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (const ConnPtr& c : m_conns) c->sock.shutdown_both();
  }
  reap_readers(true);
  // What was left out is told before the server ends: once no reader is
  // left to count more (one that had not begun yet still writes its lines).
  log_summaries(link_io::now_ms(), true);
}

void CNetwork_Svr::wake_acceptor() { m_accept_wake.Signal(); }

void CNetwork_Svr::hold_accepting(bool hold) {
  m_hold_accepting.store(hold);
  if (!hold) wake_acceptor();
}

void CNetwork_Svr::wake_writer() {
  // One wake-up until the writer looks at the queues again, not one per
  // message.
  if (m_wake_pending.exchange(true)) return;
  m_writer_wake.Signal();
}

void CNetwork_Svr::reap_readers(bool all) {
  std::list<Reader> finished;
  {
    std::lock_guard<std::mutex> g(m_readers_lock);
    for (auto it = m_readers.begin(); it != m_readers.end();) {
      if (all || it->done->load()) {
        finished.push_back(std::move(*it));
        it = m_readers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Reader& r : finished)
    if (r.thread.joinable()) r.thread.join();
}

// ---------------------------------------------------------------------------
// Accepting and reading

int CNetwork_Svr::bind_listen_socket(int port) {
  // Not blocking: the acceptor takes every waiting connection on each wake
  // and stops when the queue is empty.
  int fd = OpenSocket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK);
  if (fd < 0) {
    write_log("CNetwork_Svr::socket_open error: %d\n", fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, m_bind_address.c_str(), &addr.sin_addr) != 1)
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
  const char* fault = nullptr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    write_log("CNetwork_Svr::error bind to port: %d\n", port);
    fault = "bind";
  } else if (::listen(fd, ListenBacklog()) != 0) {
    write_log("CNetwork_Svr::error listen\n");
    fault = "listen";
  }
  if (fault != nullptr) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool CNetwork_Svr::open_listen_socket() {
  // A port taken since the start's port could not be bound.
  if (m_handed_fd.load() >= 0) {
    move_listener();
    return true;
  }
  const int fd = bind_listen_socket(m_port);
  if (fd < 0) {
    for (int i = 0; i < 200 && !m_stop.load(); ++i) sleep_ms(10);
    return false;
  }
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    m_bound_port.store(ntohs(addr.sin_port));
  m_listen_fd = fd;
  return true;
}

bool CNetwork_Svr::set_port(int port) {
  if (port == m_asked_port.load() || port == m_bound_port.load()) return true;
  const int fd = open_port(port);
  if (fd < 0) return false;
  listen_on(fd, port);
  return true;
}

int CNetwork_Svr::open_port(int port) {
  if (port < kFirstPort || port > kLastPort) {
    write_log("CNetwork_Svr::error no port number: %d\n", port);
    return -1;
  }
  return bind_listen_socket(port);
}

void CNetwork_Svr::listen_on(int fd, int port) {
  m_handed_port.store(port);
  const int before = m_handed_fd.exchange(fd);
  if (before >= 0) ::close(before);  // handed over and not taken up yet
  m_asked_port.store(port);
  wake_acceptor();
}

void CNetwork_Svr::move_listener() {
  const int fd = m_handed_fd.exchange(-1);
  if (fd < 0) return;
  if (m_listen_fd >= 0) {
    ::shutdown(m_listen_fd, SHUT_RDWR);
    ::close(m_listen_fd);
  }
  m_listen_fd = fd;
  m_port = m_handed_port.load();
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    m_bound_port.store(ntohs(addr.sin_port));
  write_log("CNetwork_Svr listening on port %d\n", m_bound_port.load());
}

void CNetwork_Svr::thread_sock_acceptor() {
  write_log("CNetwork_Svr::thread_sock_acceptor - enter\n");
  while (!m_stop.load() && !open_listen_socket()) {
  }
  if (m_listen_fd >= 0) {
    m_owns_port.store(true);
    while (!m_stop.load() && m_hold_accepting.load()) {
      pollfd wake = {m_accept_wake.fd(), POLLIN, 0};
      if (::poll(&wake, 1, -1) > 0) m_accept_wake.Drain();
    }
    move_listener();  // a port change asked for while held
    m_listening.store(true);
    write_log("CNetwork_Svr listening on port %d\n", m_bound_port.load());
  }
  // Held in reserve for refusing a connection when the process is out of
  // descriptors: without one the connection would stay queued and every
  // poll would wake again at once.
  int spare_fd = OpenSpareDescriptor();

  while (!m_stop.load() && m_listen_fd >= 0) {
    reap_readers(false);
    // Sleeps until a connection arrives, a reader ends, the server stops or
    // a summary of refusals is due.
    pollfd pfd[2] = {{m_listen_fd, POLLIN, 0}, {m_accept_wake.fd(), POLLIN, 0}};
    const int64_t summary_ms = next_summary_ms(link_io::now_ms());
    int pr = ::poll(pfd, 2, summary_ms < 0 ? -1 : static_cast<int>(summary_ms));
    if (summary_ms >= 0) log_summaries(link_io::now_ms(), false);
    if (pr <= 0) continue;
    if (pfd[1].revents & POLLIN) {
      m_accept_wake.Drain();
      move_listener();
    }
    if (pfd[0].revents & POLLIN) accept_waiting(spare_fd);
  }
  if (spare_fd >= 0) ::close(spare_fd);
  if (m_listen_fd >= 0) {
    ::shutdown(m_listen_fd, SHUT_RDWR);
    ::close(m_listen_fd);
    m_listen_fd = -1;
  }
  write_log("CNetwork_Svr::thread_sock_acceptor - leave\n");
}

void CNetwork_Svr::accept_waiting(int& spare_fd) {
  for (int accepted = 0; !m_stop.load(); ++accepted) {
    // A queue that never empties does not hold up joining the ended readers
    // and the summaries.
    if (accepted > 0 && accepted % kAcceptsBetweenChores == 0) {
      reap_readers(false);
      if (next_summary_ms(link_io::now_ms()) == 0) log_summaries(link_io::now_ms(), false);
    }
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    const int fd = AcceptSocket(m_listen_fd, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // the queue is empty
      if ((errno == EMFILE || errno == ENFILE) && refuse_without_descriptor(spare_fd)) continue;
      write_log("CNetwork_Svr::accept error: %d\n", errno);
      sleep_ms(100);  // do not spin
      return;
    }
    try {
      enter_connection(fd, ntohl(peer.sin_addr.s_addr));
    } catch (const std::bad_alloc&) {
      write_log("CNetwork_Svr::accept error: out of memory\n");
    }
  }
}

const char* CNetwork_Svr::admit_locked(uint32_t addr, ConnPtr* evicted) {
  // Connections not logged on, per source address.
  std::map<uint32_t, int> pending;
  for (const ConnPtr& c : m_conns)
    if (!c->logged_on.load()) ++pending[c->addr];
  const auto here = pending.find(addr);
  const int pending_here = here == pending.end() ? 0 : here->second;
  if (pending_here >= kMaxPendingPerAddress) return "too many connections not logged on";
  if (m_conns.size() < static_cast<size_t>(m_max_connections.load())) return nullptr;
  // Full: a connection not logged on makes room, so that one that waits
  // never keeps another out. The oldest of the address worst off goes; a
  // newcomer from a fresh address thus outlasts the connections of every
  // address that churns, guesses or holds many, and all older ones.
  const int64_t now = link_io::now_ms();
  std::map<uint32_t, AddressRank> ranks;
  for (const auto& p : pending) {
    const CNetwork_Svr_Guard::Standing s = m_guard.standing(p.first, now);
    ranks[p.first] = {!s.right_logon, s.wrong_logons, s.churn, p.second};
  }
  ConnPtr victim;
  AddressRank worst;
  for (const ConnPtr& c : m_conns) {
    if (c->logged_on.load()) continue;
    // In the order they came: the first of the worst rank is the oldest.
    const AddressRank& rank = ranks[c->addr];
    if (!victim || worst < rank) {
      worst = rank;
      victim = c;
    }
  }
  if (!victim) return "too many connections";
  drop_locked(victim);
  *evicted = victim;
  return nullptr;
}

void CNetwork_Svr::enter_connection(int fd, uint32_t addr) {
  link_io::set_no_delay(fd);
  const int64_t now = link_io::now_ms();
  const char* why = nullptr;
  ConnPtr conn;
  ConnPtr evicted;
  bool fd_owned = false;  // by conn: closed when the last holder lets go
  std::string text;
  try {
    text = AddressText(addr);
    m_guard.count_connection(addr, now);
    // An address whose logon has to wait gets no connection meanwhile.
    if (m_guard.logon_wait_ms(addr, now) > 0) {
      why = "logon delayed after wrong logons";
    } else {
      std::lock_guard<std::mutex> g(m_lock);
      why = admit_locked(addr, &evicted);
      if (why == nullptr) {
        const bool local = addr == INADDR_LOOPBACK;
        std::string peer = text;
        auto made =
            std::make_shared<Connection>(m_next_conn_id++, fd, addr, std::move(peer), local);
        fd_owned = true;
        m_conns.push_back(made);
        conn = made;
        wake_writer();  // its logon deadline
      }
    }
  } catch (const std::bad_alloc&) {
    why = "no memory";
  }
  if (evicted)
    log_refusal_from(evicted->addr, CNetwork_Svr_Guard::kConnectionClosed,
                     "CNetwork_Svr::connection " + std::to_string(evicted->id) + " from " +
                         evicted->peer + " closed: room made for a new connection\n");
  if (!conn) {
    if (!fd_owned) ::close(fd);
    log_refused_connection(addr, text.c_str(), why);
    return;
  }
  bool started = false;
  {
    std::lock_guard<std::mutex> g(m_readers_lock);
    try {
      // The entry first: once the thread runs, nothing may fail.
      m_readers.push_back(Reader{std::thread(), std::make_shared<std::atomic<bool>>(false)});
      Reader& reader = m_readers.back();
      try {
        reader.thread = StartThread(&CNetwork_Svr::thread_sock_reader, this, conn, reader.done);
        started = true;
      } catch (const std::exception&) {
        m_readers.pop_back();
      }
    } catch (const std::bad_alloc&) {
    }
  }
  if (started) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    drop_locked(conn);
  }
  log_refused_connection(addr, text.c_str(), "no thread");
}

void CNetwork_Svr::thread_sock_reader(ConnPtr conn, std::shared_ptr<std::atomic<bool>> done) {
  link_io::CByteSource src(conn->sock.fd(), &m_stop, nullptr);
  src.set_read_ahead(link_io::kReadAheadBytes);
  run_connection(conn, src, nullptr);
  done->store(true);
  wake_acceptor();  // to be joined
}

void CNetwork_Svr::run_connection(const ConnPtr& conn, link_io::CByteSource& src,
                                  const std::function<void()>& before_close) {
  if (m_handlers.network_svr_connected) m_handlers.network_svr_connected(conn->id);
  // The lines of one connection per period for the whole server, however
  // many addresses connect; the others are counted into the summary.
  const bool lines = m_accept_lines.log(
      kAcceptLinesKey, link_io::now_ms(), "%sCNetwork_Svr::accept new connection from %s\n",
      conn->from_socket ? "CNetwork_Svr::thread_sock_reader - enter\n" : "", conn->peer.c_str());

  try {
    serve_connection(conn, src);
    if (before_close) before_close();
  } catch (const std::bad_alloc&) {
    // Only this connection ends; the others and the program go on.
    write_log("CNetwork_Svr::connection %d from %s closed: out of memory\n", conn->id,
              conn->peer.c_str());
  }

  {
    std::lock_guard<std::mutex> g(m_lock);
    if (!conn->removed) drop_locked(conn);
  }
  if (!lines) return;
  write_log("CNetwork_Svr::connection closed: %s\n", conn->peer.c_str());
  if (conn->from_socket) write_log("CNetwork_Svr::thread_sock_reader - leave\n");
}

void CNetwork_Svr::serve_memory(const uint8_t* bytes, size_t count, bool local,
                                const std::function<void()>& before_close) {
  ConnPtr conn;
  {
    std::lock_guard<std::mutex> g(m_lock);
    const uint32_t addr = local ? INADDR_LOOPBACK : INADDR_LOOPBACK + 1;
    conn = std::make_shared<Connection>(m_next_conn_id++, -1, addr, AddressText(addr), local);
    m_conns.push_back(conn);
  }
  link_io::CByteSource src(bytes, count);
  run_connection(conn, src, before_close);
}

bool CNetwork_Svr::refuse_without_descriptor(int& spare_fd) {
  if (spare_fd < 0) {
    spare_fd = OpenSpareDescriptor();
    if (spare_fd < 0) {
      log_refused_connection(0, "?", "no descriptor");
      sleep_ms(100);
      return true;
    }
  }
  ::close(spare_fd);
  sockaddr_in peer{};
  socklen_t len = sizeof(peer);
  const int fd = AcceptSocket(m_listen_fd, reinterpret_cast<sockaddr*>(&peer), &len);
  if (fd >= 0) ::close(fd);
  spare_fd = OpenSpareDescriptor();
  if (fd < 0) return false;
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
  log_refused_connection(ntohl(peer.sin_addr.s_addr), text, "no descriptor");
  return true;
}

void CNetwork_Svr::log_refused_connection(uint32_t addr, const char* peer, const char* why) {
  const CNetwork_Svr_Guard::Refusal r =
      m_guard.refusal(addr, CNetwork_Svr_Guard::kConnectionRefused, link_io::now_ms());
  if (!r.log) return;
  write_refusal_line(CNetwork_Svr_Guard::kConnectionRefused,
                     std::string("CNetwork_Svr::connection from ") + peer + " refused: " + why +
                         " (" + std::to_string(r.not_logged) + " more not logged)\n");
}

void CNetwork_Svr::write_refusal_line(CNetwork_Svr_Guard::Kind kind, const std::string& line) {
  std::vector<std::string> due;
  const bool admitted =
      m_refusal_lines.admit(&kRefusalKinds[kind], line.c_str(), link_io::now_ms(), &due);
  for (const std::string& summary : due) write_log_self_bounded("%s", summary.c_str());
  if (admitted) write_log_self_bounded("%s", line.c_str());
}

void CNetwork_Svr::log_refusal_from(uint32_t addr, CNetwork_Svr_Guard::Kind kind,
                                    const std::string& line) {
  const CNetwork_Svr_Guard::Refusal r = m_guard.refusal(addr, kind, link_io::now_ms());
  if (!r.log) return;
  if (r.not_logged > 0) write_refusal_line(kind, SummaryLine(addr, kind, r.not_logged));
  write_refusal_line(kind, line);
}

void CNetwork_Svr::log_send_failures(const std::vector<ConnPtr>& dropped) {
  for (const ConnPtr& c : dropped)
    log_refusal_from(c->addr, CNetwork_Svr_Guard::kConnectionClosed,
                     "CNetwork_Svr::send_msg error, removing socket\n");
}

void CNetwork_Svr::log_logon_refusal(int conn, const std::string& line) {
  uint32_t addr = 0;
  {
    std::lock_guard<std::mutex> g(m_lock);
    ConnPtr c = find_locked(conn);
    if (!c) {
      write_log("%s", line.c_str());
      return;
    }
    addr = c->addr;
  }
  log_refusal_from(addr, CNetwork_Svr_Guard::kLogonRefused, line);
}

void CNetwork_Svr::log_summaries(int64_t now, bool all) {
  for (const CNetwork_Svr_Guard::Summary& s : m_guard.take_summaries(now, all))
    write_refusal_line(s.kind, SummaryLine(s.addr, s.kind, s.not_logged));
  m_accept_lines.flush(now, all);
  std::vector<std::string> due;
  m_refusal_lines.flush(now, all, &due);
  for (const std::string& summary : due) write_log_self_bounded("%s", summary.c_str());
}

int64_t CNetwork_Svr::next_summary_ms(int64_t now) const {
  int64_t next = -1;
  for (const int64_t due : {m_guard.next_summary_ms(now), m_accept_lines.next_flush_ms(now),
                            m_refusal_lines.next_due_ms(now)}) {
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

bool CNetwork_Svr::refuse_before_logon(const ConnPtr& conn, link_io::CByteSource& src, int id,
                                       uint32_t size) {
  ++conn->refused;
  log_refusal_from(conn->addr, CNetwork_Svr_Guard::kMessageRefused,
                   "CNetwork_Svr::Msg - msg.typ " + std::to_string(id) + " refused, connection " +
                       std::to_string(conn->id) + " not logged on\n");
  if (conn->refused >= kMaxRefusedBeforeLogon) {
    // Counts against the address like a wrong logon.
    if (conn->from_socket) m_guard.count_failure(conn->addr, link_io::now_ms());
    log_refusal_from(conn->addr, CNetwork_Svr_Guard::kConnectionClosed,
                     "CNetwork_Svr::connection " + std::to_string(conn->id) + " from " +
                         conn->peer + " closed: " + std::to_string(conn->refused) +
                         " messages refused before logon\n");
    return false;
  }
  return size == 0 || src.discard(size) == 1;
}

bool CNetwork_Svr::payload_allowed(const ConnPtr& conn, uint32_t size) const {
  if (size > MSG_MAX_PAYLOAD) return false;
  return conn->logged_on.load() || size <= kMaxPayloadBeforeLogon;
}

void CNetwork_Svr::serve_connection(const ConnPtr& conn, link_io::CByteSource& src) {
  while (!m_stop.load()) {
    uint8_t raw[MSG_HEADER_SIZE];
    if (src.read_full(raw, sizeof(raw)) != static_cast<long>(sizeof(raw))) return;
    const _msg_header h = _msg_header::from_bytes(raw);
    const bool logged_on = conn->logged_on.load();
    if (h.cob_id != MSG_COB_ID) {
      if (!logged_on) {
        // Not a message header: nothing to read past.
        if (!refuse_before_logon(conn, src, h.id, 0)) return;
        continue;
      }
      // A peer of another make repeats this at every header: one line a
      // period per connection.
      m_accept_lines.log(LinkLineKey("unknown cob_id", conn->id), link_io::now_ms(),
                         "CNetwork_Svr::unknown cob_id: %d\n", h.cob_id);
      continue;
    }
    if (h.id == MSG_CLOSE) return;
    if (!logged_on && h.id != MSG_PASSWORD && h.id != MSG_KEEP_ALIVE) {
      if (!refuse_before_logon(conn, src, h.id, h.size)) return;
      continue;
    }
    if (h.id == MSG_LOGIC_DEBUG_ENABLE) conn->subscribed.store(true);
    if (h.id == MSG_LOGIC_DEBUG_DISABLE) conn->subscribed.store(false);

    if (!payload_allowed(conn, h.size)) {
      if (!logged_on) {
        write_log("CNetwork_Svr:: message too big\n");
        if (!refuse_before_logon(conn, src, h.id, h.size)) return;
        continue;
      }
      m_accept_lines.log(LinkLineKey("message too big", conn->id), link_io::now_ms(),
                         "CNetwork_Svr:: message too big\n");
      // Read past the payload so that it is never taken for headers.
      if (!src.discard(h.size)) return;
      continue;
    }
    if (h.id == MSG_PASSWORD && m_handlers.network_svr_logon) {
      if (!serve_logon(conn, src, h.size)) return;
      continue;
    }
    if (h.size == 0) {
      if (!hand_on(conn, h.id, 0, nullptr)) return;
      continue;
    }
    bool ended = false;
    char* buf = read_payload(src, h.size, ended);
    if (!buf) {
      write_log("CNetwork_Svr:: message lost\n");
      if (ended) return;
      continue;
    }
    if (h.id == MSG_NETVAR && h.size == sizeof(_eib_telegram) && m_log_network_in.load()) {
      _eib_telegram tel;
      memcpy(&tel, buf, sizeof(tel));
      DumpEibMsg("<-TCP: ", tel, nullptr);
    }
    if (!hand_on(conn, h.id, h.size, buf)) return;
  }
}

char* CNetwork_Svr::read_payload(link_io::CByteSource& src, uint32_t size, bool& ended) {
  // The buffer grows with the bytes that arrive: a header alone never
  // makes the server hold the whole size it names.
  constexpr size_t kFirstPiece = 64 * 1024;
  char* buf = nullptr;
  size_t have = 0;
  while (have < size) {
    const size_t want = std::min<size_t>(size, have == 0 ? kFirstPiece : 2 * have);
    char* grown = static_cast<char*>(realloc(buf, want));
    if (grown == nullptr) {
      free(buf);
      // Read past the rest, so that it is never taken for headers.
      ended = src.discard(size - have) != 1;
      return nullptr;
    }
    buf = grown;
    if (src.read_full(buf + have, want - have) != static_cast<long>(want - have)) {
      free(buf);
      ended = true;
      return nullptr;
    }
    have = want;
  }
  return buf;
}

bool CNetwork_Svr::serve_logon(const ConnPtr& conn, link_io::CByteSource& src, uint32_t size) {
  std::vector<char> payload(size);
  if (size > 0 && src.read_full(payload.data(), size) != static_cast<long>(size)) return false;
  // Bytes from memory have no address to hold back.
  const bool guarded = conn->from_socket;
  // The wait of the address and of the shared budget, on this connection's
  // own thread: the other connections are read on meanwhile.
  if (guarded && !logon_wait(conn)) return false;
  if (!reader_wait(conn, [&] { return answers_below(conn, kMaxAnswersBeforeLogon) ? 0 : -1; }))
    return false;
  m_handlers.network_svr_logon(size, size > 0 ? payload.data() : nullptr, conn->id);
  if (!guarded) return true;
  if (conn->logged_on.load()) {
    m_guard.logon_accepted(conn->addr, link_io::now_ms());
    return true;
  }
  if (!m_guard.count_failure(conn->addr, link_io::now_ms())) return true;
  log_refusal_from(conn->addr, CNetwork_Svr_Guard::kConnectionClosed,
                   "CNetwork_Svr::connection " + std::to_string(conn->id) + " from " + conn->peer +
                       " closed: wrong logons\n");
  // The answer goes out first (or the connection is dropped meanwhile).
  reader_wait(conn, [&] { return answers_below(conn, 1) ? 0 : -1; });
  return false;
}

bool CNetwork_Svr::hand_on(const ConnPtr& conn, int id, uint32_t size, char* payload) {
  if (!m_handlers.network_svr_received) {
    free(payload);
    return true;
  }
  if (!reader_wait(conn, [&] { return room_for(conn, size) ? 0 : -1; })) {
    free(payload);
    return false;
  }
  m_handlers.network_svr_received(id, size, payload, conn->id);
  return true;
}

bool CNetwork_Svr::answers_below(const ConnPtr& conn, size_t max) const {
  // Bytes from memory are not answered to anybody.
  if (!conn->from_socket) return true;
  std::lock_guard<std::mutex> g(m_lock);
  return conn->logged_on.load() || conn->queue.size() < max;
}

bool CNetwork_Svr::room_for(const ConnPtr& conn, uint32_t size) {
  if (!answers_below(conn, kMaxAnswersBeforeLogon)) return false;
  // Bytes from memory have no sender to hold back.
  if (!m_handlers.network_svr_room || !conn->from_socket) return true;
  return m_handlers.network_svr_room(conn->id, size);
}

bool CNetwork_Svr::reader_wait(const ConnPtr& conn, const std::function<int64_t()>& left) {
  if (left() == 0) return true;
  std::unique_lock<std::mutex> lock(m_room_lock);
  // Counted before the question is asked again: whoever frees room after
  // that answer sees the waiter and wakes it. The question is asked without
  // the lock (the program takes its own locks to answer); a wake-up between
  // the answer and the wait shows as a new generation.
  ++m_room_waiters;
  bool ready = false;
  while (!m_stop.load() && !conn->removed.load()) {
    const uint64_t generation = m_room_generation;
    lock.unlock();
    const int64_t wait_ms = left();
    lock.lock();
    if (wait_ms == 0) {
      ready = true;
      break;
    }
    const auto woken = [&] {
      return m_room_generation != generation || m_stop.load() || conn->removed.load();
    };
    if (wait_ms < 0)
      m_room_cv.wait(lock, woken);
    else
      m_room_cv.wait_for(lock, std::chrono::milliseconds(wait_ms), woken);
  }
  --m_room_waiters;
  return ready;
}

bool CNetwork_Svr::logon_wait(const ConnPtr& conn) {
  if (m_guard.logon_admit(conn->addr, link_io::now_ms()) == 0) return true;
  std::unique_lock<std::mutex> lock(m_logon_lock);
  ++m_logon_waiters;
  bool ready = false;
  const auto ended = [&] { return m_stop.load() || conn->removed.load(); };
  while (!ended()) {
    lock.unlock();
    const int64_t wait_ms = m_guard.logon_admit(conn->addr, link_io::now_ms());
    lock.lock();
    if (wait_ms == 0) {
      ready = true;
      break;
    }
    m_logon_cv.wait_for(lock, std::chrono::milliseconds(wait_ms), ended);
  }
  --m_logon_waiters;
  return ready;
}

void CNetwork_Svr::wake_logon_waiters() {
  { std::lock_guard<std::mutex> g(m_logon_lock); }
  m_logon_cv.notify_all();
}

void CNetwork_Svr::room_freed() {
  if (m_room_waiters.load() > 0) wake_room_waiters();
}

void CNetwork_Svr::wake_room_waiters() {
  {
    std::lock_guard<std::mutex> g(m_room_lock);
    ++m_room_generation;
  }
  m_room_cv.notify_all();
}

// ---------------------------------------------------------------------------
// Connection list and logon state

CNetwork_Svr::ConnPtr CNetwork_Svr::find_locked(int conn) const {
  for (const ConnPtr& c : m_conns)
    if (c->id == conn) return c;
  return nullptr;
}

void CNetwork_Svr::drop_locked(const ConnPtr& conn) {
  m_conns.remove(conn);
  conn->removed = true;
  conn->queue.clear();
  conn->front_offset = 0;
  conn->queued_bytes = 0;
  conn->sock.shutdown_both();                            // wakes its reader, which then ends
  if (m_room_waiters.load() > 0) wake_room_waiters();    // also one that waits for room
  if (m_logon_waiters.load() > 0) wake_logon_waiters();  // or for its logon's turn
}

int CNetwork_Svr::set_logged_on(int conn, bool on) {
  std::lock_guard<std::mutex> g(m_lock);
  ConnPtr c = find_locked(conn);
  if (!c) return 0;
  c->logged_on.store(on);
  // A reader held back for answers not yet read goes on.
  if (on && m_room_waiters.load() > 0) wake_room_waiters();
  return 1;
}

bool CNetwork_Svr::is_logged_on(int conn) const {
  std::lock_guard<std::mutex> g(m_lock);
  ConnPtr c = find_locked(conn);
  return c && c->logged_on.load();
}

bool CNetwork_Svr::is_subscribed(int conn) const {
  std::lock_guard<std::mutex> g(m_lock);
  ConnPtr c = find_locked(conn);
  return c && c->subscribed.load();
}

bool CNetwork_Svr::is_local_peer(int conn) const {
  std::lock_guard<std::mutex> g(m_lock);
  ConnPtr c = find_locked(conn);
  return c && c->local_peer;
}

std::string CNetwork_Svr::peer_text(int conn) const {
  std::lock_guard<std::mutex> g(m_lock);
  ConnPtr c = find_locked(conn);
  return c ? c->peer : std::string();
}

size_t CNetwork_Svr::connection_count() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_conns.size();
}

// ---------------------------------------------------------------------------
// Sending

bool CNetwork_Svr::enqueue_locked(const ConnPtr& conn,
                                  const std::shared_ptr<std::vector<char>>& msg) {
  if (conn->queue.empty()) conn->last_progress_ms = link_io::now_ms();
  conn->queue.push_back(msg);
  conn->queued_bytes += msg->size();
  return conn->queued_bytes <= m_max_queue_bytes.load();
}

int CNetwork_Svr::send_msg(int id, uint32_t size, const void* payload, int conn) {
  if (size > MSG_MAX_PAYLOAD) {
    write_log("CNetwork_Svr::send_msg - message size too big: ID: %d, size: %u\n", id, size);
    return 0;
  }
  if (id == MSG_NETVAR && size == sizeof(_eib_telegram) && payload) {
    _eib_telegram tel;
    memcpy(&tel, payload, sizeof(tel));
    DumpEibMsg("->TCP: ", tel, nullptr);
  }
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_conns.empty()) return 1;
  }
  // One copy of the message, shared by every connection it goes to.
  auto msg = std::make_shared<std::vector<char>>(link_io::build_message(id, size, payload));
  std::vector<ConnPtr> full;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (const ConnPtr& c : m_conns) {
      if (conn != 0 && c->id != conn) continue;
      if (conn == 0 && !c->logged_on.load()) continue;
      if (id == MSG_LOGIC_DEBUG_BLOCK && !c->subscribed.load()) continue;
      if (!enqueue_locked(c, msg)) full.push_back(c);
    }
    for (const ConnPtr& c : full) drop_locked(c);
  }
  log_send_failures(full);
  wake_writer();
  return 1;
}

int CNetwork_Svr::send_int(int id, int32_t value, int conn) {
  uint8_t payload[4];
  _msg_header::put32(payload, static_cast<uint32_t>(value));
  return send_msg(id, sizeof(payload), payload, conn);
}

int CNetwork_Svr::send_cmd(int id, int conn) { return send_msg(id, 0, nullptr, conn); }

int CNetwork_Svr::send_msg_except(int id, uint32_t size, const void* payload, int conn) {
  std::vector<int> targets;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (const ConnPtr& c : m_conns)
      if (c->id != conn && c->logged_on.load()) targets.push_back(c->id);
  }
  for (int target : targets) send_msg(id, size, payload, target);
  return 1;
}

// Writes what the socket takes now from the connection's queue, several
// waiting messages in one call. false when the socket failed.
bool CNetwork_Svr::write_some(const ConnPtr& conn) {
  // The messages being written stay alive here even if the connection is
  // dropped (and its queue cleared) meanwhile.
  std::shared_ptr<std::vector<char>> held[kMaxMessagesPerWrite];
  iovec iov[kMaxMessagesPerWrite];
  for (;;) {
    size_t count = 0;
    size_t offered = 0;
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (conn->removed || conn->queue.empty()) return true;
      size_t offset = conn->front_offset;
      for (const auto& msg : conn->queue) {
        if (count == kMaxMessagesPerWrite) break;
        held[count] = msg;
        iov[count].iov_base = msg->data() + offset;
        iov[count].iov_len = msg->size() - offset;
        offered += iov[count].iov_len;
        offset = 0;
        ++count;
      }
    }
    msghdr mh{};
    mh.msg_iov = iov;
    mh.msg_iovlen = count;
    const ssize_t rc = ::sendmsg(conn->sock.fd(), &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
    for (size_t i = 1; i < count; ++i) held[i].reset();
    const std::shared_ptr<std::vector<char>> first = std::move(held[0]);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Dropped meanwhile: the queue was cleared (only this thread pops).
    if (conn->removed || conn->queue.empty() || conn->queue.front() != first) return true;
    size_t sent = static_cast<size_t>(rc);
    conn->queued_bytes -= sent;
    conn->last_progress_ms = link_io::now_ms();
    bool popped = false;
    while (sent > 0) {
      const size_t rest = conn->queue.front()->size() - conn->front_offset;
      if (sent < rest) {
        conn->front_offset += sent;
        break;
      }
      sent -= rest;
      conn->queue.pop_front();
      conn->front_offset = 0;
      popped = true;
    }
    // Its reader may wait for its answers to be read.
    if (popped && !conn->logged_on.load() && m_room_waiters.load() > 0) wake_room_waiters();
    // The socket took less than it was offered: it is full for now.
    if (static_cast<size_t>(rc) < offered) return true;
  }
}

void CNetwork_Svr::thread_sock_writer() {
  write_log("CNetwork_Svr::thread_sock_writer - enter\n");
  for (;;) {
    // Cleared before the stop flag and the queues are looked at: what was
    // asked for before is seen below, what is asked for after wakes again.
    m_wake_pending.store(false);
    if (m_stop.load()) break;
    std::vector<ConnPtr> pending;
    int timeout = -1;  // nothing due: sleep until woken
    const int limit = m_send_timeout_ms.load();
    const int logon_limit = m_logon_timeout_ms.load();
    std::vector<ConnPtr> late;
    {
      std::lock_guard<std::mutex> g(m_lock);
      const int64_t now = link_io::now_ms();
      for (const ConnPtr& c : m_conns)
        if (!c->logged_on.load() && now - c->accepted_ms >= logon_limit) late.push_back(c);
      for (const ConnPtr& c : late) drop_locked(c);
      for (const ConnPtr& c : m_conns) {
        if (c->logged_on.load()) continue;
        const int64_t left = std::max<int64_t>(0, c->accepted_ms + logon_limit - now);
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
      }
      for (const ConnPtr& c : m_conns) {
        if (c->queue.empty()) continue;
        pending.push_back(c);
        int64_t left = c->last_progress_ms + limit - now;
        if (left < 0) left = 0;
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
      }
    }
    for (const ConnPtr& c : late)
      log_refusal_from(c->addr, CNetwork_Svr_Guard::kConnectionClosed,
                       "CNetwork_Svr::connection " + std::to_string(c->id) + " from " + c->peer +
                           " closed: no logon within " + std::to_string(logon_limit) + " ms\n");
    std::vector<pollfd> fds;
    fds.push_back(pollfd{m_writer_wake.fd(), POLLIN, 0});
    for (const ConnPtr& c : pending) fds.push_back(pollfd{c->sock.fd(), POLLOUT, 0});
    int pr = ::poll(fds.data(), fds.size(), timeout);
    if (pr < 0 && errno != EINTR) sleep_ms(10);
    if (fds[0].revents & POLLIN) m_writer_wake.Drain();

    std::vector<ConnPtr> failed;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (fds[i + 1].revents == 0) continue;
      if (!write_some(pending[i])) failed.push_back(pending[i]);
    }
    std::vector<ConnPtr> dropped;
    {
      std::lock_guard<std::mutex> g(m_lock);
      const int64_t now = link_io::now_ms();
      for (const ConnPtr& c : pending) {
        if (c->removed) continue;
        bool stalled = !c->queue.empty() && now - c->last_progress_ms >= limit;
        bool broken = false;
        for (const ConnPtr& f : failed) broken = broken || f == c;
        if (stalled || broken) {
          drop_locked(c);
          dropped.push_back(c);
        }
      }
    }
    log_send_failures(dropped);
  }
  write_log("CNetwork_Svr::thread_sock_writer - leave\n");
}
