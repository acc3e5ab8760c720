// CAbi_Comm: the serial link to the ABI alarm panel. It owns the queue of
// outgoing messages, the link thread that serves the panel (answers its
// ENQ, receives its messages) and sends the queued messages under ENQ/ACK
// control, the status tables the panel's messages are decoded into and the
// command variables that turn WRITE telegrams into command messages.
//
// The part thread (CQuarzel_ABID) queues messages, maps telegrams to
// commands and refreshes all states every 60 s; the link thread decodes
// and publishes. The message queue and the variables each have a lock of
// their own; no lock is held while a telegram is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "buses/abi_protocol.h"
#include "buses/serial_abi.h"
#include "device_reading.h"
#include "log_limit.h"

class CConfig;

constexpr int ABI_SB_AREAS = 8;
constexpr int ABI_SB_STATES = 15;
constexpr int ABI_SB4_AREAS = 4;
constexpr int ABI_SB4_STATES = 8;
constexpr int ABI_MB_AREAS = 8;   // security areas, each with 8 detection areas
constexpr int ABI_MB_STATES = 5;  // Offen, Ausloesung, Aus, Sabotage, Offen_Alarm
constexpr int ABI_MG_GROUPS = 192;
constexpr int ABI_MG_STATES = 6;  // Ruhe_Offen, Ausloesung, Aus, Sabotage, Service, Offen_Alarm
constexpr int ABI_MG64_GROUPS = 64;
constexpr int ABI_MG64_STATES = 4;  // Ruhe_Offen, Aus, Sabotage, Offen_Alarm
constexpr int ABI_FAULTS = 12;
constexpr int ABI_COMMANDS = 48;

// The status tables, in publishing order of publish_all.
enum class AbiTable : uint8_t { SB, SB4, MB, MG, MG64, Faults };

// Data bytes each status function needs (the first three exactly).
constexpr int ABI_SB_DATA = 32;
constexpr int ABI_MB_DATA = 16;
constexpr int ABI_MG_DATA = 30;
constexpr int ABI_FAULT_DATA = 2;
constexpr int ABI_SB4_DATA = 25;
constexpr int ABI_MG64_DATA = 16;

struct CAbiTables {
  _abi_var sb[ABI_SB_AREAS][ABI_SB_STATES];
  _abi_var sb4[ABI_SB4_AREAS][ABI_SB4_STATES];
  _abi_var mb[ABI_MB_AREAS][8][ABI_MB_STATES];
  _abi_var mg[ABI_MG_GROUPS][ABI_MG_STATES];
  _abi_var mg64[ABI_MG64_GROUPS][ABI_MG64_STATES];
  bool mg64_triggered[ABI_MG64_GROUPS] = {};  // bit 2: enters Offen_Alarm only
  _abi_var faults[ABI_FAULTS];

  _abi_var commands[ABI_COMMANDS];
  // Toggle flags of "ABI_Befehl_SB_Intern_S_US", "..._Extern_S_US" and
  // "..._Gehtest_Ein_Aus"; one toggle state per group of "ABI_Befehl_MG_Ein_Aus".
  bool area_toggle[3] = {};
  uint8_t group_toggle[64] = {};
};

class CAbi_Comm {
 public:
  static constexpr int kSendTries = 3;
  static constexpr int kCloseWaits = 20000;  // times 1 ms

  // send: the router (telegram, channel; empty: the process router), which
  // is given only what the reading gate made. config: m_typ of the ABI record,
  // the logging switches, the daemon's sender address and the data points.
  CAbi_Comm(const CConfig& config, std::function<void(const _eib_telegram&, int)> send);
  ~CAbi_Comm();
  CAbi_Comm(const CAbi_Comm&) = delete;
  CAbi_Comm& operator=(const CAbi_Comm&) = delete;

  // --- link ---
  // Closes the link, opens the port, takes the address byte from m_typ and
  // starts the link thread (also when the port failed). Returns 1.
  int init(int baud, const char* device);
  // Closes the port and ends the link thread. Returns 1.
  int close();
  // Queues a poll-form message (poll flag set) at the current address.
  // Returns 0.
  int queue_poll(uint8_t function, uint8_t number, int count, const uint8_t* data);
  // Queues the command message F 0x88, N 0 with three data bytes. Returns 1.
  // A command the panel does not take stays queued until it answers again;
  // while kMostCommands wait, a further one is not taken (logged): returns 0.
  int queue_command(uint8_t b0, uint8_t b1, uint8_t b2);
  static constexpr size_t kMostCommands = 64;

  size_t queue_size() const;
  // True when nothing waits to be sent but the commands held while the
  // panel is silent: the next poll may be queued.
  bool poll_slot_free() const;
  std::vector<_abi_msg> queued() const;
  // Called on the link thread each time it has sent the last queued
  // message (set before the link starts).
  void set_on_drained(std::function<void()> on_drained) { m_on_drained = std::move(on_drained); }
  // Messages handled without error since the last take; resets the count.
  int take_rx_count() { return m_rx_count.exchange(0); }
  int rx_count() const { return m_rx_count.load(); }
  int life_count() const { return m_life_count.load(); }
  bool link_running() const { return m_running.load(); }
  // Lines the panel's bytes cause (malformed messages, unknown functions):
  // one per kind and period; the period shortened by tests.
  CLogLimit& peer_log() { return m_peer_log; }
  uint8_t address() const { return m_address.load(); }
  bool port_open() const { return m_port.is_open(); }
  CSerial_Abi& port() { return m_port; }

  // --- variables ---
  // Binds every status and command variable to its data point (value 0)
  // and clears the toggles.
  void init_vars();
  // Every status value and value last sent back to 0 and the open-alarm
  // marks of the detector groups cleared, as after init_vars; the data
  // points stay bound (no look-up).
  void clear_status_values();
  // Maps a WRITE telegram to a command data point onto a queued message.
  void OnTelegram(const _eib_telegram& tel);
  // SB, MB and fault tables; then MG (m_typ 0) or MG64 and SB4 (m_typ 1, 2).
  void publish_all(bool force);
  void publish_table(AbiTable table, bool force);

  // Decoders of the status messages: false (nothing changed) when count is
  // below the bytes the function needs, or for an MG64 block above 3.
  bool decode_sb(const uint8_t* data, int count);
  bool decode_sb4(const uint8_t* data, int count);
  bool decode_mb(uint8_t function, const uint8_t* data, int count);
  bool decode_mg(uint8_t function, const uint8_t* data, int count);
  bool decode_mg64(uint8_t block, const uint8_t* data, int count);
  bool decode_faults(const uint8_t* data, int count);

  // Acts on one received message by its function; 1 when handled.
  int dispatch_message(const _abi_msg& msg);

  // A copy of one status variable: entry is the area (SB, SB4), area * 8 +
  // detection area (MB), group - 1 (MG, MG64) or the fault index.
  _abi_var status_var(AbiTable table, int entry, int state) const;

  // The name of status variable (table, entry, state); "" when none.
  static void status_name(AbiTable table, int entry, int state, char* out, size_t size);

 private:
  void thread_abi_reader();
  int serve_enq(uint8_t byte);
  int receive_message();
  enum class SendOutcome : uint8_t { Sent, PanelFirst, Failed };
  SendOutcome send_first_message(const _abi_msg& msg, int* tries);
  bool write_byte(uint8_t byte);
  int read_byte(uint8_t* byte);
  bool log_read() const;
  bool log_write() const;
  void enqueue(const _abi_msg& msg);

  // Under m_vars_lock.
  void init_command_vars();
  void collect(AbiTable table, bool force, std::vector<CGatedTelegram>& out);
  void send_all(const std::vector<CGatedTelegram>& telegrams);
  bool command_message(int index, double v, _abi_msg& msg);

  // Numbers of the reading gate's points each status table holds at most.
  static constexpr int kGatePointsPerTable = 2048;

  const CConfig& m_config;
  CReadingGate m_gate{"CAbi_Comm"};
  CReadingOutlet m_publish;  // the link's only way to the router
  std::function<void()> m_on_drained;

  CSerial_Abi m_port;
  std::thread m_thread;
  std::atomic<uint8_t> m_address{0};
  std::atomic<int> m_rx_count{0};
  std::atomic<int> m_life_count{0};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  bool m_send_failing = false;  // link thread only: the last message did not go through

  mutable std::mutex m_queue_lock;
  std::deque<_abi_msg> m_queue;
  size_t m_held = 0;  // commands at the queue's head the silent panel did not take

  mutable std::mutex m_vars_lock;
  CAbiTables m_vars;
  CLogLimit m_peer_log;
};
