// The UDP link to the CSYS controllers: one receive socket on PortCodeSys
// (any local address) with its reader thread, one send socket that
// addresses each controller at PortCodeSys + 1. Every datagram is a
// 20-byte header (the layout of the telegram broadcast header with the
// marker 00 2D 53 33) and one 24-byte telegram.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "eib_telegram.h"
#include "log_limit.h"

constexpr uint16_t CSYS_TYPE_TO_CONTROLLER = 1232;
constexpr uint16_t CSYS_TYPE_FROM_CONTROLLER = 1231;
constexpr int CSYS_HEADER_SIZE = 20;
constexpr int CSYS_DATAGRAM_SIZE = CSYS_HEADER_SIZE + static_cast<int>(sizeof(_eib_telegram));
// Largest datagram the reader takes.
constexpr int CSYS_MAX_DATAGRAM = 236;
// The marker bytes at offset 0.
extern const uint8_t kCsysMarker[4];

class CCsysNetwork {
 public:
  // Called on the reader thread for every telegram of type 1231.
  using Receiver = std::function<void(const _eib_telegram& tel, const sockaddr_in& from)>;

  explicit CCsysNetwork(Receiver receiver);
  ~CCsysNetwork();
  CCsysNetwork(const CCsysNetwork&) = delete;
  CCsysNetwork& operator=(const CCsysNetwork&) = delete;

  // Closes and reopens both sockets: receives on port, sends to port + 1.
  // 0 when the receive socket's options cannot be set, else 1 (a failed
  // bind or send socket is only logged).
  int socket_open(int port);
  // Closes both sockets and ends the reader.
  void socket_close();

  // One datagram of type with length payload bytes to address (dotted
  // IPv4) at the send port. 0 when the link is not open, the payload does
  // not fit, the address is not a valid IPv4 address or sending failed.
  int PutData(const char* address, uint16_t type, const void* payload, int length);
  // Traces tel with "->CSYS: " and sends it with type 1232.
  int send_telegram(const char* address, const _eib_telegram& tel);

  bool is_open() const { return m_open.load(); }
  bool reader_running() const { return m_reader_running.load(); }
  uint16_t sequence() const { return m_sequence; }

  // One received datagram of size bytes as the reader thread hands it on
  // (also the entry point of the fuzzing harness).
  void handle_datagram(const uint8_t* bytes, int size, const sockaddr_in& from);

  // The lines the controllers' datagrams cause (trace lines, bad
  // datagrams): one per kind and period, kinds of trace lines by group
  // address; the period shortened by tests.
  CLogLimit& peer_log() { return m_peer_log; }

 private:
  void thread_sock_reader();

  Receiver m_receiver;
  std::thread m_reader;
  int m_read_port = 0;
  int m_write_port = 0;
  std::atomic<int> m_read_sock{-1};
  std::atomic<int> m_write_sock{-1};
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_closing{false};
  // Changed only by the sending thread; not reset by a reopen.
  uint16_t m_sequence = 0;
  // Changed only by the sending thread: addresses whose refusal was logged,
  // each logged again only after a datagram to it went out.
  std::set<std::string> m_refused;
  std::atomic<bool> m_reader_running{false};
  CLogLimit m_peer_log;
};
