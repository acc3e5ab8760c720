#include "heating_curve.h"

#include <cmath>

#include "logic_number.h"
#include "pid.h"

namespace {

// Single-precision limits widened to double, as the curve has always used.
constexpr double MIN_EXPONENT = static_cast<double>(0.1f);
constexpr double MIN_SPREAD = static_cast<double>(0.001f);
constexpr double ROOM_RANGE = 100.0;  // room values beyond +-100 are not used

}  // namespace

double heating_curve(double room, double outside, double room_setpoint, double flow_max,
                     double flow_min, double outside_design, double exponent_x100,
                     double room_influence) {
  if (outside == PID_NO_VALUE || room_setpoint == PID_NO_VALUE) return PID_NO_VALUE;

  double k = exponent_x100 / 100.0;
  if (k <= 0.1) k = MIN_EXPONENT;
  double d = room_setpoint - outside_design;
  if (d == 0.0) d = MIN_SPREAD;

  const double slope = std::pow(std::fabs((flow_max - room_setpoint) / d), 1.0 / k);
  const double q = (room > -ROOM_RANGE && room < ROOM_RANGE) ? room : 0.0;
  const int16_t r = logic_to_int16((room_setpoint - q) * room_influence * 10.0 / 1000.0);

  // A negative base (outside warmer than the room setpoint) has no real
  // power for most exponents: no curve part then (NaN converts to 0).
  const double s = std::pow((room_setpoint - outside) / d, 1.0 / k);
  const int32_t c = logic_to_int32(s * 1000.0 * (flow_max - room_setpoint)) / 1000;
  double flow = c + room_setpoint;
  flow += r * (slope + 1.0);

  if (flow < flow_min) flow = flow_min;
  if (flow > flow_max) flow = flow_max;
  return flow;
}
