// Server end of the TCP message link (runs in the daemon): one acceptor
// thread, one reader thread per connection and one writer thread that
// drains a bounded send queue per connection.
//
// A connection that has not logged on can do little: the logon (108) and
// the keep-alive (1000) are all it may send; anything else is refused where
// it is received (never handed on), and a connection that keeps sending
// refused messages, or has not logged on within the logon time, is closed.
// The number of connections is limited; one that cannot be served (limit,
// no thread) is refused with a log line. A full table makes room by
// dropping a connection not logged on, so that those never keep a newcomer
// out: the oldest from the address worst off (never known for a right
// logon, wrong logons, connecting again and again, the most connections).
// Logged-on connections are never dropped for room.
// Refusal lines are written once per source address, kind and period, the
// accept and close lines once per period for the whole server; the rest is
// counted into a summary line.
//
// Connections are named by a connection id (1, 2, ... never reused while the
// server lives), not by their socket number; 0 as a target means "every
// logged-on connection".
//
// A connection's reader hands a message on only when the program has room
// for it (network_svr_room); until then it reads nothing more from that
// socket, so TCP holds that sender back and no message is lost. Readers of
// other connections go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log_gate.h"
#include "log_limit.h"
#include "msg_header.h"
#include "network_client.h"
#include "network_svr_guard.h"
#include "thread.h"
#include "wake_fd.h"

// The functions the program installs; called on the connection's reader
// thread. Set before start().
struct NetworkSvrHandlers {
  // A connection was accepted and entered in the connection list.
  std::function<void(int conn)> network_svr_connected;
  // One complete message. payload is nullptr when size is 0, otherwise
  // allocated with malloc and owned by the callee, which frees it.
  // Without a handler the server frees it. A handler that runs out of
  // memory frees the payload and lets std::bad_alloc pass: the server then
  // closes that connection and goes on.
  std::function<void(int id, uint32_t size, char* payload, int conn)> network_svr_received;
  // A logon message (108) with its payload (nullptr when size is 0), on the
  // reader thread before the connection's next message is read; the callee
  // decides with set_logged_on and answers. Without it, 108 goes to
  // network_svr_received like every other message.
  std::function<void(uint32_t size, const char* payload, int conn)> network_svr_logon;
  // Whether network_svr_received can take a message of size payload bytes
  // from conn now. While it says no, the reader holds the message and waits
  // for room_freed (or the connection's end). Without it every message is
  // handed on at once. Not asked for bytes served from memory.
  std::function<bool(int conn, uint32_t size)> network_svr_room;
};

class CNetwork_Svr {
 public:
  // A connection that is not logged on may send payloads of at most this
  // many bytes (the password message is 64); larger ones are read and
  // dropped without being kept.
  static constexpr uint32_t kMaxPayloadBeforeLogon = 256;
  // Refused messages after which a connection that is not logged on is
  // closed.
  static constexpr int kMaxRefusedBeforeLogon = 20;
  // The refusal and close lines of all addresses together, per kind: ten a
  // period, then one line with the count of those left out.
  static constexpr LogBound kRefusalLines{10, 10.0 / 60, CNetwork_Svr_Guard::kRefusalLogPeriodMs};
  // Answers queued for a connection that is not logged on before it is no
  // longer read.
  static constexpr size_t kMaxAnswersBeforeLogon = 4;
  // Connections not logged on from one source address.
  static constexpr int kMaxPendingPerAddress = 8;
  static constexpr int kDefaultMaxConnections = 64;
  static constexpr int kDefaultLogonTimeoutMs = 10000;

  CNetwork_Svr();
  ~CNetwork_Svr();
  CNetwork_Svr(const CNetwork_Svr&) = delete;
  CNetwork_Svr& operator=(const CNetwork_Svr&) = delete;

  void set_handlers(const NetworkSvrHandlers& handlers) { m_handlers = handlers; }
  // A connection whose queued data makes no progress for timeout_ms, or
  // whose queue grows above max_queue_bytes, is dropped.
  // Defaults: 5000 ms, 32 MiB.
  void set_send_limits(int timeout_ms, size_t max_queue_bytes);
  // At most max connections at a time (default 64); a further one takes
  // the place of the one not logged on whose address is worst off, the
  // oldest of those (see admit_locked), or is refused at once when every
  // place holds a logged-on connection.
  void set_max_connections(int max) { m_max_connections.store(max); }
  // A connection that has not logged on timeout_ms after it was accepted is
  // closed (default 10 s).
  void set_logon_timeout_ms(int timeout_ms) { m_logon_timeout_ms.store(timeout_ms); }
  // Trace of received telegrams (daemon setting LogNetworkIn, default on).
  void set_log_network_in(bool on) { m_log_network_in.store(on); }

  // Starts the acceptor (which listens on the port of the given local
  // address; port 0: any free port, see listen_port()) and the writer.
  // 0 when already started.
  int start(int port, const std::string& bind_address = "0.0.0.0");
  // Ends accepting and writing, ends every connection and waits for all
  // threads. The server cannot be started again.
  void stop();

  // Moves the listener to another port while connections stay: the new
  // port is bound at once, on the caller's thread, and the old one closed
  // only once the new one listens. False when port is no port number
  // (1-65535) or cannot be bound (another program holds it; with a line):
  // the old port stays listening. The port asked for last, or the one
  // listened on, changes nothing (true).
  bool set_port(int port);
  // The two halves of set_port, for a caller that has more to do between
  // them: a socket listening on port, or -1 as set_port gives false; then
  // listen_on(fd, port) makes it the listener (the server owns fd from
  // then on), or the caller closes it.
  int open_port(int port);
  void listen_on(int fd, int port);
  // The port asked for last (start or set_port), 0 before start.
  int port() const { return m_asked_port.load(); }

  bool is_listening() const { return m_listening.load(); }
  // While held (set before start), the acceptor binds its port but accepts
  // no connection and does not say it listens; connections wait in the
  // queue of the port until the hold ends.
  void hold_accepting(bool hold);
  // The port is bound (also while accepting is held).
  bool owns_port() const { return m_owns_port.load(); }
  // The bound port once listening, else 0.
  int listen_port() const { return m_bound_port.load(); }

  // Queues a message for one connection (conn > 0) or for every logged-on
  // connection (conn 0). Id 12 only reaches subscribed connections.
  // Returns 0 only when the message is too large. Never waits for a socket.
  int send_msg(int id, uint32_t size, const void* payload, int conn);
  int send_int(int id, int32_t value, int conn);
  int send_cmd(int id, int conn);
  // Every logged-on connection except conn. Returns 1.
  int send_msg_except(int id, uint32_t size, const void* payload, int conn);

  // The program took messages off its queues: readers that wait for room
  // ask network_svr_room again. Cheap when nobody waits.
  void room_freed();

  // Logon state, set by the message dispatcher after an accepted password.
  // 0 when the connection is unknown.
  int set_logged_on(int conn, bool on);
  bool is_logged_on(int conn) const;
  bool is_subscribed(int conn) const;
  // True when the connection comes from 127.0.0.1, the machine's own
  // loopback address.
  bool is_local_peer(int conn) const;
  // Writes a refused logon's line of conn's source address (a whole line,
  // from the program), unless one was written in this period.
  void log_logon_refusal(int conn, const std::string& line);
  // The peer's address as text ("" when the connection is unknown).
  std::string peer_text(int conn) const;
  size_t connection_count() const;

  // Serves bytes from memory as one connection would send them, from
  // 127.0.0.1 (local) or another loopback address: the same logon gate,
  // framing and handlers as for a socket, on the caller's thread. Once the
  // bytes are read, before_close runs while the connection still exists (the
  // caller handles what arrived); then it ends and what the server queued
  // for it is dropped. For fuzzing; the server need not be started.
  void serve_memory(const uint8_t* bytes, size_t count, bool local,
                    const std::function<void()>& before_close);

 private:
  struct Connection;
  typedef std::shared_ptr<Connection> ConnPtr;

  void thread_sock_acceptor();
  void thread_sock_reader(ConnPtr conn, std::shared_ptr<std::atomic<bool>> done);
  void thread_sock_writer();
  bool open_listen_socket();
  // A listening socket on port of the bound address, or -1 (with a line).
  int bind_listen_socket(int port);
  // Takes up the socket listen_on() handed over (acceptor thread).
  void move_listener();
  // Enters every connection that waits in the listen queue, until it is
  // empty (or the server stops).
  void accept_waiting(int& spare_fd);
  // Connected handler, the messages of src, before_close (when given), the
  // connection's end.
  void run_connection(const ConnPtr& conn, link_io::CByteSource& src,
                      const std::function<void()>& before_close);
  void serve_connection(const ConnPtr& conn, link_io::CByteSource& src);
  // The size bytes of a payload in a malloc'd buffer (the caller's); nullptr
  // when memory ran out (the payload then read past) or src ended (ended).
  char* read_payload(link_io::CByteSource& src, uint32_t size, bool& ended);
  bool payload_allowed(const ConnPtr& conn, uint32_t size) const;
  // The 108 of a connection: waits while its address (or, for an address
  // not known for a right logon, the budget all such share) must wait,
  // decides through network_svr_logon and counts the outcome for the
  // address.
  // False when the connection is to end.
  bool serve_logon(const ConnPtr& conn, link_io::CByteSource& src, uint32_t size);
  // Hands one message to network_svr_received once the program has room for
  // it; false (the payload freed) when the connection or the server ends
  // meanwhile.
  bool hand_on(const ConnPtr& conn, int id, uint32_t size, char* payload);
  // Waits on conn's reader thread until left() is 0: left() > 0 asks again
  // at the latest after that many ms, < 0 when woken (room_freed, a write to
  // a connection not logged on, a logon). False when the connection was
  // dropped or the server stops first.
  bool reader_wait(const ConnPtr& conn, const std::function<int64_t()>& left);
  // Waits on conn's reader thread until its logon may be answered (its
  // address's own wait and the shared budget). Only time, the connection's
  // end or the server's stop wake it: the many logons an attack keeps
  // waiting are not woken by every answer and every freed room. False when
  // the connection was dropped or the server stops first.
  bool logon_wait(const ConnPtr& conn);
  void wake_logon_waiters();
  // Whether conn may hand on a message of size bytes now: the program has
  // room, and a connection not logged on has few answers waiting.
  bool room_for(const ConnPtr& conn, uint32_t size);
  // Whether a connection not logged on has fewer than max answers waiting.
  bool answers_below(const ConnPtr& conn, size_t max) const;
  void wake_room_waiters();
  // Counts one refused message of a connection that is not logged on (its
  // payload of size bytes is read past); false when the connection is to
  // be closed.
  bool refuse_before_logon(const ConnPtr& conn, link_io::CByteSource& src, int id, uint32_t size);
  // Out of descriptors: refuses the next waiting connection with the help
  // of the spare descriptor (closed for the moment of the accept, then
  // opened again). False when nothing could be accepted.
  bool refuse_without_descriptor(int& spare_fd);
  // Logs a refused connection, once per address and period (with the
  // number of the refusals not logged).
  void log_refused_connection(uint32_t addr, const char* peer, const char* why);
  // Writes a refusal line of addr unless one of its kind was written in
  // this period.
  void log_refusal_from(uint32_t addr, CNetwork_Svr_Guard::Kind kind, const std::string& line);
  // The line of connections dropped because their data did not go out, once
  // per address and period like the other close lines.
  void log_send_failures(const std::vector<ConnPtr>& dropped);
  // Writes the summaries of the periods that ended by now (all: of every
  // period).
  void log_summaries(int64_t now, bool all);
  // Writes a refusal or close line of kind (or the guard's summary of
  // them) under the bound of the whole server.
  void write_refusal_line(CNetwork_Svr_Guard::Kind kind, const std::string& line);
  // Under m_lock, in the acceptor: whether a connection from addr can be
  // entered; the connection not logged on that makes room for it is put
  // into *evicted (and dropped). Null, or why it is refused.
  const char* admit_locked(uint32_t addr, ConnPtr* evicted);
  // How badly off a source address is when the table is full, the worst
  // last: one never known for a right logon; then one with wrong logons;
  // then one that connects again and again; then one that holds more
  // connections not logged on.
  struct AddressRank {
    bool unknown = true;
    bool wrong_logons = false;
    int churn = 0;
    int pending = 0;
    bool operator<(const AddressRank& o) const {
      if (unknown != o.unknown) return o.unknown;
      if (wrong_logons != o.wrong_logons) return o.wrong_logons;
      if (churn != o.churn) return churn < o.churn;
      return pending < o.pending;
    }
  };
  // Milliseconds until the next summary (refusals, accepts) is due; -1:
  // none waits.
  int64_t next_summary_ms(int64_t now) const;
  // Enters the accepted fd (from addr, host byte order) as a connection and
  // starts its reader; otherwise logs why not and closes the fd.
  void enter_connection(int fd, uint32_t addr);
  ConnPtr find_locked(int conn) const;
  // Under m_lock: takes the connection out, ends it, clears its queue.
  void drop_locked(const ConnPtr& conn);
  // Under m_lock: appends to one queue; false when that overflowed it.
  bool enqueue_locked(const ConnPtr& conn, const std::shared_ptr<std::vector<char>>& msg);
  bool write_some(const ConnPtr& conn);
  void wake_writer();
  void wake_acceptor();
  void reap_readers(bool all);

  NetworkSvrHandlers m_handlers;

  mutable CCriticalSection m_lock;  // m_conns and every connection's queue
  std::list<ConnPtr> m_conns;
  int m_next_conn_id;

  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Readers waiting for room sleep on m_room_cv; m_room_waiters counts
  // them, so that room_freed costs nothing while none waits.
  std::mutex m_room_lock;
  std::condition_variable m_room_cv;
  std::atomic<int> m_room_waiters{0};
  uint64_t m_room_generation = 0;  // under m_room_lock: counts wake-ups
  // Logons waiting for their turn sleep on m_logon_cv.
  std::mutex m_logon_lock;
  std::condition_variable m_logon_cv;
  std::atomic<int> m_logon_waiters{0};

  std::mutex m_readers_lock;
  std::list<Reader> m_readers;

  int m_port;                         // acceptor thread once started
  std::atomic<int> m_asked_port{0};   // start(), listen_on()
  std::atomic<int> m_handed_fd{-1};   // listen_on(), taken up by the acceptor
  std::atomic<int> m_handed_port{0};  // the port of m_handed_fd
  std::string m_bind_address;
  int m_listen_fd;                          // owned by the acceptor thread
  CWakeFd m_writer_wake;                    // wakes the writer
  CWakeFd m_accept_wake;                    // wakes the acceptor: a reader ended, or stop
  std::atomic<bool> m_wake_pending{false};  // m_writer_wake signalled since the writer looked
  std::atomic<int> m_bound_port;
  std::atomic<bool> m_started;
  std::atomic<bool> m_listening;
  std::atomic<bool> m_owns_port{false};
  std::atomic<bool> m_hold_accepting{false};
  std::atomic<bool> m_stop;
  std::atomic<bool> m_log_network_in;
  std::atomic<int> m_send_timeout_ms;
  std::atomic<size_t> m_max_queue_bytes;
  std::atomic<int> m_max_connections;
  std::atomic<int> m_logon_timeout_ms;
  CNetwork_Svr_Guard m_guard;
  // Accepted connections, and the framing faults of logged-on connections.
  CLogLimit m_accept_lines{CNetwork_Svr_Guard::kRefusalLogPeriodMs};
  // The refusal and close lines of every address together, per kind: the
  // guard writes one per address, this bounds them for the whole server,
  // however many addresses there are.
  CLogGate m_refusal_lines{kRefusalLines};
  std::thread m_acceptor;
  std::thread m_writer;
};
