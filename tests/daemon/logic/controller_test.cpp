/*
 * Checks the controller blocks against simulated time: the PID controller, the room controller and
 * the RGB sequencer. A builder function fills each block's parameters, then a test writes inputs,
 * advances the clock and reads outputs directly or from sent telegrams. Outputs that pulse or
 * cycle are sampled step by step, so the lengths of the time steps are part of what is expected.
 */
#include <gtest/gtest.h>

#include <vector>

#include "logic_harness.h"
#include "sent_values.h"

namespace logic_test {
namespace {

// P only (Kp 1), output range min..max, control interval 1 s unless given.
_logic_gui_control Pid(double min, double max, double pwm_base, int incremental,
                       double interval = 1) {
  _logic_gui_control rec = Block(LOGIC_TYP_PID);
  BindInputs(rec, 3);
  BindOutputs(rec, 3);
  rec.Param[0] = interval;
  rec.Param[1] = 1;
  rec.Param[4] = min;
  rec.Param[5] = max;
  rec.Param[6] = pwm_base;
  rec.Param[7] = incremental;
  return rec;
}

TEST(BlockController, PidAbsolutePercentAndPwm) {
  LogicHarness h;
  h.Load({Pid(0, 255, 10, 0)});
  h.In(0, 51);  // setpoint
  h.In(1, 0);   // actual: y = 51
  // 51 of the range 0 to 255 is 20 %, so the pulse output is on for 2 s of each 10-s base; 20
  // samples cover two periods.
  std::vector<int> pwm;
  for (int s = 0; s < 20; ++s) {
    h.Seconds(1);
    pwm.push_back(h.Out(0, 2) != 0.0 ? 1 : 0);
  }
  EXPECT_EQ(h.Out(0, 0), 51.0);
  EXPECT_DOUBLE_EQ(h.Out(0, 1), 20.0);
  EXPECT_EQ(pwm, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

  h.In(2, 1);  // blocked
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 0), 0.0);
  EXPECT_EQ(h.Out(0, 2), 0.0);
  EXPECT_DOUBLE_EQ(h.Out(0, 1), 20.0);  // keeps its last value
  EXPECT_EQ(h.Last(OutAddr(0)), 0.0);
}

// A positive y adds its share of the range: 30 of 200 is 15 %. A negative y takes off a fixed 0.1,
// not the 5 % that -10 would amount to.
TEST(BlockController, PidIncrementalNegativeStepIsOneTenth) {
  LogicHarness h;
  h.Load({Pid(-100, 100, 10, 1, 5)});
  h.In(0, 30);
  h.In(1, 0);  // y = 30: +15 %
  h.Seconds(1);
  EXPECT_DOUBLE_EQ(h.Out(0, 1), 15.0);
  h.In(1, 40);  // y = -10
  // The control interval is 5 s, so the next calculation comes 5 s after the first; the 4 s that
  // follow must change nothing.
  h.Seconds(5);
  EXPECT_NEAR(h.Out(0, 1), 14.9, 1e-9);
  h.Seconds(4);
  EXPECT_NEAR(h.Out(0, 1), 14.9, 1e-9);
  h.Seconds(1);
  EXPECT_NEAR(h.Out(0, 1), 14.8, 1e-9);
}

TEST(BlockController, PidFullPercentKeepsPwmOn) {
  LogicHarness h;
  h.Load({Pid(0, 100, 4, 0)});
  h.In(0, 100);
  h.In(1, 0);  // y = 100: 100 %
  // Ten seconds span more than two 4-s bases, so an off pulse at a period boundary would be
  // noticed.
  for (int s = 0; s < 10; ++s) {
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 2), 1.0) << s;
  }
}

// Slot 0 selects the mode, slots 1 and 2 hold setpoints, slot 4 is the room temperature and 0 in
// slot 6 means cooling. Outputs 0 and 1 are the heating and cooling valves, 2 the percentage, 3
// the control value and 4 the active setpoint.
_logic_gui_control Room(int typ_logic) {
  _logic_gui_control rec = Block(LOGIC_TYP_EINZELRR, typ_logic);
  BindInputs(rec, 7);
  BindOutputs(rec, 5);
  rec.Param[0] = 100;  // valve cycle
  rec.Param[1] = 0.5;  // hysteresis
  rec.Param[4] = 7;    // frost
  return rec;
}

TEST(BlockController, RoomTwoPointHeatingWithHysteresis) {
  LogicHarness h;
  h.Load({Room(0)});
  h.In(0, 1);
  h.In(1, 21);
  struct Step {
    double room;
    double valve;
  };
  // Around the setpoint 21 the valve opens below 20.5 and closes above 21.5. So 21.4 keeps it open
  // and 21.0 keeps it closed, depending on where the room came from.
  for (const Step& s :
       {Step{20.4, 1}, Step{21.4, 1}, Step{21.6, 0}, Step{21.0, 0}, Step{20.49, 1}}) {
    h.In(4, s.room);
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 0), s.valve) << s.room;
    EXPECT_EQ(h.Out(0, 2), s.valve * 100) << s.room;
  }
  EXPECT_EQ(h.Out(0, 4), 21.0);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 0, 1}));
}

TEST(BlockController, RoomSetpointByMode) {
  {
    // Frost protection needs no setpoint input.
    LogicHarness h;
    _logic_gui_control rec = Room(0);
    // A constant 4 as the mode selects frost protection, which takes its setpoint 7 from Param[4].
    rec.EibUnitIn[0] = Named("#4");
    h.Load({rec});
    h.In(4, 5);
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 4), 7.0);
    EXPECT_EQ(h.Out(0, 0), 1.0);
  }
  {
    // Standby setpoint never received: everything 0.
    LogicHarness h;
    h.Load({Room(0)});
    h.In(0, 2);
    h.In(1, 21);
    h.In(4, 15);
    h.Seconds(2);
    // Even the setpoint output stays 0 while the selected setpoint is unknown; the one for mode 1
    // is not used instead.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(h.Out(0, j), 0.0) << j;
    h.In(2, 18);
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 4), 18.0);
    EXPECT_EQ(h.Out(0, 0), 1.0);
  }
}

TEST(BlockController, RoomResendsEveryMinuteAndClosesTheOtherSeasonsValve) {
  LogicHarness h;
  h.Load({Room(0)});
  h.In(0, 1);
  h.In(1, 21);
  h.In(4, 18);
  h.Seconds(61);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 1}));  // at 1 s and 61 s
  EXPECT_EQ(h.SentTo(OutAddr(4)).size(), 2u);

  h.In(6, 0);  // cooling: the heating valve closes on the bus as well
  h.Seconds(1);
  EXPECT_EQ(h.Last(OutAddr(0)), 0.0);
  EXPECT_EQ(h.Out(0, 1), 0.0);  // 18 is below 21.5: no cooling
}

TEST(BlockController, RoomPidValveCycle) {
  LogicHarness h;
  _logic_gui_control rec = Room(1);
  rec.Param[2] = 10;  // P
  h.Load({rec});
  h.In(0, 1);
  h.In(1, 21);
  h.In(4, 20);  // y = 10: open 3 s of the 100-s cycle
  std::vector<int> valve;
  for (int s = 0; s < 6; ++s) {
    h.Seconds(1);
    valve.push_back(h.Out(0, 0) != 0.0 ? 1 : 0);
  }
  // y = 10 on a scale of 255 is 3.92 %, or 3.92 s of the 100-s cycle, and only the 3 whole seconds
  // are on.
  EXPECT_EQ(valve, (std::vector<int>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(h.Out(0, 3), 10.0);
  EXPECT_NEAR(h.Out(0, 2), 10 / 2.55, 1e-9);
}

// Run time, colours and fade are given as "#" constants rather than data points. Each default
// colour has a different blue value, so blue alone tells which one is active.
_logic_gui_control Rgb(const char* run_time, const char* fade, double transition_ms) {
  _logic_gui_control rec = Block(LOGIC_TYP_RGB);
  rec.EibUnitIn[0] = Unit("start", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Named(run_time);
  rec.EibUnitIn[2] = Unit("select", InAddr(2), EIS_FLOAT4);
  static const char* kColours[8] = {"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8"};
  for (int n = 0; n < 8; ++n) rec.EibUnitIn[3 + n] = Named(kColours[n]);  // blue = n + 1
  rec.EibUnitIn[11] = Named(fade);
  BindOutputs(rec, 3, 6);  // percent data points carry bytes
  rec.Param[0] = transition_ms;
  return rec;
}

TEST(BlockController, RgbSelectsAStoredColour) {
  LogicHarness h;
  _logic_gui_control rec = Rgb("#5", "#0", 0);
  rec.EibUnitIn[4] = Named("#16744448");  // 0xFF8000
  h.Load({rec});
  // Selections count from 1, so 2 takes the colour in slot 4, which was replaced above.
  h.In(2, 2);
  EXPECT_EQ(h.Last(OutAddr(0)), 255.0);
  EXPECT_EQ(h.Last(OutAddr(1)), 128.0);
  EXPECT_EQ(h.Out(0, 2), 0.0);
  EXPECT_EQ(h.SentTo(OutAddr(1))[0].eis, 14);
  h.RunMs(1000);  // no automatic: the colour stays
  EXPECT_EQ(h.Out(0, 0), 255.0);
}

TEST(BlockController, RgbAutomaticCyclesEveryRunTime) {
  LogicHarness h;
  h.Load({Rgb("#5", "#0", 0)});
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(50);
  EXPECT_EQ(h.Out(0, 2), 1.0);
  std::vector<double> blue;
  for (int k = 0; k < 9; ++k) {
    // Stops 10 ms short of the 5-s run time to prove that the colour has not changed early; the
    // last 10 ms bring the next one. After colour 8 it starts again at 1.
    h.RunMs(4990);
    EXPECT_EQ(h.Out(0, 2), blue.empty() ? 1.0 : blue.back());
    h.RunMs(10);
    blue.push_back(h.Out(0, 2));
  }
  EXPECT_EQ(blue, (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 1, 2}));
}

TEST(BlockController, RgbFadeStepsAtLeastTenMilliseconds) {
  LogicHarness h;
  _logic_gui_control rec = Rgb("#10", "#1", 5);  // behaves as 10 ms
  rec.EibUnitIn[3] = Named("#200");
  h.Load({rec});
  h.In(0, 1, EIS_SWITCH);  // first colour after 10 ticks, faded in 100 steps
  h.RunMs(90);
  EXPECT_EQ(h.Out(0, 2), 0.0);
  h.RunMs(10);
  // One step is 200 / 100 = 2. Ten more steps in 100 ms give 22, which shows 10 ms per step; the
  // requested 5 ms would have gone twice as far.
  EXPECT_EQ(h.Out(0, 2), 2.0);
  h.RunMs(100);
  EXPECT_EQ(h.Out(0, 2), 22.0);
  h.RunMs(900);
  EXPECT_EQ(h.Out(0, 2), 200.0);
}

}  // namespace
}  // namespace logic_test
