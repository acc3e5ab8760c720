#include "pid.h"

#include <cmath>

#include "logic_number.h"

void pid_state_init(pid_state& state) {
  state = pid_state{};
  state.ta = PID_DEFAULT_TA;
}

bool pid_step(double actual, double setpoint, int16_t min, int16_t max, pid_state& state,
              int16_t interval) {
  if (actual == PID_NO_VALUE) return false;
  if (state.ta == 0.0) state.ta = PID_DEFAULT_TA;
  if (interval < 1) interval = 1;
  const double y0 = state.y;

  if (state.countdown > 0) --state.countdown;
  if (state.countdown > 0) return state.y != y0;

  state.countdown = interval;
  const double e = setpoint - actual;

  const int32_t before = state.sum;
  state.sum = saturate_int32(static_cast<int64_t>(before) + logic_to_int32(e));
  if (y0 > max || y0 < min) state.sum = before;  // no wind-up outside the range
  if (state.sum > 1000) state.sum = 1000;
  if (state.sum < -1000) state.sum = -1000;

  const double y =
      state.kp * e + (state.ki * state.ta) * state.sum + (state.kd / state.ta) * (e - state.e_prev);
  // Whole number within 16 bits: a result beyond the range stands at its
  // end instead of wrapping round to the other sign.
  state.y = logic_to_int16(y);
  state.e_prev = e;

  if (state.y < min) state.y = min;
  if (state.y > max) state.y = max;
  return state.y != y0;
}
