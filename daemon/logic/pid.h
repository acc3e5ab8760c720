// One discrete PID controller and its step, shared by every logic block that
// regulates (controller, schema and mixing-valve blocks).
#pragma once

#include <cstdint>

// Value that marks a missing actual value in the heating-curve and PID chain.
constexpr double PID_NO_VALUE = 1000.0;

// The single-precision 0.01 widened to double: the default sampling factor.
constexpr double PID_DEFAULT_TA = static_cast<double>(0.01f);

struct pid_state {
  int32_t sum;    // integral of the error in whole units, -1000..1000
  double e_prev;  // error of the previous computation
  double kp;
  double ki;
  double kd;
  double ta;  // sampling-time factor; 0 is replaced by PID_DEFAULT_TA
  double y;   // controller output, always a whole number
  double reserved;
  int16_t countdown;  // calls left until the next computation
};

// All zero, then ta = PID_DEFAULT_TA.
void pid_state_init(pid_state& state);

// One controller step. Computes on the first call and then on every
// interval-th call (interval below 1 counts as 1). An actual value of exactly
// PID_NO_VALUE changes nothing. The output is a whole number, saturated to the
// 16-bit range and then limited to min..max; the integral does not grow while
// the previous output stands outside min..max. Returns true when y changed.
bool pid_step(double actual, double setpoint, int16_t min, int16_t max, pid_state& state,
              int16_t interval);
