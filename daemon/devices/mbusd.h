// The M-Bus part: polls up to 32 heat, water and electricity meters once
// per interval, through an M-Bus master on a serial port or through TCP
// gateways (one per meter), hands the values to the router on channel 18,
// and carries out the service commands of the panels' M-Bus settings page.
// Telegrams routed to the part are taken and thrown away: it never writes
// to a meter because of a telegram.
//
// A stop-flag part of the part frame: stop raises the master's abort flag,
// closes the serial port, empties both queues and waits for the thread. A
// meter that does not answer its poll (the part's device numbered by its
// unit) keeps the part's lamp off until it answers again.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "devices/mbus_comm.h"
#include "msg_ids.h"
#include "part_frame.h"

// One queued service command: the message, its first four payload bytes and
// the connection it came from.
struct MbusCommand {
  int32_t id = 0;
  int32_t size = 0;
  uint8_t payload[4] = {};
  int32_t conn = 0;
};
static_assert(sizeof(MbusCommand) == 16, "command entry is 16 bytes");

// The command queue: above 100 entries the 10 oldest go before the next
// message; only payloads of 4 bytes or more are queued.
class CMbusCommandQueue {
 public:
  static constexpr size_t kBound = 100;
  static constexpr size_t kDropBlock = 10;

  void push(int32_t id, uint32_t size, const char* data, int conn);
  // The oldest entry; false when empty.
  bool take(MbusCommand& out);
  void clear();
  size_t size() const;
  // Copy of the entries, oldest first.
  std::deque<MbusCommand> entries() const;

 private:
  mutable CCriticalSection m_lock;  // m_queue
  std::deque<MbusCommand> m_queue;
};

class CQuarzel_MBUSD : public CDaemonPart {
 public:
  // Answer to one connection (215 after 205 and 213).
  using ReplyFn = std::function<void(int32_t id, int conn)>;

  // config: the M-Bus settings, the daemon's own address and the logging
  // switches. comm_outlets routes the master's telegrams and frames; left
  // empty they go to outlets.send_netvar (or the process router) and to
  // SendMbusFrameWrite / SendMbusFrameRead.
  CQuarzel_MBUSD(CConfig& config, PartOutlets outlets = {}, MbusCommOutlets comm_outlets = {});

  // Queues a service command (205, 210..214) for the part thread while the
  // part is enabled, its thread runs and no re-initialisation is under way.
  void Msg(int id, uint32_t size, const char* data, int conn) override;

  // Where 215 goes. Until set, it goes to all panels through the outlets.
  void set_reply(ReplyFn reply);

  CMBus_Comm& comm() { return m_comm; }
  size_t command_count() const { return m_commands.size(); }
  int seconds_counter() const { return m_seconds.load(); }

 protected:
  bool open_device() override;
  void close_device() override;
  void interrupt_device() override;
  void turn() override;
  void work(const _eib_telegram& tel) override;
  void thread_leaving() override;

 private:
  // Carries out one command on the part thread (the queue's lock is not
  // held, so panels and the router never wait for a meter).
  void execute(const MbusCommand& cmd);
  // What the poll of a meter learned of it: its outage begins or ends
  // (logged once each).
  void meter_heard(int unit, DeviceHeard heard);
  void run_commands();
  void reply(int32_t id, int conn);

  CConfig& m_config;
  PartOutlets m_out;
  CMBus_Comm m_comm;
  CMbusCommandQueue m_commands;

  std::mutex m_reply_lock;
  ReplyFn m_reply;

  std::atomic<int> m_seconds{0};
  std::atomic<int64_t> m_last_second{0};
  std::thread::id m_thread_id;  // part thread only
};
