/*
 * Checks the PID step function on its own, without a logic block around it. A test prepares a
 * state, calls pid_step once or several times and looks at the output y, the error sum and the
 * countdown, which carry over from call to call. Many expected values depend on truncation to
 * whole numbers and on the sampling time being slightly below 0.01.
 */
#include "logic/pid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Initialises before setting the gains, because the initialisation overwrites fields of the state.
pid_state Controller(double kp, double ki, double kd) {
  pid_state s;
  pid_state_init(s);
  s.kp = kp;
  s.ki = ki;
  s.kd = kd;
  return s;
}

// The expected time is 0.01 as a float, widened to double. With an exact 0.01 the integral results
// below would come out one higher, for example 10 instead of 9. Sum and y start at other values to
// show that they are reset.
TEST(PidStep, InitialStateHoldsSinglePrecisionTa) {
  pid_state s;
  s.sum = 5;
  s.y = 3;
  pid_state_init(s);
  EXPECT_EQ(s.ta, 0.009999999776482582);
  EXPECT_EQ(s.sum, 0);
  EXPECT_EQ(s.y, 0.0);
  EXPECT_EQ(s.countdown, 0);
}

struct PidCase {
  std::string name;
  double kp, ki, kd;
  int32_t sum_before;
  double e_prev;
  double actual, setpoint;
  int16_t min, max;
  double y_expected;
  int32_t sum_expected;
  bool changed;
};

void PrintTo(const PidCase& c, std::ostream* os) { *os << c.name; }

class PidTable : public ::testing::TestWithParam<PidCase> {};

TEST_P(PidTable, OneStep) {
  const PidCase& c = GetParam();
  pid_state s = Controller(c.kp, c.ki, c.kd);
  s.sum = c.sum_before;
  s.e_prev = c.e_prev;
  EXPECT_EQ(pid_step(c.actual, c.setpoint, c.min, c.max, s, 1), c.changed);
  EXPECT_EQ(s.y, c.y_expected);
  EXPECT_EQ(s.sum, c.sum_expected);
}

// "Integral" adds the whole part of the error 3.7 to the sum, 10 + 3 = 13, and y = 12.99... is cut
// to 12. An error of 0.7 adds nothing. The sum stops at 1000 either way: 995 + 10 gives 1000.
const PidCase kCases[] = {
    // y = kp*e + ki*ta*sum + kd/ta*(e - e_prev), truncated.
    {"Proportional", 2, 0, 0, 0, 0, 18, 20.5, -100, 100, 5, 2, true},
    {"TruncatedTowardZero", 1.5, 0, 0, 0, 0, 20, 17, -100, 100, -4, -3, true},
    {"SmallErrorDoesNotIntegrate", 0, 100, 0, 10, 0, 20, 20.7, -100, 100, 9, 10, true},
    {"Integral", 0, 100, 0, 10, 0, 17, 20.7, -100, 100, 12, 13, true},
    {"IntegralClampedHigh", 0, 1, 0, 995, 0, 0, 10, -30000, 30000, 9, 1000, true},
    {"IntegralClampedLow", 0, 1, 0, -995, 0, 10, 0, -30000, 30000, -9, -1000, true},
    {"Derivative", 0, 0, 0.01, 0, 1, 20, 25, -100, 100, 4, 5, true},
    {"ClampedToMax", 10, 0, 0, 0, 0, 0, 50, 0, 100, 100, 50, true},
    {"ClampedToMin", 10, 0, 0, 0, 0, 50, 0, -20, 100, -20, -50, true},
    // A computed 40000 stands at the 16-bit end instead of wrapping to
    // -25536, so it is limited to max, not to min.
    {"BeyondSixteenBitsSaturates", 400, 0, 0, 0, 0, 0, 100, -1000, 1000, 1000, 100, true},
    {"BeyondSixteenBitsNegative", 400, 0, 0, 0, 0, 100, 0, -1000, 1000, -1000, -100, true},
    {"WideRangeKeepsSixteenBitEnd", 400, 0, 0, 0, 0, 0, 100, -32768, 32767, 32767, 100, true},
};

INSTANTIATE_TEST_SUITE_P(PidStep, PidTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(PidStep, MissingActualValueChangesNothing) {
  pid_state s = Controller(1, 1, 1);
  s.sum = 7;
  s.y = 3;
  s.countdown = 2;
  // Not even the countdown moves, so a call without a reading does not use up part of the
  // interval.
  EXPECT_FALSE(pid_step(PID_NO_VALUE, 20, -100, 100, s, 4));
  EXPECT_EQ(s.sum, 7);
  EXPECT_EQ(s.y, 3);
  EXPECT_EQ(s.countdown, 2);
}

TEST(PidStep, IntervalComputesOnFirstAndEveryNthCall) {
  pid_state s = Controller(1, 0, 0);
  std::string computed;
  for (int call = 0; call < 9; ++call) {
    // A new setpoint every call: only computing calls can change y.
    computed += pid_step(0, call + 1, -100, 100, s, 4) ? 'x' : '.';
  }
  // Calls 0, 4 and 8 compute; the last one sees setpoint 9, hence y = 9.
  EXPECT_EQ(computed, "x...x...x");
  EXPECT_EQ(s.y, 9);
}

TEST(PidStep, NoWindUpWhileOutputStandsOutsideItsRange) {
  pid_state s = Controller(0, 100, 0);
  s.y = 150;  // outside 0..100 from an earlier range
  s.sum = 20;
  // y = 150 is outside the range, so the error 5 is not added in this call. It brings y back to
  // 19, and the next call integrates again: 20 + 5 = 25.
  pid_step(0, 5, 0, 100, s, 1);
  EXPECT_EQ(s.sum, 20);
  EXPECT_EQ(s.y, 19);  // (100 * 0.0099999998) * 20, within the range again
  pid_step(0, 5, 0, 100, s, 1);
  EXPECT_EQ(s.sum, 25);
}

TEST(PidStep, ZeroTaIsReplacedAndIntervalBelowOneCountsAsOne) {
  pid_state s = Controller(0, 100, 0);
  s.ta = 0;
  s.sum = 10;
  pid_step(0, 0, -100, 100, s, 0);
  EXPECT_EQ(s.ta, PID_DEFAULT_TA);
  EXPECT_EQ(s.y, 9);  // 100 * 0.0099999998 * 10 = 9.99..., truncated
  EXPECT_EQ(s.countdown, 1);
}

}  // namespace
