/*
 * Checks heating_curve against a table of inputs and expected flow temperatures. The curve raises
 * the flow from the setpoint towards the maximum as it gets colder outside, with a correction for
 * the room and a lower and upper limit; the rows cover these parts, the fallback values and
 * missing inputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "logic/heating_curve.h"
#include "logic/pid.h"

namespace {

struct Case {
  const char* what;
  // design is the outside temperature at which the flow reaches flow_max; exponent and influence
  // are in hundredths, so 130 means 1.3.
  double room, outside, setpoint, flow_max, flow_min, design, exponent, influence;
  double expected;
};

// (20 - 0) / (20 + 15) raised to 1 / 1.3: 0.6502..., times 25 is 16.25.
const double kSlope = std::pow(25.0 / 35.0, 1.0 / 1.3);

TEST(HeatingCurve, Table) {
  // With the room 2 K cold and influence 50 the correction is 2 x 0.5 = 1, which adds 1 + kSlope
  // to 36; influence 10 gives 0.2, cut to 0. Outside 25 with exponent 1 gives -5 / 35 x 25 =
  // -3.57, cut towards zero to -3, hence 17.
  const Case cases[] = {
      {"curve part is whole degrees", 20, 0, 20, 45, 10, -15, 130, 0, 36.0},
      {"design temperature gives the maximum", 20, -15, 20, 45, 10, -15, 130, 0, 45.0},
      {"room setpoint outside gives the setpoint", 20, 20, 20, 45, 10, -15, 130, 0, 20.0},
      {"raised to the minimum", 20, 19, 20, 45, 30, -15, 130, 0, 30.0},
      {"maximum wins over the minimum", 20, 0, 20, 45, 50, -15, 130, 0, 45.0},
      {"room 2 K cold, influence 50: +1 x slope", 18, 0, 20, 45, 10, -15, 130, 50, 37.0 + kSlope},
      {"influence below a whole degree adds nothing", 18, 0, 20, 45, 10, -15, 130, 10, 36.0},
      {"room too warm lowers", 22, 0, 20, 45, 10, -15, 130, 50, 35.0 - kSlope},
      {"room value out of range counts as 0", 150, 0, 20, 45, 10, -15, 130, 50, 45.0},
      {"exponent 0 counts as 0.1", 20, 0, 20, 45, 10, -15, 0, 0, 20.0},
      {"zero spread does not divide by 0", 20, 0, 20, 45, 10, 20, 130, 0, 45.0},
      {"outside above setpoint, no real power", 20, 25, 20, 45, 10, -15, 130, 0, 20.0},
      {"outside above setpoint, exponent 1", 20, 25, 20, 45, 10, -15, 100, 0, 17.0},
      {"no outside value", 20, PID_NO_VALUE, 20, 45, 10, -15, 130, 0, PID_NO_VALUE},
      {"no room setpoint", 20, 0, PID_NO_VALUE, 45, 10, -15, 130, 0, PID_NO_VALUE},
  };
  for (const Case& c : cases) {
    const double flow = heating_curve(c.room, c.outside, c.setpoint, c.flow_max, c.flow_min,
                                      c.design, c.exponent, c.influence);
    EXPECT_NEAR(flow, c.expected, 1e-9) << c.what;
  }
}

}  // namespace
