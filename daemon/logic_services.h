// CQuarzel_LOGIC: the daemon part behind router channel 13. It owns the
// graphical logic (the block manager CLogic_GUI, loaded and started here and
// driven by the logic tick thread), the 32 time programs of
// quarzel_timers.ini (evaluated once per second), and the time and date
// telegrams sent every 60 seconds. All of them share one telegram queue,
// which the router fills (OnNetvar) and the tick thread empties into the
// blocks.
//
// Everything this part sends leaves through the router with channel 13 and
// is then appended to the part's own queue, so the blocks see it as well.
// Block outputs go to the router only (the router feeds writes to internal
// addresses back itself).
//
// Locking:
// - The block manager has the one logic lock: a load or reload (start, from
//   the main thread) never runs while the tick thread is inside a tick or a
//   telegram pass. This part never holds a lock of its own while it calls
//   the manager, and never calls the router under its own locks.
// - The queue lock is held only to append, erase or take one telegram.
// - The time-program table has its own lock: init_timers reads the file
//   into a copy and swaps it in, so clock() never sees a half-read table.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <vector>

#include "eib_telegram.h"
#include "logic/logic_gui.h"
#include "logic_tick.h"
#include "netvar_receiver.h"
#include "settings_buses.h"
#include "thread.h"
#include "timer_program.h"

class CConfig;

class CQuarzel_LOGIC : private CLogicTickTarget, public CNetvarReceiver {
 public:
  static constexpr size_t kQueueBound = 1000;  // above this the oldest go
  static constexpr size_t kQueueDrop = 100;    // dropped in one step
  static constexpr int kActivationDelay = 15;  // clock() calls before the first evaluation
  static constexpr uint8_t kTimeEis = 3;
  static constexpr uint8_t kDateEis = 4;
  static constexpr uint8_t kTimeDateLength = 4;

  // Hands a telegram to the router with a channel (default: SendNetvar).
  using Router = std::function<void(const _eib_telegram& tel, int channel)>;

  // config must outlive the part; its data-point table is read from the
  // tick thread (it has its own lock), everything else only from the thread
  // that calls start / init_timers. With run_thread false start() never
  // creates the tick thread: the caller drives tick().pass() itself.
  explicit CQuarzel_LOGIC(CConfig& config, bool run_thread = true);
  // Stops the tick thread before anything it uses goes.
  ~CQuarzel_LOGIC() override;
  CQuarzel_LOGIC(const CQuarzel_LOGIC&) = delete;
  CQuarzel_LOGIC& operator=(const CQuarzel_LOGIC&) = delete;

  // Seam: set before start.
  void SetRouter(Router router);
  // The own source address (Addr_Sender) and the time and date group
  // addresses (TimeserverAddress, DateserverAddress) of quarzel_eibd.ini;
  // also the source address of the blocks' telegrams. Call again when that
  // file was re-read.
  void SetAddresses(const _eibd_config& eibd);

  // (Re)loads: empties the queue, re-reads the time programs, loads and
  // starts the logic (quarzel_logic_gui.ini) and creates the tick thread
  // once. A later start reloads everything and creates no second thread.
  // Main thread only. Returns 1.
  int start(const _eibd_config& eibd);
  // Removes every block; each saves its files (counters, scenes, CSV logs,
  // summer/winter ring) into the folder it was loaded from. The next start
  // loads the blocks again.
  void unload();
  // Empties the queue; the tick thread goes on. Returns 1.
  int stop();
  // Hands the telegrams queued now to the blocks on the calling thread, and
  // what the blocks queue meanwhile, up to kQueueBound more. Only while the
  // tick thread is kept out (a CSettingsReload is held): before a switch to
  // another configuration, whose start empties the queue.
  void handle_queued();
  // The router's entry for channel 13: queues a copy (dropped during a
  // re-init and before the first start; above 1000 entries the 100 oldest
  // go first).
  void OnNetvar(_eib_telegram tel);
  void OfferNetvar(const _eib_telegram& tel) override { OnNetvar(tel); }
  // Panel message hook: logic debugging (10, 11) goes to the block manager.
  void Msg(int32_t id, uint32_t size, const void* payload, int conn);
  // Re-reads the 32 time programs from the configuration's in-memory
  // quarzel_timers.ini (CConfig::ReadTimersFile loads it). Main thread.
  void init_timers();
  // The blocks re-read the valid flags of their inputs (after a response
  // timeout). Main thread.
  void update_units();

  // Tick-thread work, public for tests that drive the part without the
  // thread. clock(): time-program evaluation, once per second.
  void clock();
  // The time and date telegrams at the current local time.
  void send_time_messages();

  CLogic_GUI& gui() { return m_gui; }
  // The tick thread's step engine; the daemon's watchdog counter is set
  // with tick().SetTickCounter before start.
  CLogicTick& tick() { return m_tick; }
  bool thread_started() const { return m_thread_started.load(); }
  size_t queue_size() const;
  // 1 when channel of time program timer is switched on by the clock, else
  // 0 (also for numbers out of range).
  int channel_on(int timer, int channel) const;

 private:
  struct Addresses {
    uint8_t sender[3] = {};
    uint8_t time[3] = {};
    uint8_t date[3] = {};
  };
  using PrevTable = std::array<std::array<uint8_t, TIMER_CHANNELS>, TIMER_COUNT>;

  // CLogicTickTarget (tick thread).
  void tick_10ms() override;
  void tick_100ms() override;
  void tick_1s() override;
  void time_messages() override;
  bool take_telegram(_eib_telegram& tel) override;
  size_t queued_telegrams() override { return queue_size(); }
  void on_telegram(const _eib_telegram& tel) override;
  bool steps_quiet() override;

  Addresses addresses() const;
  // Router with channel 13, then the own queue (without the bound).
  void send_and_queue(const _eib_telegram& tel);
  // A block output to the router. While the daemon re-initialises the
  // router drops everything, so what the blocks write while they are loaded
  // and started (their start-up values, which they remember as sent) is
  // held, the last telegram per group address, and sent before the next
  // output or at the next tick pass.
  void send_block_output(const _eib_telegram& tel);
  void release_held_outputs();
  // One channel of clock(); a telegram to send is appended to out.
  // when: the asctime text of the evaluation time.
  void evaluate_channel(int i, int j, const char* when, std::vector<_eib_telegram>& out);

  CConfig& m_config;
  const bool m_run_thread;
  Router m_router;

  mutable CCriticalSection m_queue_lock;
  std::deque<_eib_telegram> m_queue;

  static constexpr size_t kHeldMax = 65536;  // one per group address at most
  std::mutex m_held_lock;
  std::vector<_eib_telegram> m_held;
  std::unordered_map<uint32_t, size_t> m_held_index;  // group address -> m_held
  std::atomic<bool> m_has_held{false};

  mutable std::mutex m_addr_lock;
  Addresses m_addr;

  mutable std::mutex m_timer_lock;  // m_timers and m_prev
  std::unique_ptr<TimerTable> m_timers;
  // The table init_timers reads into before it is swapped in; kept between
  // reloads (main thread only), so a restart neither allocates nor maps the
  // whole table anew.
  std::unique_ptr<TimerTable> m_spare_timers;
  PrevTable m_prev{};
  int32_t m_activation = kActivationDelay;  // tick thread only

  std::atomic<bool> m_thread_started{false};
  CLogic_GUI m_gui;
  CLogicTick m_tick;  // last: its thread uses everything above
};
