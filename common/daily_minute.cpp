/*
 * Decides from the local wall clock whether a once-a-day minute is on. StepDailyMinuteClock runs
 * once per evaluation and its result goes to the DailyMinuteOn calls; a second step would
 * overwrite the remembered clock and lose the skipped span.
 */
#include "daily_minute.h"

namespace {

constexpr int32_t kMinuteSeconds = 60;

}  // namespace

DailyMinuteNow StepDailyMinuteClock(DailyMinuteClock& last, const struct tm& now) {
  DailyMinuteNow n;
  n.day = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
  n.second = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  n.skipped = last.day == n.day && last.dst <= 0 && now.tm_isdst > 0;
  n.last_second = last.second;
  last.day = n.day;
  last.second = n.second;
  last.dst = now.tm_isdst;
  return n;
}

bool DailyMinuteOn(DailyMinute& minute, bool was_on, const DailyMinuteNow& now, int32_t on) {
  const bool done_today = minute.day == now.day && minute.on == on;
  if (was_on && done_today && minute.start <= now.second &&
      now.second <= minute.start + kMinuteSeconds) {
    return true;
  }
  if (done_today) return false;  // once a day: not again in a repeated hour
  // With on 9000 (02:30), last_second 7199 and second 10800, the minute fell into the skipped
  // hour; start becomes 10800.
  const bool jumped_over = now.skipped && now.last_second < on && on <= now.second;
  if (!jumped_over && !(on <= now.second && now.second <= on + kMinuteSeconds)) return false;
  minute.day = now.day;
  minute.on = on;
  minute.start = jumped_over ? now.second : on;
  return true;
}
