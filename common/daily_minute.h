// A switching minute that comes once a day by the local wall clock (the
// one-minute channels of the time programs, the weekday switch clock of the
// logic): on from its time for 60 seconds, once per local day. When the
// change to summer time skips the minute, it comes at the first second after
// the change; in the hour the change back repeats, it comes once.
#pragma once

#include <cstdint>
#include <ctime>

// The local time of the last evaluation of one user (day 0: none yet).
struct DailyMinuteClock {
  int32_t day = 0;     // yyyymmdd
  int32_t second = 0;  // second of the day
  int32_t dst = 0;     // tm_isdst
};

// Now, as the minutes look at it.
struct DailyMinuteNow {
  int32_t day = 0;     // yyyymmdd
  int32_t second = 0;  // second of the day
  // The clock went forward to summer time since the last evaluation today:
  // the seconds after last_second up to now did not happen on the wall clock.
  bool skipped = false;
  int32_t last_second = 0;
};

// Takes now and remembers it in last for the next evaluation.
DailyMinuteNow StepDailyMinuteClock(DailyMinuteClock& last, const struct tm& now);

// One minute's state: the day it came, its time and the second it began.
struct DailyMinute {
  int32_t day = 0;
  int32_t on = 0;
  int32_t start = 0;
};

// Whether the minute at on (second of the day, 0 to 86399) is on now;
// was_on: it was on at the previous evaluation. A changed on time comes
// again the same day.
bool DailyMinuteOn(DailyMinute& minute, bool was_on, const DailyMinuteNow& now, int32_t on);
