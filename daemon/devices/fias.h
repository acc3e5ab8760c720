// The FIAS part: links the daemon to a hotel front-office system over the
// FIAS record protocol. The daemon is the TCP client: it connects, waits
// for the link start record, describes itself and the records it wants
// (guest check-in and check-out with the room number), keeps the link
// alive and turns each check-in (0) and check-out (1) into a WRITE telegram
// for the data point of that room, on router channel 40. Telegrams routed
// to the part are taken and thrown away.
//
// A stop-flag part of the part frame: the part thread runs the link state
// machine once per 100 ms turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "config.h"
#include "part_frame.h"

constexpr uint8_t FIAS_STX = 0x02;
constexpr uint8_t FIAS_ETX = 0x03;
// Longest record text read.
constexpr size_t FIAS_MAX_RECORD = 255;
constexpr const char* FIAS_VERSION = "4.251";

// States of the link state machine.
enum FiasState {
  FIAS_CONNECT = 0,
  FIAS_WAIT = 1,
  FIAS_WAIT_LINK_START = 2,
  FIAS_LINK_SETUP = 3,
  FIAS_LINK_UP = 4,
};

// Whether a room number of a record names a configured room number. Room
// numbers are texts ("B07", "12a"): blanks around them do not count, and
// numbers of digits only are the same with or without leading zeros ("0101"
// is "101"). An empty room number names no room.
bool FiasSameRoom(const std::string& record_room, const std::string& configured);

class CQuarzel_FIAS : public CDaemonPart {
 public:
  static constexpr int kDefaultWaitTurns = 50;
  static constexpr int kDefaultAliveTurns = 300;
  static constexpr int kDefaultReadWaitMs = 500;
  static constexpr int kDefaultSendWaitMs = 5000;
  static constexpr int kDefaultConnectWaitMs = 5000;

  // config: the quarzel_fias.ini record and the daemon's own address.
  // Outlets left empty: the process router.
  CQuarzel_FIAS(CConfig& config, PartOutlets outlets = {});
  ~CQuarzel_FIAS() override;

  // The link (part thread). open: 1 when connected.
  int open();
  // Closes the link: not connected, state 0, socket shut down and closed.
  void close();
  // Closes a link that failed or was ended by the front office; it is
  // opened again after the wait turns.
  void lose_link();
  // One framed record; the count of bytes sent (0 when not connected).
  int send_msg(const std::string& text);
  // One record text into m_record; its length, 0 when none came. A record
  // whose bytes are still coming when the wait ends is kept and completed
  // by the next call; one without an end within FIAS_MAX_RECORD bytes is
  // dropped with a line, and reading goes on at the next start.
  int read_record();
  // One turn of the link state machine.
  void step();
  // GI and GO records: every RN field whose room number a room has.
  void check_in(const std::string& record) { rooms_from_record(record, 0); }
  void check_out(const std::string& record) { rooms_from_record(record, 1); }
  void send_room_value(int room, double value);

  // The records the daemon sends, with the clock seam's local time.
  static std::string LinkDescription();
  static std::string LinkAlive();

  // Turn counts and waits (tests shorten them).
  void set_wait_turns(int turns) { m_wait_turns.store(turns); }
  void set_alive_turns(int turns) { m_alive_turns.store(turns); }
  void set_read_wait_ms(int ms) { m_read_wait_ms.store(ms); }
  void set_send_wait_ms(int ms) { m_send_wait_ms.store(ms); }
  void set_connect_wait_ms(int ms) { m_connect_wait_ms.store(ms); }

  int state() const { return m_state.load(); }
  bool connected() const { return m_connected.load(); }
  // The last record text read (part thread).
  const std::string& record() const { return m_record; }

 protected:
  bool open_device() override;
  void close_device() override;
  void turn() override;
  void thread_leaving() override;

 private:
  // read_record, waiting until the steady time end (ms).
  int read_record_until(int64_t end);
  // Whether bytes of the front office wait to be read.
  bool bytes_waiting() const;
  void rooms_from_record(const std::string& record, double value);
  // Shuts the socket down and, when close_it, closes it.
  void drop_socket(bool close_it);

  CConfig& m_config;
  CReadingOutlet m_publish;  // the part's only way to the router

  // The socket is closed only by the part thread (or when no thread runs);
  // stop from another thread only shuts it down, so the thread never uses
  // a descriptor number that was handed out again.
  std::mutex m_socket_lock;
  int m_socket = -1;
  std::atomic<bool> m_connected{false};
  std::atomic<int> m_state{FIAS_CONNECT};
  int m_step_counter = 0;
  std::string m_record;
  // The record being received: after its STX, before its ETX.
  std::string m_partial;
  bool m_in_record = false;
  bool m_entered = false;

  std::atomic<int> m_wait_turns{kDefaultWaitTurns};
  std::atomic<int> m_alive_turns{kDefaultAliveTurns};
  std::atomic<int> m_read_wait_ms{kDefaultReadWaitMs};
  std::atomic<int> m_send_wait_ms{kDefaultSendWaitMs};
  std::atomic<int> m_connect_wait_ms{kDefaultConnectWaitMs};
};
