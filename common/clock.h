// Clock seam: every time-related part (time programs, logic ticks, logger,
// timeouts) asks the current clock instead of the system, so tests can run
// hours of time in milliseconds with a CManualClock.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

class CClock {
 public:
  virtual ~CClock() = default;
  // Wall time in seconds since the epoch.
  virtual time_t now() = 0;
  // Wall time in milliseconds since the epoch.
  virtual int64_t now_ms() = 0;
  // Local broken-down time of now().
  virtual struct tm local_now() = 0;
  // Monotonic milliseconds (only differences are meaningful).
  virtual int64_t monotonic_ms() = 0;
  virtual void sleep_ms(int64_t ms) = 0;
  // Sleeps up to ms, ending early when fd becomes readable: true then. By
  // default (a clock that moves only when told) it is sleep_ms and false:
  // the time passes, nothing wakes it.
  virtual bool wait_readable_ms(int fd, int64_t ms);
};

// The real system clock.
class CSystemClock : public CClock {
 public:
  time_t now() override;
  int64_t now_ms() override;
  struct tm local_now() override;
  int64_t monotonic_ms() override;
  void sleep_ms(int64_t ms) override;
  bool wait_readable_ms(int fd, int64_t ms) override;
};

// A clock for tests: starts at a fixed wall time and moves only when told
// to. sleep_ms advances the time instead of sleeping. Thread-safe.
class CManualClock : public CClock {
 public:
  // Starts at the given wall time in milliseconds (default: 0).
  explicit CManualClock(int64_t wall_ms = 0);

  time_t now() override;
  int64_t now_ms() override;
  struct tm local_now() override;
  int64_t monotonic_ms() override;
  void sleep_ms(int64_t ms) override;

  void set_ms(int64_t wall_ms);
  // Sets the local date and time (seconds resolution, via mktime).
  void set_local(int year, int month, int day, int hour, int minute, int second = 0);
  // Sets the next local weekday (0 Sunday .. 6 Saturday) at the given time,
  // counted from 2024-01-01 (a Monday): set_weekday_time(1, 23, 0) is
  // "Monday 23:00".
  void set_weekday_time(int weekday, int hour, int minute, int second = 0);
  void advance_ms(int64_t ms);

 private:
  std::atomic<int64_t> m_wall_ms;
  std::atomic<int64_t> m_mono_ms;
};

// The process-wide current clock (the system clock unless replaced).
CClock& GetClock();
// Replaces the current clock; nullptr restores the system clock. The caller
// keeps ownership and must restore before the clock is destroyed.
void SetClock(CClock* clock);

// Wall-clock milliseconds of the current clock.
int64_t get_time_ms();
