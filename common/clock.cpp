/*
 * Supplies wall time, monotonic time and sleeping through one replaceable clock object, the system
 * clock unless SetClock has installed another. The manual clock keeps both times in atomics and
 * advances them together, so a sleep on it returns at once with the time passed. Setting its wall
 * time leaves the monotonic time alone.
 */
#include "clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace {

CSystemClock g_system_clock;
std::atomic<CClock*> g_clock{nullptr};

int64_t timespec_ms(const timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct tm local_of(time_t t) {
  struct tm result {};
  localtime_r(&t, &result);
  return result;
}

}  // namespace

time_t CSystemClock::now() { return time(nullptr); }

int64_t CSystemClock::now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return timespec_ms(ts);
}

struct tm CSystemClock::local_now() {
  return local_of(now());
}

int64_t CSystemClock::monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return timespec_ms(ts);
}

void CSystemClock::sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  // nanosleep puts the remaining time back into req, so a signal doesn't restart the full sleep.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

bool CClock::wait_readable_ms(int fd, int64_t ms) {
  (void)fd;
  sleep_ms(ms);
  return false;
}

bool CSystemClock::wait_readable_ms(int fd, int64_t ms) {
  // poll would take a negative timeout as waiting without end.
  if (ms < 0) ms = 0;
  pollfd p{fd, POLLIN, 0};
  const int rc = poll(&p, 1, static_cast<int>(ms));
  return rc > 0 && (p.revents & POLLIN) != 0;
}

CManualClock::CManualClock(int64_t wall_ms) : m_wall_ms(wall_ms), m_mono_ms(0) {}

time_t CManualClock::now() {
  // Example: -1 ms gives -((1 + 999) / 1000) = -1, where plain division would give 0.
  int64_t ms = m_wall_ms.load();
  // Floor division so times before the epoch stay consistent.
  return static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

int64_t CManualClock::now_ms() { return m_wall_ms.load(); }

struct tm CManualClock::local_now() {
  return local_of(now());
}

int64_t CManualClock::monotonic_ms() { return m_mono_ms.load(); }

void CManualClock::sleep_ms(int64_t ms) {
  if (ms > 0) advance_ms(ms);
}

void CManualClock::set_ms(int64_t wall_ms) { m_wall_ms.store(wall_ms); }

void CManualClock::set_local(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime find out whether daylight saving time applies.
  t.tm_isdst = -1;
  set_ms(static_cast<int64_t>(mktime(&t)) * 1000);
}

void CManualClock::set_weekday_time(int weekday, int hour, int minute, int second) {
  // 2024-01-01 was a Monday (weekday 1).
  int offset = ((weekday % 7) + 7 - 1) % 7;
  // Weekday 0 (Sunday) gives offset 6 and so 7 January, weekday 1 gives 1 January.
  set_local(2024, 1, 1 + offset, hour, minute, second);
}

void CManualClock::advance_ms(int64_t ms) {
  m_wall_ms.fetch_add(ms);
  m_mono_ms.fetch_add(ms);
}

CClock& GetClock() {
  CClock* c = g_clock.load();
  return c ? *c : g_system_clock;
}

void SetClock(CClock* clock) { g_clock.store(clock); }

int64_t get_time_ms() { return GetClock().now_ms(); }
