// The IR receiver part: infrared receivers on the network report every
// remote-control key press as a UDP datagram (port 21000). The part shows
// each code to the panels (message 80, with which the settings page learns
// codes) and maps codes to data points through the remote-control table of
// quarzel_logic_remote.ini: toggle a data point, send fixed values, or dim
// a value down and up. Its telegrams enter the router on the logic's
// channel 13.
//
// No queue and no part thread: the socket's reader runs the key matching.
// The daemon core calls open() when quarzel_logic_remote.ini changed and
// tick_10ms() once per main-loop turn.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "config.h"
#include "log_limit.h"
#include "part_frame.h"

// The UDP socket of the IR receivers: a receive socket bound to the port
// and a send socket for the send address, with one reader thread.
class CIRTRansNetwork {
 public:
  // code (not terminated), its length, the sender's dotted address.
  typedef std::function<void(const char* code, int length, const char* sender)> CodeHandler;

  static constexpr int kMaxDatagram = 512;
  static constexpr int kHeaderSize = 45;
  static constexpr int kReaderWaits = 2000;  // times 1 ms

  CIRTRansNetwork() = default;
  ~CIRTRansNetwork();
  CIRTRansNetwork(const CIRTRansNetwork&) = delete;
  CIRTRansNetwork& operator=(const CIRTRansNetwork&) = delete;

  // Set before socket_open; called on the reader thread.
  void set_handler(CodeHandler handler) { m_handler = std::move(handler); }
  // Local address the receive socket binds to (default "0.0.0.0": every
  // interface).
  void set_bind_address(const std::string& address) { m_bind_address = address; }

  // Opens both sockets and starts the reader (nothing when already open);
  // errors are logged and opening goes on. Returns 1.
  int socket_open(const char* address, int port);
  // Closes both sockets and ends the reader. Returns 1.
  int socket_close();
  // One datagram to the send address; 1, or 0 when closed or sending
  // failed.
  int PutData(const void* data, int length);

  bool is_open() const { return m_open.load(); }
  bool reader_running() const { return m_reader_running.load(); }
  // Bound port of the receive socket (0 when closed).
  int local_port() const;

  // One received datagram of size bytes as the reader thread hands it on
  // (also the entry point of the fuzzing harness).
  void handle_datagram(const uint8_t* bytes, int count, const sockaddr_in& from);

  // The lines the datagrams cause: one per kind and period (codes by
  // their text); the period shortened by tests.
  CLogLimit& peer_log() { return m_peer_log; }

 private:
  void thread_sock_reader();

  std::thread m_reader;
  int m_recv_port = 0;
  int m_send_port = 0;
  std::atomic<int> m_recv_socket{-1};
  std::atomic<int> m_send_socket{-1};
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_reader_running{false};
  std::atomic<bool> m_closing{false};
  sockaddr_in m_send_addr{};
  std::string m_bind_address = "0.0.0.0";
  CodeHandler m_handler;
  CLogLimit m_peer_log;
};

class CQuarzel_IRTrans : public CDaemonPart {
 public:
  // Main-loop ticks (10 ms) a toggle blocks further toggles.
  static constexpr int kToggleLockTicks = 20;
  // Longest code kept as the last code.
  static constexpr size_t kMaxCode = 254;

  // config: the remote-control table, the data-point table and the daemon's
  // own address. Outlets left empty: the process router, no panels.
  CQuarzel_IRTrans(CConfig& config, PartOutlets outlets = {});
  ~CQuarzel_IRTrans() override;

  // Clears the toggle lock and opens the receiver socket (only the first
  // time; it then stays open until the part object goes).
  void open();
  // One main-loop turn: counts the toggle lock down.
  void tick_10ms();

  // Receive and send end point (default 255.255.255.255, port 21000) and
  // the local bind address; set before the first open.
  void set_endpoint(const std::string& address, int port);
  void set_bind_address(const std::string& address) { m_net.set_bind_address(address); }

  // A received code (reader thread).
  void on_code(const char* code, int length, const char* sender);
  // A WRITE telegram of value to the data point's write address, channel 13;
  // nothing when it has none.
  void send_value(double value, const _eib_unit& unit);

  int toggle_lock() const { return m_toggle_lock.load(); }
  const CIRTRansNetwork& network() const { return m_net; }
  // Called (reader thread) when the toggle lock starts counting down, so
  // that the main loop turns every 10 ms again; set before the first open.
  void set_countdown_hook(std::function<void()> hook) { m_countdown_hook = std::move(hook); }

 protected:
  // The frame's start opens the receiver as well.
  bool open_device() override {
    open();
    return true;
  }

 private:
  void key_toggle(const _logic_remote_key& key, const std::string& code);
  void key_value(const _logic_remote_key& key, const std::string& code);
  void key_dim(const _logic_remote_key& key, const std::string& code);
  // Slot: dims the table's data point of key slot by the slot's step
  // (down: toward 0, up: toward 100).
  void dim_slot(const _logic_remote_key& key, int slot, bool up);

  CConfig& m_config;
  CReadingGate m_gate{"CQuarzel_IRTrans"};
  CReadingOutlet m_publish;  // the part's only way to the router
  PartOutlets m_out;         // its panels' outlet
  CIRTRansNetwork m_net;
  std::string m_address = "255.255.255.255";
  int m_port = 21000;

  // Reader thread only.
  std::string m_last_code;
  bool m_fresh_code = false;
  // Written by the reader, counted down by the main loop.
  std::atomic<int> m_toggle_lock{0};
  std::function<void()> m_countdown_hook;
};
