// CAN over UDP: every frame travels as one broadcast datagram on port 3303
// to and from a CAN gateway on the LAN (a 20-byte header, then the 16-byte
// frame record). The daemon sends type 1903 and accepts type 1902 from
// senders other than itself.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "buses/can_adapter.h"

constexpr int CAN_UDP_PORT = 3303;
constexpr uint16_t CAN_UDP_TYPE_SEND = 1903;
constexpr uint16_t CAN_UDP_TYPE_ACCEPT = 1902;
constexpr int CAN_UDP_HEADER_SIZE = 20;
constexpr int CAN_UDP_DATAGRAM_SIZE = CAN_UDP_HEADER_SIZE + CAN_FRAME_SIZE;

// The datagram header; numbers little-endian on the wire.
struct CanUdpHeader {
  uint32_t sender = 0;  // process id of the sending daemon
  uint16_t type = 0;
  uint16_t count = 1;  // ignored by the receiver
  uint16_t total_length = CAN_UDP_DATAGRAM_SIZE;
  uint16_t sequence = 0;
};

// Writes the 36-byte datagram of one frame.
void CanUdpEncode(const CanUdpHeader& header, const _can_frame& frame,
                  uint8_t out[CAN_UDP_DATAGRAM_SIZE]);
// Reads a received datagram of size bytes: false unless it starts with
// 0x00 "CAN", is exactly one header and one frame long and its total
// length field says so.
bool CanUdpDecode(const uint8_t* bytes, int size, CanUdpHeader& header, _can_frame& frame);

class CCan_Comm_Udp : public CCan_Comm {
 public:
  static constexpr int kReaderWaits = 2000;  // times 1 ms

  explicit CCan_Comm_Udp(CanAdapterOptions options);
  ~CCan_Comm_Udp() override;

  // Binds the read socket, prepares the write socket and the destination
  // and starts the reader; 1 (steps that fail are logged).
  int socket_open(int bitrate, const char* device) override;
  int socket_close() override;
  int add_can_id(uint32_t id) override;
  int add_node(int node) override;
  int start_reader() override;
  // Opens the adapter first when it is closed; 1 also when sending failed.
  int PutData(const _can_frame* frame) override;

  bool is_opened() const { return m_opened.load(); }
  bool reader_running() const { return m_reader_running.load(); }
  // The bound port of the read socket (0 when closed).
  int read_port() const;
  uint32_t sender_id() const { return m_sender_id; }
  // UDP readers running in the process.
  static int reader_count() { return m_nreader_count.load(); }

 private:
  void open_locked();
  void thread_udp_reader();

  CanAdapterOptions m_options;
  std::mutex m_state_lock;  // opening, closing, sending
  std::thread m_reader;
  std::atomic<int> m_read_sock{-1};
  std::atomic<int> m_write_sock{-1};
  std::atomic<bool> m_opened{false};
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_reader_running{false};
  std::atomic<uint16_t> m_sequence{0};
  uint32_t m_sender_id = 0;
  sockaddr_in m_destination{};
  bool m_send_failing = false;  // under m_state_lock: the last sendto failed

  static std::atomic<int> m_nreader_count;
};
