// Client end of the TCP message link (runs in the panel program) and the
// socket helpers both link ends share.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "msg_header.h"

// A TCP socket number with exactly one owner: the number is closed when the
// last holder lets go, so a reused number never mixes two connections.
// Other threads end a connection with shutdown_both(), never with close.
class CLinkSocket {
 public:
  explicit CLinkSocket(int fd) : m_fd(fd) {}
  ~CLinkSocket();
  CLinkSocket(const CLinkSocket&) = delete;
  CLinkSocket& operator=(const CLinkSocket&) = delete;

  int fd() const { return m_fd; }
  // Shuts both directions down; a blocked read or write returns at once.
  void shutdown_both();

 private:
  int m_fd;
};

namespace link_io {

// Where a link reader takes its bytes from: a connected socket, or bytes in
// memory, so that the readers of both link ends can also run without a
// socket (fuzzing feeds them this way).
class CByteSource {
 public:
  // Every received byte is added to *rx_counter when one is given; reading
  // ends early once *stop is set.
  CByteSource(int fd, const std::atomic<bool>* stop, std::atomic<uint32_t>* rx_counter)
      : m_fd(fd), m_stop(stop), m_rx_counter(rx_counter) {}
  // The bytes stay the caller's and must outlive the source.
  CByteSource(const uint8_t* bytes, size_t count) : m_bytes(bytes), m_left(count) {}

  // Reads exactly count bytes. Returns count, or the result of the read that
  // ended early (0: closed by the peer or the bytes ran out, -1: error or
  // stop set between reads).
  long read_full(void* buf, size_t count);
  // Reads and throws away count bytes (the payload of a refused message), so
  // the stream stays in step. 1 when all were read, 0 otherwise.
  int discard(uint64_t count);
  // Sockets only: each read takes up to bytes more than asked for, kept
  // for the next reads, so that messages that arrived together are read
  // with one call.
  void set_read_ahead(size_t bytes) { m_ahead.resize(bytes); }
  // Bytes read ahead wait (the next read needs no call).
  bool has_read_ahead() const { return m_ahead_pos < m_ahead_end; }
  int fd() const { return m_fd; }
  // Only for bytes in memory: none are left.
  bool at_end() const { return m_fd < 0 && m_left == 0; }

 private:
  int m_fd = -1;
  const std::atomic<bool>* m_stop = nullptr;
  std::atomic<uint32_t>* m_rx_counter = nullptr;
  const uint8_t* m_bytes = nullptr;
  size_t m_left = 0;
  std::vector<char> m_ahead;
  size_t m_ahead_pos = 0;
  size_t m_ahead_end = 0;
};

// Header and payload in one buffer. payload may be nullptr when size is 0.
std::vector<char> build_message(int32_t id, uint32_t size, const void* payload);

// Sends the whole buffer, looping over partial writes, without SIGPIPE.
// Waits for writability at most timeout_ms in all. Returns the bytes sent;
// *timed_out tells whether the deadline ended it.
size_t send_all(int fd, const char* data, size_t len, int timeout_ms, bool* timed_out);

// Monotonic milliseconds.
int64_t now_ms();

// Every message of the link goes out when it is sent: the link's messages
// are small and each side answers few of them, so a message held back for
// the acknowledgement of the one before would wait for the peer's delayed
// acknowledgement (tens of milliseconds). The writers batch what waits
// themselves.
void set_no_delay(int fd);

// What a link reader reads ahead of the message it is reading, so that
// messages that arrived together are read with one call.
constexpr size_t kReadAheadBytes = 65536;

}  // namespace link_io

// One received message as a batch holds it.
struct NetworkClientMessage {
  int id = 0;
  std::vector<char> payload;
};

// The functions a program installs to take part in the link. Calls happen
// on the reader thread (received messages, in owner-reads mode, go to no
// handler: see take_message). Empty slots are skipped.
struct NetworkClientHandlers {
  // The connection is up (the panel sends its password message from here).
  std::function<void(int sock)> network_client_connected;
  // One complete message; payload is nullptr when size is 0. The payload
  // stays the link's and is freed after the call returns.
  std::function<void(int id, uint32_t size, const char* payload)> network_client_received;
  // When set, received messages come here instead of to
  // network_client_received: those that arrived together, in order, at
  // most a few hundred at a time; nothing is held back waiting for more.
  // The handler may take the messages out of the batch.
  std::function<void(std::vector<NetworkClientMessage>& batch)> network_client_received_batch;
  // The socket was closed (also after every failed connection attempt).
  std::function<void()> network_client_disconnected;
};

class CNetwork_Client {
 public:
  CNetwork_Client();
  ~CNetwork_Client();
  CNetwork_Client(const CNetwork_Client&) = delete;
  CNetwork_Client& operator=(const CNetwork_Client&) = delete;

  // Set before start().
  void set_handlers(const NetworkClientHandlers& handlers) { m_handlers = handlers; }
  // Server host name or address text and port; read again on every
  // connection attempt, so it may be changed while running.
  void set_server(const std::string& host, int port);
  // Pause after a failed connection attempt (default 5000 ms).
  void set_reconnect_interval_ms(int ms) { m_reconnect_ms.store(ms); }
  // Pause before connecting again after a connection ended: first_ms after
  // one on which the program logged on, doubled after each that ended
  // without a logon (the peer closed it before or at logon), up to max_ms.
  // Defaults 1000 and 30000 ms.
  void set_reconnect_pause_ms(int first_ms, int max_ms);
  // The program's logon on the current connection was accepted: the pause
  // after the connection ends starts again from its first length.
  void logon_succeeded();
  // The program has something new to log on with: a pause before the next
  // connection attempt ends at once (the pause does not grow less for it).
  void connect_now();
  // With network_client_received_batch: after handing over a batch that
  // came within this long of the reader being ready for it (a stream), the
  // reader lets this long pass before it reads again, so that a stream of
  // messages goes over in batches of what arrived meanwhile. A batch after
  // a quiet spell of at least this long goes over at once and the reader
  // reads again at once. Default 0: no pause.
  void set_batch_interval_ms(int ms) { m_batch_interval_ms.store(ms); }
  // Longest wait for the socket to take a message (default 60000 ms).
  void set_send_timeout_ms(int ms) { m_send_timeout_ms.store(ms); }
  // Owner-reads mode (set before start()): the client's thread only
  // connects, and connects again after a connection ends; the received
  // messages stay in the socket until the owner takes them with
  // take_message() on its own thread, when read_wake_fd() is readable.
  // A message then costs the owner no hand-over from another thread, and a
  // peer that sends faster than the owner takes is held back by the
  // socket, not queued in memory. False when the wake-up descriptor could
  // not be opened (the client then stays in reader-thread mode).
  bool set_owner_reads();
  // Owner-reads mode: readable while the connected socket holds bytes or
  // its end (one descriptor for every connection, open as long as the
  // client); -1 in reader-thread mode.
  int read_wake_fd() const { return m_read_wake_fd; }
  // Owner-reads mode, owner's thread: the next received message, from the
  // bytes read ahead or read from the socket without waiting. False when
  // no whole message is there (then no byte waits read ahead); a
  // connection that ended or failed is dropped (the client's thread
  // connects again).
  bool take_message(NetworkClientMessage& msg);
  // Owner's thread: bytes of a following message were read ahead with the
  // last one taken. read_wake_fd() does not wake for them: an owner that
  // may wait in a nested loop before it takes again wakes itself.
  bool has_read_ahead() const { return m_take.ahead_pos < m_take.ahead_end; }

  // 0 once closed; otherwise starts the reader when it is not running and
  // returns 1.
  int start();
  // 1 when the whole message went out, else 0. Safe from every thread;
  // messages of different threads never interleave. Before the program
  // logged on on the connection (logon_succeeded), only the logon's own
  // messages go (the password, the keep-alive and the farewell): every
  // other is refused, since the peer may be no server that takes it.
  int send_msg(int id, uint32_t size, const void* payload);
  int send_int(int id, int32_t value);
  int send_cmd(int id);
  // Drops the connection; the reader connects again.
  void disconnect();
  // Sends MSG_CLOSE, ends the connection and the reader for good.
  void close();

  // Reads messages from bytes in memory as the reader thread reads them from
  // the socket, handing each to network_client_received, until the bytes
  // end. Only for a client that is not started.
  void read_memory(const uint8_t* bytes, size_t count);

  // The socket is connected (the program may not have logged on yet).
  bool is_connected() const { return m_connected.load(); }
  // Connected, and the program logged on on this connection: the server
  // takes its messages.
  bool is_logged_on() const { return m_connected.load() && m_logged_on.load(); }
  bool is_reader_running() const { return m_reader_running.load(); }
  // The connected socket number, -1 while there is none.
  int get_socket() const;

  // Every byte received / handed to the socket by any client; never reset.
  static std::atomic<uint32_t> m_nrx_bytes;
  static std::atomic<uint32_t> m_ntx_bytes;

 private:
  void thread_sock_reader();
  bool connect_once();
  // sock: the socket src reads (dropped when reading fails), null in memory.
  void read_one_message(link_io::CByteSource& src, const std::shared_ptr<CLinkSocket>& sock);
  // Hands a message to network_client_received, or adds it to the batch.
  void deliver(int id, uint32_t size, const char* payload);
  // Hands the gathered batch to network_client_received_batch; false when
  // there was none.
  bool hand_over_batch();
  // After a hand-over: the pause of set_batch_interval_ms when the batch
  // came within it of ready_at (the end of the last hand-over or pause);
  // ready_at becomes now.
  void pause_in_stream(std::chrono::steady_clock::time_point& ready_at);
  std::shared_ptr<CLinkSocket> current_socket() const;
  // Waits up to ms, ending early when stop is set or connect_now() is called.
  void wait_ms(int ms);
  // Before a new connection: the pause due after the last one ended.
  void pause_after_connection();
  // Owner-reads mode, client's thread: lets read_wake_fd() watch sock
  // while it is the current socket, then waits until it no longer is.
  void wait_while_current(const std::shared_ptr<CLinkSocket>& sock);
  // Owner-reads mode: reads up to count bytes of sock without waiting. The
  // bytes read; 0 when none are there or the connection ended (then it is
  // dropped).
  size_t take_bytes(const std::shared_ptr<CLinkSocket>& sock, void* buf, size_t count);
  // Owner-reads mode: reads what the socket holds into the read-ahead
  // bytes (none may wait there). False when nothing was read.
  bool take_ahead(const std::shared_ptr<CLinkSocket>& sock);

  NetworkClientHandlers m_handlers;

  mutable std::mutex m_state_lock;         // m_sock, m_host, m_port, the pause
  std::condition_variable m_sock_changed;  // m_sock was dropped, m_stop set or connect_now
  std::shared_ptr<CLinkSocket> m_sock;
  std::string m_host;
  int m_port;
  // The pause before the next connection (under m_state_lock).
  int m_pause_first_ms;
  int m_pause_max_ms;
  int m_pause_ms;            // the length of the pause after the next connection
  int m_pause_wait_ms = 0;   // the pause due now
  bool m_pause_due = false;  // a connection ended since the last pause
  // The program logged on on the current connection (written under
  // m_state_lock, read by send_msg without it).
  std::atomic<bool> m_logged_on{false};
  bool m_connect_now = false;

  std::mutex m_send_lock;  // one message at a time on the wire

  std::atomic<bool> m_stop;
  std::atomic<bool> m_connected;
  std::atomic<bool> m_reader_running;
  std::atomic<int> m_reconnect_ms;
  std::atomic<int> m_send_timeout_ms;
  std::atomic<int> m_batch_interval_ms{0};
  std::thread m_reader;
  // Reader thread only: messages read but not yet handed over.
  std::vector<NetworkClientMessage> m_batch;

  // Owner-reads mode: the epoll set that holds the current socket.
  int m_read_wake_fd = -1;
  // Counts the changes of m_sock (changed under m_state_lock).
  std::atomic<uint64_t> m_sock_generation{0};
  // Owner's thread only: the message take_message() is reading.
  struct TakeState {
    std::shared_ptr<CLinkSocket> sock;  // the connection it belongs to
    uint64_t generation = 0;            // m_sock_generation when sock was looked up
    uint8_t header[MSG_HEADER_SIZE] = {};
    size_t header_got = 0;
    int id = 0;
    std::vector<char> payload;
    size_t payload_got = 0;
    uint64_t discard = 0;     // bytes of a refused payload still to skip
    std::vector<char> ahead;  // read ahead: [ahead_pos, ahead_end) wait
    size_t ahead_pos = 0;
    size_t ahead_end = 0;
  };
  TakeState m_take;
};
