#include <gtest/gtest.h>

#include "logic_harness.h"

using namespace logic_test;

namespace {

// Inputs: 0 temperature, 1 max difference, 2 reset, 3 block, 4 window,
// 5 automatic reset time.
void LoadWatch(LogicHarness& h, int direction, double max_diff, double window,
               double auto_reset = 0) {
  _logic_gui_control rec = Block(LOGIC_TYP_TEMP_WATCH);
  rec.Param[0] = direction;
  BindInputs(rec, 6);
  BindOutputs(rec, 3);
  h.Load({rec});
  h.In(1, max_diff);
  h.In(4, window);
  h.In(5, auto_reset);
  h.In(0, 20.0);
  h.Seconds(6);  // past the start delay: reference 20
}

class BlockTempWatch : public ::testing::Test {
 protected:
  void Load(int direction, double max_diff, double window, double auto_reset = 0) {
    LoadWatch(h, direction, max_diff, window, auto_reset);
  }
  double Alarm() const { return h.Out(0, 0); }
  // Maximum difference 2, window 600 s; no temperature sent yet.
  void LoadWithoutTemperature() {
    _logic_gui_control rec = Block(LOGIC_TYP_TEMP_WATCH);
    BindInputs(rec, 6);
    BindOutputs(rec, 3);
    h.Load({rec});
    h.In(1, 2.0);
    h.In(4, 600.0);
  }

  LogicHarness h;
};

TEST(BlockTempWatchTable, DifferenceInWholeUnitsAndDirection) {
  struct Case {
    int direction;
    double temperature;
    double alarm;
  };
  const Case cases[] = {
      {0, 21.9, 0}, {0, 22.0, 1}, {0, 18.0, 1}, {0, 18.1, 0},
      {1, 22.0, 1}, {1, 17.0, 0}, {2, 22.0, 0}, {2, 18.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " to " << c.temperature);
    LogicHarness h;
    LoadWatch(h, c.direction, 2.0, 600.0);
    h.In(0, c.temperature);
    EXPECT_EQ(h.Out(0, 0), c.alarm);
    EXPECT_NEAR(h.Out(0, 1), c.temperature - 20.0, 1e-5);
    EXPECT_EQ(h.Last(OutAddr(0)), c.alarm == 0 ? 0.0 : 1.0);
  }
}

TEST_F(BlockTempWatch, StartDelayIgnoresEarlyValues) {
  LoadWithoutTemperature();
  h.In(0, 30.0);  // far from the reference 0 taken at start
  h.Seconds(4);
  EXPECT_EQ(Alarm(), 0.0);
  h.Seconds(1);  // delay over: the current temperature becomes the reference
  EXPECT_EQ(Alarm(), 0.0);
  h.In(0, 31.0);
  EXPECT_EQ(Alarm(), 0.0);
  h.In(0, 32.0);
  EXPECT_EQ(Alarm(), 1.0);
}

TEST_F(BlockTempWatch, FirstTemperatureAfterTheStartDelayIsTheReference) {
  LoadWithoutTemperature();
  h.Seconds(8);  // the sensor has sent nothing yet
  h.In(0, 20.0);
  EXPECT_EQ(Alarm(), 0.0) << "nothing to compare the first value with";
  EXPECT_EQ(h.Out(0, 1), 0.0);
  h.In(0, 22.0);
  EXPECT_EQ(Alarm(), 1.0);
}

TEST_F(BlockTempWatch, SlowDriftStartsNewWindows) {
  Load(0, 2.0, 10.0);
  h.In(0, 21.0);
  h.Seconds(10);  // the window ends: reference 21
  EXPECT_EQ(h.Out(0, 2), 10.0);
  h.In(0, 22.5);
  EXPECT_EQ(Alarm(), 0.0);
  h.Seconds(3);
  EXPECT_EQ(h.Out(0, 2), 7.0);
  h.In(0, 23.0);
  EXPECT_EQ(Alarm(), 1.0);
  // The alarm holds the window.
  h.Seconds(20);
  EXPECT_EQ(Alarm(), 1.0);
  EXPECT_EQ(h.Out(0, 2), 7.0);
}

TEST_F(BlockTempWatch, AutomaticResetStartsFromCurrentTemperature) {
  Load(0, 2.0, 600.0, 300.0);
  h.In(0, 23.0);
  ASSERT_EQ(Alarm(), 1.0);
  h.Seconds(299);
  EXPECT_EQ(Alarm(), 1.0);
  h.Seconds(1);
  EXPECT_EQ(Alarm(), 0.0);
  EXPECT_EQ(h.Out(0, 1), 0.0);
  EXPECT_EQ(h.Out(0, 2), 599.0);  // the new window runs from this second
  h.In(0, 24.5);                  // 1.5 above the new reference
  EXPECT_EQ(Alarm(), 0.0);
  h.In(0, 25.0);
  EXPECT_EQ(Alarm(), 1.0);
}

TEST_F(BlockTempWatch, ResetEdgeAndBlockInput) {
  Load(0, 2.0, 600.0);
  h.In(0, 23.0);
  ASSERT_EQ(Alarm(), 1.0);
  h.In(2, 1.0);  // rising edge: the current temperature is the reference
  EXPECT_EQ(Alarm(), 0.0);
  EXPECT_EQ(h.Out(0, 1), 0.0);
  h.In(0, 24.0);
  EXPECT_EQ(Alarm(), 0.0);
  h.In(0, 25.0);  // the reset input stays 1: no new edge, so this alarms
  EXPECT_EQ(Alarm(), 1.0);

  h.In(3, 1.0);  // blocked: outputs cleared, window restarted
  EXPECT_EQ(Alarm(), 0.0);
  EXPECT_EQ(h.Out(0, 2), 600.0);
  h.In(0, 40.0);
  EXPECT_EQ(Alarm(), 0.0);
  h.In(3, 0.0);  // reference is 40 now
  EXPECT_EQ(Alarm(), 0.0);
  h.In(0, 38.0);
  EXPECT_EQ(Alarm(), 1.0);
}

TEST_F(BlockTempWatch, NoWindowKeepsReference) {
  Load(0, 2.0, 0.0);
  h.In(0, 21.5);
  h.Seconds(1000);
  h.In(0, 22.0);
  EXPECT_EQ(Alarm(), 1.0);
  EXPECT_EQ(h.Out(0, 2), 0.0);
}

}  // namespace
