// The logic tick thread: turns the wall clock into a steady 10 ms step for
// the graphical logic, derives the 100 ms and one-second ticks from it, the
// time programs once per second and the time and date telegrams once per
// minute, and hands every queued telegram to the logic blocks.
//
// The thread sleeps until its next 10 ms step is due or a telegram is
// queued for the logic (wake()), whichever comes first, and reads the time
// through the clock seam (get_time_ms / GetClock); it never sleeps longer
// than one step of real time, so a test clock moved forward is noticed
// within 10 ms. One wake-up runs pass(), which tests call directly, without
// the thread, while they move a CManualClock: hours of logic then run in
// milliseconds.
//
// Quiet steps: when the target says that the coming 10 ms steps would
// change nothing (no block has 10 ms work, no output waits for its wires),
// the thread sleeps up to the step of the next 100 ms tick instead of one
// step, or until a telegram wakes it. It then makes the steps it slept
// through as a pass at that step's time would have (pass_after_quiet): the
// same calls in the same order, only later, and since they change nothing,
// no block sees a difference. Only lateness beyond that step counts for
// catch-up and loss.
//
// Catch-up: a poll that finds 10 ms or more due makes up to 10 steps of
// 10 ms. More than 100 ms lost (a stalled system, the clock set forward) is
// not made up: the time base moves on and "LogicGUI Jitter: %.3fs" is
// logged at the next one-second tick. The clock set back by more than
// 100 ms re-anchors the time base the same way (otherwise the logic would
// stand still until the wall clock caught up, and the daemon's watchdog
// would end the process after 30 s).
//
// While the daemon's re-initialisation flag is set nothing runs: no steps,
// no ticks, no telegrams, no counting; the time base is re-anchored when the
// flag falls, so a re-init causes neither catch-up steps nor a jitter line.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <thread>

#include "eib_telegram.h"
#include "thread.h"

// What the tick thread drives. Every call comes from the tick thread (or
// from the test calling pass()); the implementation must not hold a lock of
// its own around calls into the block manager.
class CLogicTickTarget {
 public:
  virtual ~CLogicTickTarget() = default;
  virtual void tick_10ms() = 0;
  virtual void tick_100ms() = 0;
  // The block manager's one-second tick, then the time programs.
  virtual void tick_1s() = 0;
  // The time and date telegrams (every 60th one-second tick).
  virtual void time_messages() = 0;
  // Takes the oldest queued telegram out of the queue; false when empty.
  virtual bool take_telegram(_eib_telegram& tel) = 0;
  // The number of telegrams queued now.
  virtual size_t queued_telegrams() = 0;
  // Hands one telegram to the logic blocks.
  virtual void on_telegram(const _eib_telegram& tel) = 0;
  // True when the coming 10 ms steps would change nothing until the next
  // 100 ms tick or telegram. By default never.
  virtual bool steps_quiet() { return false; }
};

class CLogicTick {
 public:
  static constexpr int64_t kStepMs = 10;
  static constexpr int kMaxStepsPerPass = 10;
  static constexpr int64_t kMaxDelayMs = 100;  // more is dropped, not made up
  static constexpr int kReinitSleepMs = 100;
  static constexpr int kStepsPer100ms = 10;
  static constexpr int kSecondsPerMinute = 60;
  // pass() result while the re-initialisation flag is set.
  static constexpr int kReinit = -1;

  explicit CLogicTick(CLogicTickTarget& target);
  // Stops the thread (joins it).
  ~CLogicTick();
  CLogicTick(const CLogicTick&) = delete;
  CLogicTick& operator=(const CLogicTick&) = delete;

  // The counter incremented once per 10 ms step. By default the object's
  // own; the daemon points it at its watchdog counter. nullptr restores the
  // own counter.
  void SetTickCounter(std::atomic<int32_t>* counter);
  std::atomic<int32_t>& tick_counter() { return *m_counter.load(); }

  // Starts the time base at the current clock: step time and last second
  // now, all counts 0, no jitter pending. Call only while the thread is not
  // running (start() does it).
  void reset();

  // One poll of the thread without its sleep: the 10 ms steps that are due,
  // the 100 ms and one-second ticks, the minute and then the telegrams
  // queued when the pass began. What the blocks write meanwhile and hear
  // back waits for the next pass: a block whose output feeds its own input
  // through a data point changes at most once a pass, as a wire loop does
  // once a step, and the steps, the other blocks and the watchdog go on. Returns the number of 10
  // ms steps made, or kReinit (nothing done, time base re-anchored) while the re-initialisation
  // flag is set.
  int pass();
  // pass() after the thread slept through quiet steps up to quiet_until
  // (the step of a 100 ms tick, next_100ms_tick()): the steps up to it (or
  // up to now, when woken early) and their ticks are made as a pass at that
  // time would have made them, so no loss is counted for the sleep; then
  // pass() for the time since. Returns all steps made, or kReinit.
  int pass_after_quiet(int64_t quiet_until);
  // The time of the step that brings the next 100 ms tick.
  int64_t next_100ms_tick() const {
    return m_step_time + kStepMs * (kStepsPer100ms - m_step_count);
  }

  // Resets the time base and creates the thread. false when it runs
  // already or cannot be created.
  bool start();
  // Makes the thread leave and joins it.
  void stop();
  // A telegram was queued for take_telegram: the thread runs a pass now
  // instead of at its next step. Any thread; from the tick thread itself
  // (a block's own write heard back) nothing: that telegram waits for the
  // next step.
  void wake();
  // Real milliseconds the thread sleeps after a pass: until the next step
  // is due, at most one step, 0 when it is due already.
  int64_t sleep_before_next_step() const;
  // Real milliseconds the thread sleeps after a pass whose target has quiet
  // steps: until the next 100 ms tick is due, 0 when it is due already.
  int64_t sleep_before_next_100ms_tick() const;
  bool running() const { return m_thread.joinable(); }
  // Threads created by start() during this object's life.
  int threads_created() const { return m_threads_created.load(); }

 private:
  void thread_loop();
  void reanchor();
  // The steps and ticks due at now (pass() without the re-init test and the
  // telegrams); quiet: the steps change nothing, no yield between them.
  int run_steps(int64_t now, bool quiet);
  // Sleeps ms or until wake() or stop(), whichever comes first.
  void sleep_ms(int64_t ms);

  CLogicTickTarget& m_target;
  std::atomic<int32_t> m_own_counter{0};
  std::atomic<std::atomic<int32_t>*> m_counter{&m_own_counter};

  // Time base (thread or pass() caller only).
  int64_t m_now = 0;
  int64_t m_step_time = 0;
  int32_t m_step_count = 0;
  time_t m_last_second = 0;
  int32_t m_pending_seconds = 0;
  int32_t m_minute_count = 0;
  bool m_jitter_flag = false;
  double m_jitter = 0.0;

  std::thread m_thread;
  std::atomic<bool> m_quit{false};
  std::atomic<std::thread::id> m_thread_id{};
  CWakeSignal m_wake;
  std::atomic<int> m_threads_created{0};
};
