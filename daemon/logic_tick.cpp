#include "logic_tick.h"

#include <algorithm>
#include <system_error>

#include "clock.h"
#include "daemon_flags.h"
#include "settings_gate.h"
#include "log.h"
#include "thread.h"

CLogicTick::CLogicTick(CLogicTickTarget& target) : m_target(target) { reset(); }

CLogicTick::~CLogicTick() { stop(); }

void CLogicTick::SetTickCounter(std::atomic<int32_t>* counter) {
  m_counter.store(counter != nullptr ? counter : &m_own_counter);
}

void CLogicTick::reanchor() {
  m_now = get_time_ms();
  m_step_time = m_now;
}

void CLogicTick::reset() {
  m_last_second = GetClock().now();
  m_step_count = 0;
  m_pending_seconds = 0;
  m_minute_count = 0;
  m_jitter = 0.0;
  m_jitter_flag = false;
  reanchor();
}

int CLogicTick::pass() {
  if (g_reinit.load()) {
    reanchor();
    return kReinit;
  }
  const int steps = run_steps(get_time_ms(), false);
  _eib_telegram tel;
  // At least one take, also with nothing queued: the target does the work
  // of every pass there.
  size_t left = std::max<size_t>(m_target.queued_telegrams(), 1);
  while (left-- > 0 && m_target.take_telegram(tel)) m_target.on_telegram(tel);
  return steps;
}

int CLogicTick::pass_after_quiet(int64_t quiet_until) {
  if (g_reinit.load()) {
    reanchor();
    return kReinit;
  }
  // The steps slept through, up to now when a telegram woke the thread
  // early; a clock set back or a time base moved since is left to pass().
  const int64_t upto = std::min(get_time_ms(), quiet_until);
  int steps = 0;
  if (upto - m_step_time >= kStepMs && quiet_until - m_step_time <= kMaxDelayMs) {
    steps = run_steps(upto, true);
  }
  return steps + pass();
}

int CLogicTick::run_steps(int64_t now, bool quiet) {
  m_now = now;
  const int64_t due = m_now - m_step_time;
  int steps = 0;
  if (due < -kMaxDelayMs) {
    // The clock was set back: start again from now instead of waiting for
    // the wall clock to pass the old step time.
    if (!m_jitter_flag) {
      m_jitter_flag = true;
      m_jitter = static_cast<double>(due) / 1000.0;
    }
    m_step_time = m_now;
  } else if (due >= kStepMs) {
    if (due > kMaxDelayMs && !m_jitter_flag) {
      // Too much lost: drop the backlog, make one step and report it.
      m_jitter_flag = true;
      m_jitter = static_cast<double>(due) / 1000.0;
      m_step_time = m_now;
    }
    for (int i = 0; i < kMaxStepsPerPass; ++i) {
      m_counter.load()->fetch_add(1);
      ++m_step_count;
      ++steps;
      m_target.tick_10ms();
      m_step_time += kStepMs;
      if (m_now - m_step_time < kStepMs) break;
      if (!quiet) std::this_thread::yield();
    }
  }

  if (m_step_count >= kStepsPer100ms) {
    m_target.tick_100ms();
    const time_t second = GetClock().now();
    if (second != m_last_second) {
      m_last_second = second;
      ++m_pending_seconds;
    }
    m_step_count = 0;
  }

  if (m_pending_seconds > 0) {
    if (m_jitter_flag) {
      write_log("LogicGUI Jitter: %.3fs\n", m_jitter);
      m_jitter_flag = false;
    }
    m_target.tick_1s();
    ++m_minute_count;
    m_pending_seconds = 0;  // several seconds begun since the last tick give one
  }

  if (m_minute_count >= kSecondsPerMinute) {
    m_target.time_messages();
    m_minute_count = 0;
  }
  return steps;
}

bool CLogicTick::start() {
  if (m_thread.joinable()) return false;
  reset();
  m_quit.store(false);
  try {
    m_thread = StartThread(&CLogicTick::thread_loop, this);
  } catch (const std::system_error& e) {
    write_log("CQuarzel_LOGIC::thread_logic_gui - cannot create thread: %s\n", e.what());
    return false;
  }
  m_threads_created.fetch_add(1);
  return true;
}

void CLogicTick::stop() {
  if (!m_thread.joinable()) return;
  m_quit.store(true);
  wake();
  m_thread.join();
}

void CLogicTick::wake() {
  if (std::this_thread::get_id() == m_thread_id.load()) return;
  m_wake.Wake();
}

int64_t CLogicTick::sleep_before_next_step() const {
  const int64_t left = m_step_time + kStepMs - get_time_ms();
  if (left < 0) return 0;
  return left < kStepMs ? left : kStepMs;
}

int64_t CLogicTick::sleep_before_next_100ms_tick() const {
  const int64_t left = next_100ms_tick() - get_time_ms();
  if (left < 0) return 0;
  return left < kStepMs * kStepsPer100ms ? left : kStepMs * kStepsPer100ms;
}

void CLogicTick::sleep_ms(int64_t ms) {
  // Real time on purpose: the thread reads the wall clock of the seam, but a
  // manual clock must not be moved by the thread's own sleep.
  m_wake.WaitFor(ms);
}

void CLogicTick::thread_loop() {
  m_thread_id.store(std::this_thread::get_id());
  write_log("CQuarzel_LOGIC::thread_logic_gui - enter\n");
  bool quiet = false;
  int64_t quiet_until = 0;
  while (!m_quit.load()) {
    bool paused = false;
    {
      // The blocks read the time programs and settings: not during a reload.
      CSettingsTurn settings;
      paused = !settings || (quiet ? pass_after_quiet(quiet_until) : pass()) == kReinit;
      // Telegrams left for the next pass: no sleep through its step.
      quiet = !paused && m_target.queued_telegrams() == 0 && m_target.steps_quiet();
    }
    if (paused) {
      sleep_ms(kReinitSleepMs);
      reanchor();
    } else if (quiet) {
      quiet_until = next_100ms_tick();
      sleep_ms(sleep_before_next_100ms_tick());
    } else {
      sleep_ms(sleep_before_next_step());
    }
  }
  m_thread_id.store(std::thread::id());
  write_log("CQuarzel_LOGIC::thread_logic_gui - leave\n");
}
