// CLogic_GUI: the block manager of the graphical logic. It loads the logic
// file, creates one block per section by its type number, and drives the
// blocks: periodic ticks, the fan-out of routed telegrams, values carried
// over internal connections (wires between blocks that do not go over the
// bus) and the live block state for panels that watch the logic.
//
// Seams: block output telegrams leave through the telegram sink (the daemon
// installs one that hands them to the router with the logic's channel 13),
// debug states through the debug sink (the daemon sends them as message 12
// to the subscribed connections). The steps are explicit calls, so tests
// drive hours of logic in milliseconds.
//
// Locking: one logic lock. Every public operation takes it for its whole
// run, so a load or reload never runs while a tick, a telegram pass or a
// debug pass is inside the blocks, and blocks are never destroyed under a
// running fan-out. The sinks are called with the lock held; they must not
// call back into the manager (queueing a telegram for the logic is fine).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "addr_index.h"
#include "eib_telegram.h"
#include "logic_record.h"

class CConfig;
class CEibUnitTable;
class CLogic_GUI_Control;

class CLogic_GUI {
 public:
  using TelegramSink = std::function<void(const _eib_telegram&)>;
  using DebugSink = std::function<void(const _logic_debug_state&)>;

  CLogic_GUI();
  ~CLogic_GUI();
  CLogic_GUI(const CLogic_GUI&) = delete;
  CLogic_GUI& operator=(const CLogic_GUI&) = delete;

  // --- seams and settings (set before the first load) ---
  void SetTelegramSink(TelegramSink sink);
  void SetDebugSink(DebugSink sink);
  // Physical source address of every telegram the blocks send (the
  // daemon's own sender address).
  void SetSenderAddress(uint8_t area, uint8_t line, uint8_t device);

  // --- loading ---

  // (Re)builds the blocks from quarzel_logic_gui.ini in config's
  // configuration directory; slot names are resolved in config's data-point
  // table. A missing or empty file gives an empty logic.
  void load(const CConfig& config);
  // (Re)builds the blocks from records as the loader reads them (section
  // order; UseIt 0 ends the list; ID is set here to the index).
  void load_records(const std::vector<_logic_gui_control>& records);
  // The whole start sequence under one hold of the lock: load,
  // send_debug_all, start, propagate_outputs, after_start.
  void load_and_start(const CConfig& config);

  // --- driving (all do nothing until loaded) ---
  void start();
  void after_start();
  void tick_10ms();
  void tick_100ms();
  void tick_1s();
  // Every block receives the telegram. 1, or 0 while not loaded.
  int on_telegram(const _eib_telegram& tel);
  // Whether on_telegram may hand a telegram to addr to a block: any
  // thread, without the block lock (a block's address always answers true,
  // another address seldom).
  bool may_hear(const uint8_t* addr) const { return m_hears.MayHear(addr); }
  // Carries every changed output over its internal connections.
  void propagate_outputs();
  // Copies the valid flags of the data-point table into the blocks' inputs.
  void update_input_valid(const CEibUnitTable& units);
  // True when a 10 ms step would change nothing now and goes on doing so
  // until a telegram is handed in or another tick runs: no unlocked block
  // has 10 ms work (CLogic_GUI_Control::quiet_10ms) and no changed output
  // has a value to carry over its wires (the passes still due find every
  // value in place, and debugging is off). Also true while nothing is
  // loaded.
  bool steps_quiet();

  // --- logic debugging ---
  // Panel message hook: MSG_LOGIC_DEBUG_ENABLE (10) switches debugging on and
  // sends every block's state, MSG_LOGIC_DEBUG_DISABLE (11) switches it off;
  // every other id is ignored.
  void Msg(int32_t id, uint32_t size, const void* payload);
  void send_debug_all();
  bool debug_enabled() const { return m_debug.load(); }

  // --- inspection ---
  bool is_loaded() const { return m_loaded.load(); }
  size_t block_count() const { return m_blocks.size(); }
  // While loading: true when a block loaded before keys its counts with key.
  bool counter_key_taken(const std::string& key) const;
  // The record of block i in list order (not its ID); call only while no
  // other thread drives the manager.
  const _logic_gui_control& block_record(size_t i) const;

 private:
  friend class CLogic_GUI_Control;

  // Called by the blocks.
  void emit_telegram(_eib_telegram& tel);
  void emit_debug(const _logic_gui_control& rec) {
    if (m_debug.load() && m_debug_sink) send_debug_state(rec);
  }
  void send_debug_state(const _logic_gui_control& rec);
  // Logs a telegram no block took for its non-finite float, once per address.
  void log_non_finite(const _eib_telegram& tel);
  const uint8_t* sender_address() const { return m_sender.data(); }

  // Calls op of every unlocked block, in list order, once loaded.
  void call_unlocked(void (CLogic_GUI_Control::*op)());
  void load_locked(const std::vector<_logic_gui_control>& records);
  void connect_wires();
  // Builds m_by_addr, the tick lists and the step marks from the block list.
  void index_blocks();
  // A block's output changed (CLogic_GUI_Control::write_output): the block
  // at pos needs a wire pass in a coming step.
  void output_changed(uint32_t pos) {
    // Blocks write outputs while they are configured, before the marks
    // exist; index_blocks settles those from the flags.
    if (pos >= m_step_marks.size() || (m_step_marks[pos] & OUTPUT_CHANGED) != 0) return;
    m_step_marks[pos] |= OUTPUT_CHANGED;
    ++m_changed_blocks;
  }
  // The first changed output of the block at pos travels over its wires.
  void pass_first_changed(size_t pos);
  // Sets or clears the block's OUTPUT_CHANGED mark by its flags.
  void settle_mark(size_t pos);
  void start_locked();
  void after_start_locked();
  void propagate_locked();
  void send_debug_all_locked();

  std::mutex m_lock;
  std::vector<std::unique_ptr<CLogic_GUI_Control>> m_blocks;
  // The blocks by the group addresses of their slots, in list order (built
  // with the list): a telegram goes only to the blocks it concerns.
  CAddrIndex m_by_addr;
  // The addresses of m_by_addr for the routing threads (may_hear).
  CAddrFilter m_hears;
  // What the 10 ms step looks at, per block in list order: whether it has
  // 10 ms work of its own, whether an output waits for its wire pass. A
  // step walks these bytes and touches only the blocks marked.
  enum StepMark : uint8_t { TICKS_10MS = 1, OUTPUT_CHANGED = 2 };
  std::vector<uint8_t> m_step_marks;
  std::vector<uint32_t> m_tickers_10ms;  // blocks with 10 ms work, list order
  size_t m_changed_blocks = 0;           // blocks marked OUTPUT_CHANGED
  // Blocks with 100 ms work, and with one-second work (their own, or the
  // cyclic re-send), in list order.
  std::vector<uint32_t> m_tickers_100ms;
  std::vector<uint32_t> m_tickers_1s;
  std::atomic<bool> m_loaded{false};
  std::atomic<bool> m_debug{false};
  std::array<uint8_t, 3> m_sender{};
  std::set<uint32_t> m_non_finite_addrs;  // logged since the last load
  TelegramSink m_telegram_sink;
  DebugSink m_debug_sink;
};

// Reads the records of the logic file in section order until the first
// section that is missing or has UseIt 0.
std::vector<_logic_gui_control> read_logic_file(const std::string& path, const CConfig& config);
