/*
 * Checks a clock that is moved by hand and the one that follows the system. The manual tests set a
 * start time, move it by advancing or sleeping, and read it back as local, wall and monotonic
 * time, which have to agree. The current clock is shared by the whole process: once replaced, it
 * answers get_time_ms until SetClock(nullptr) brings the real time back, so a test that installs a
 * local clock has to undo that before it returns.
 */
#include "clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

TEST(Clock, ManualClockWeekdayTimeAndAdvance) {
  CManualClock clock;
  clock.set_weekday_time(1, 23, 0);  // Monday 23:00
  struct tm t = clock.local_now();
  EXPECT_EQ(t.tm_wday, 1);
  EXPECT_EQ(t.tm_hour, 23);
  EXPECT_EQ(t.tm_min, 0);
  EXPECT_EQ(t.tm_sec, 0);

  int64_t mono = clock.monotonic_ms();
  int64_t wall = clock.now_ms();
  // 7,201,500 ms on from Monday 23:00:00 is Tuesday 01:00:01.5, so the weekday has to roll over
  // and the half second is dropped from tm_sec.
  clock.advance_ms(2 * 3600 * 1000 + 1500);
  t = clock.local_now();
  EXPECT_EQ(t.tm_wday, 2);
  EXPECT_EQ(t.tm_hour, 1);
  EXPECT_EQ(t.tm_sec, 1);
  EXPECT_EQ(clock.now_ms() - wall, 2 * 3600 * 1000 + 1500);
  EXPECT_EQ(clock.now(), static_cast<time_t>(clock.now_ms() / 1000));
  EXPECT_EQ(clock.monotonic_ms() - mono, 2 * 3600 * 1000 + 1500);

  clock.set_weekday_time(0, 6, 30, 15);  // Sunday 06:30:15
  t = clock.local_now();
  EXPECT_EQ(t.tm_wday, 0);
  EXPECT_EQ(t.tm_hour, 6);
  EXPECT_EQ(t.tm_min, 30);
  EXPECT_EQ(t.tm_sec, 15);
  // Setting the wall time does not move the monotonic counter.
  EXPECT_EQ(clock.monotonic_ms() - mono, 2 * 3600 * 1000 + 1500);
}

TEST(Clock, ManualSleepAdvancesInsteadOfSleeping) {
  CManualClock clock;
  clock.set_local(2024, 12, 31, 23, 59, 59);
  auto t0 = std::chrono::steady_clock::now();
  // One hour after 23:59:59 on 31 December 2024 is 00:59:59 on 1 January 2025, hence tm_year 125
  // and tm_mon 0.
  clock.sleep_ms(3600 * 1000);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));  // not an hour
  struct tm t = clock.local_now();
  EXPECT_EQ(t.tm_year, 125);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_min, 59);
}

TEST(Clock, CurrentClockIsReplaceable) {
  CManualClock manual(1700000000123);
  SetClock(&manual);
  EXPECT_EQ(&GetClock(), &manual);
  EXPECT_EQ(get_time_ms(), 1700000000123);
  GetClock().sleep_ms(877);
  EXPECT_EQ(get_time_ms(), 1700000001000);
  SetClock(nullptr);

  int64_t real = static_cast<int64_t>(time(nullptr)) * 1000;
  EXPECT_LT(std::llabs(get_time_ms() - real), 2000);
}

TEST(Clock, SystemClockSleepsAndCountsMonotonic) {
  CSystemClock clock;
  int64_t m0 = clock.monotonic_ms();
  clock.sleep_ms(20);
  int64_t m1 = clock.monotonic_ms();
  EXPECT_GE(m1 - m0, 20);
  EXPECT_LT(m1 - m0, 2000);
  struct tm t = clock.local_now();
  EXPECT_GE(t.tm_year, 124);
  EXPECT_LE(std::llabs(clock.now() - clock.now_ms() / 1000), 1);
}

}  // namespace
