/*
 * Computes day or night, the sun's position and the rise and set times from local time and the
 * place in Param. configure() runs calc() once, so outputs are filled at load; tick_1s() repeats
 * it after a warm-up. The day flag is kept in BlockState to detect a change between runs.
 */
#include "logic_sun.h"

#include <cmath>
#include <ctime>

#include "clock.h"
#include "logic_number.h"
#include "sun_position.h"

namespace {

// One computation a second starts after this many ticks.
constexpr int32_t kWarmUpTicks = 60;

}  // namespace

// For 6.5 hours, h is 6 and m is 30, so second is 23400 and code is 6 * 65536 + 30 * 256 = 400896.
CLogic_GUI_Control_SUN::TimeOfDay CLogic_GUI_Control_SUN::time_of_day(double hours) {
  const int64_t h = logic_to_int<int64_t>(std::fabs(hours));
  const double m = std::fmod(hours, 1.0) * 60.0;
  TimeOfDay t;
  t.second = h * 3600 + static_cast<int64_t>(logic_to_int32(m)) * 60;
  t.code = static_cast<double>((h % 256) * 65536 + (logic_to_uint32(m) % 256) * 256);
  return t;
}

void CLogic_GUI_Control_SUN::calc() {
  const struct tm now = GetClock().local_now();
  const double T = now.tm_yday + 1;
  // Minutes become a decimal fraction of the hour: 30 / 0.6 / 100 is about 0.5.
  const double clock = now.tm_hour + (now.tm_min / static_cast<double>(0.6f)) / 100.0;
  const double* p = ctrl.Param;
  calc_sunrise_sunset(p[0], p[1], p[4], T, clock);
  const _sun_state& sun = sun_state();
  const double rise = sun.sunrise + p[2] / 60.0;
  const double set = sun.sunset + p[3] / 60.0;

  const int64_t now_second = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  bool day;
  TimeOfDay r{0, 0.0};
  TimeOfDay s{0, 0.0};
  if (std::isnan(rise) || std::isnan(set)) {
    // Polar day or night: the sun does not cross the rise/set altitude, so
    // it is day exactly while it stands above it; there are no times.
    day = sun.elevation > H0 / RAD;
  } else {
    r = time_of_day(rise);
    s = time_of_day(set);
    // The daylight span crosses midnight on the local clock. With set at 01:00 and rise at 04:00,
    // 00:30 and 12:00 are day and 02:00 is night.
    if (r.second > s.second) {
      day = now_second < s.second || now_second > r.second;
    } else {
      day = r.second <= now_second && now_second <= s.second;
    }
  }
  if (ctrl.InputValue[0] != 0.0) day = false;

  ctrl.OutputValue[0] = day ? p[5] : p[6];
  // Must come before set_day(), which overwrites the flag it is compared with.
  if (day != is_day()) write_all_outputs(true);
  set_day(day);
  ctrl.OutputValue[1] = sun.azimuth;
  ctrl.OutputValue[2] = sun.elevation;
  ctrl.OutputValue[3] = r.code;
  ctrl.OutputValue[4] = s.code;
  write_all_outputs(false);
}

void CLogic_GUI_Control_SUN::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (tick_count > kWarmUpTicks) {
    calc();
  } else {
    ++tick_count;
  }
}

void CLogic_GUI_Control_SUN::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  tick_count = 0;
  calc();
}
