// UDP telegram broadcast between daemons: a small datagram link with a
// 20-byte header (CNetwork) and its telegram carrier (CEibNetwork).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "eib_telegram.h"
#include "log_limit.h"
#include "wake_fd.h"

#pragma pack(push, 1)
struct _udp_msg_header {
  uint8_t zero;           // 0
  char magic[3];          // "EIB"
  uint32_t sender_id;     // process id + instance
  uint16_t type;          // payload type, 0: telegram
  uint16_t reserved1;     // 0
  uint16_t length;        // payload length set by the sender
  uint16_t total_length;  // 20 + payload bytes
  uint16_t sequence;      // 1 for the first datagram of a link
  uint16_t reserved2;     // 0

  // Wire form (little-endian numbers).
  void to_bytes(uint8_t out[20]) const;
  static _udp_msg_header from_bytes(const uint8_t in[20]);
};
#pragma pack(pop)

static_assert(sizeof(_udp_msg_header) == 20, "_udp_msg_header is a 20-byte wire record");

constexpr int UDP_HEADER_SIZE = 20;
constexpr int UDP_MAX_DATAGRAM = 236;
constexpr int UDP_MAX_PAYLOAD = UDP_MAX_DATAGRAM - UDP_HEADER_SIZE;
// Wrong datagrams (another program on the port) are logged at most this
// many times per period, then once that further ones go unlogged.
constexpr int UDP_WRONG_LOG_LINES = 10;
constexpr int UDP_WRONG_LOG_PERIOD_S = 3600;
// How long socket_close waits for the reader to leave before it logs that
// it still runs (and joins it all the same).
constexpr int kReaderLeaveWaitMs = 2000;

class CNetwork {
 public:
  CNetwork();
  virtual ~CNetwork();
  CNetwork(const CNetwork&) = delete;
  CNetwork& operator=(const CNetwork&) = delete;

  // Receives on read_port (any local address) and sends to address
  // (dotted IPv4, usually a broadcast address) and write_port. The sender id
  // is the process id plus instance. An open link is closed first. Setup
  // failures are logged one by one; returns 1.
  virtual int socket_open(const char* address, int read_port, int write_port, int instance);
  // Closes both sockets and waits for the reader. Not from the reader thread.
  void socket_close();

  // Sends header and payload (at most UDP_MAX_PAYLOAD bytes) as one
  // datagram. 1 when it was sent; 0 when the link is closed, length is not
  // in 1..UDP_MAX_PAYLOAD, or the send failed.
  int PutData(uint16_t type, const void* payload, int length, uint16_t length_field);
  // Copies length payload bytes (from offset 20) out of a datagram.
  static void GetData(const uint8_t* datagram, void* dest, int length);

  bool is_open() const { return m_open.load(); }
  uint32_t sender_id() const { return m_sender_id; }
  // The bound receive port (useful when opened with read port 0).
  int read_port() const { return m_bound_read_port; }

  // One received datagram of size bytes as the reader thread hands it on
  // (also the entry point of the fuzzing harness): checks the header and
  // length, then on_data_read. Not from two threads at once.
  void handle_datagram(const uint8_t* buf, int size, const sockaddr_in& from);

  // Running reader threads of all links in the process.
  static std::atomic<int> m_nreader_count;

 protected:
  // One accepted datagram (header and length tests passed) of size bytes,
  // on the reader thread.
  virtual void on_data_read(const uint8_t* datagram, int size, const sockaddr_in& from) = 0;
  // True while a wrong datagram may still be logged in this period (reader
  // thread only).
  bool log_wrong_datagram();

 private:
  void thread_sock_reader();

  std::thread m_reader;
  int m_read_port;
  int m_write_port;
  int m_bound_read_port;
  int m_read_sock;  // owned by the link; closed only after the reader ended
  int m_write_sock;
  std::mutex m_write_lock;  // m_write_sock against senders
  CWakeFd m_close_wake;     // wakes the reader for socket_close
  std::atomic<bool> m_open;
  std::atomic<bool> m_reader_running;
  std::mutex m_reader_lock;              // m_reader_running's end against socket_close
  std::condition_variable m_reader_end;  // the reader has left
  // The repeat limits of the lines of whoever opened and closed the link
  // (a restart a panel can ask for again and again): the reader's enter
  // and leave lines are written under them. m_closed_by under
  // m_reader_lock.
  CLogRepeats::Current m_opened_by;
  CLogRepeats::Current m_closed_by;
  std::atomic<uint16_t> m_sequence;
  uint32_t m_sender_id;
  sockaddr_in m_destination;
  int64_t m_wrong_period_start = 0;  // reader thread only
  int m_wrong_logged = 0;
};

// The program's input for telegrams from other daemons.
struct EibNetworkHandlers {
  std::function<void(const _eib_telegram& tel, const sockaddr_in& from)> ReceiveNetvar;
};

class CEibNetwork : public CNetwork {
 public:
  CEibNetwork() = default;
  ~CEibNetwork() override;

  // Set before socket_open.
  void set_handlers(const EibNetworkHandlers& handlers) { m_handlers = handlers; }

  // Traces ("->NV: ") and broadcasts one telegram. 0 when the link is
  // closed (no trace) or the send failed.
  int send_telegram(const _eib_telegram& tel);

 protected:
  // Drops the link's own datagrams (same low 16 bits of the sender id, from
  // an address of this host) and
  // datagrams too short for a telegram; traces ("<-NV: ") and hands the
  // others to ReceiveNetvar.
  void on_data_read(const uint8_t* datagram, int size, const sockaddr_in& from) override;

 private:
  EibNetworkHandlers m_handlers;
};
