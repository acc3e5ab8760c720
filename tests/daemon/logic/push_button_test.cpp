/*
 * Simulates presses on one switch input and checks which output the multi-function button blocks
 * drive. The length of a press chooses the function, and a function either toggles its output or
 * sends a pulse of one second. Checks just before and just after a time limit pin down when an
 * output changes.
 */
#include <gtest/gtest.h>

#include "logic_harness.h"

namespace logic_test {
namespace {

// A push button on input 0 held for ms milliseconds.
void Press(LogicHarness& h, int ms) {
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(ms);
  h.In(0, 0, EIS_SWITCH);
}

// Param[0] is the long-press limit in tenths of a second, so 10 means 1 s. A kind of 0 toggles and
// 1 pulses; 80 and 20 are the two values that output 1 alternates between.
_logic_gui_control Tast2(int kind1, int kind2) {
  _logic_gui_control rec = Block(LOGIC_TYP_MULTIF_TAST_2);
  rec.EibUnitIn[0] = Unit("Taster", InAddr(0), EIS_SWITCH);
  BindOutputs(rec, 3);
  rec.ValueOutOn = 0;  // both 0: defaults 1 and 0
  rec.ValueOutOff = 0;
  rec.Param[0] = 10;
  rec.Param[1] = kind1;
  rec.Param[2] = kind2;
  rec.Param[3] = 80;
  rec.Param[4] = 20;
  return rec;
}

TEST(BlockPushButton, Tast2ShortAndLongPress) {
  LogicHarness h;
  h.Load({Tast2(0, 0)});
  Press(h, 500);  // short: output 0 toggles on release
  EXPECT_EQ(h.Out(0, 0), 1);
  // Output 2 gives the length of the press in tenths of a second: 500 ms is 5.
  EXPECT_EQ(h.Out(0, 2), 5);
  Press(h, 500);
  EXPECT_EQ(h.Out(0, 0), 0);

  h.In(0, 1, EIS_SWITCH);
  h.RunMs(900);
  EXPECT_EQ(h.Out(0, 1), 0);
  h.RunMs(100);  // 1 s: function 2 while still held
  EXPECT_EQ(h.Out(0, 1), 80);
  h.RunMs(2000);
  h.In(0, 0, EIS_SWITCH);  // the release does nothing more
  EXPECT_EQ(h.Out(0, 0), 0);
  EXPECT_EQ(h.Out(0, 1), 80);
  // The second long press takes the other value, 20, so the long function toggles as well.
  Press(h, 1500);
  EXPECT_EQ(h.Out(0, 1), 20);
}

TEST(BlockPushButton, Tast2PulsesEndWithValueOff) {
  LogicHarness h;
  h.Load({Tast2(1, 1)});
  Press(h, 200);
  EXPECT_EQ(h.Out(0, 0), 1);
  // 900 ms is just inside the one-second pulse; the 200 ms after it pass its end.
  h.RunMs(900);
  EXPECT_EQ(h.Out(0, 0), 1);
  h.RunMs(200);
  EXPECT_EQ(h.Out(0, 0), 0);
  EXPECT_EQ(h.Last(OutAddr(0)), 0);

  Press(h, 1000);  // long: output 1 pulses Param_3, then ValueOutOff (not Param_4)
  EXPECT_EQ(h.Out(0, 1), 80);
  h.RunMs(1100);
  EXPECT_EQ(h.Out(0, 1), 0);
}

TEST(BlockPushButton, Tast3ChoosesFunctionByPressTime) {
  struct Case {
    int ms;
    int output;
  };
  // The limits are 0, 1 and 3 s, and the highest one reached wins: 1500 ms passes 1 s but not 3 s,
  // so output 1 acts.
  for (const Case& c : {Case{300, 0}, Case{1500, 1}, Case{4000, 2}}) {
    for (int kind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.ms << " ms, kind " << kind);
      _logic_gui_control rec = Block(LOGIC_TYP_MULTIF_TAST_3, kind);
      rec.EibUnitIn[0] = Unit("Taster", InAddr(0), EIS_SWITCH);
      BindOutputs(rec, 4);
      rec.ValueOutOn = 7;
      rec.ValueOutOff = 3;
      rec.Param[0] = 0;
      rec.Param[1] = 10;
      rec.Param[2] = 30;
      LogicHarness h;
      h.Load({rec});
      Press(h, c.ms);
      for (int n = 0; n < 3; ++n) {
        // A toggle sends 1 and ignores the configured 7, which the pulse does use.
        const double chosen = kind == 0 ? 1 : 7;
        EXPECT_EQ(h.Out(0, n), n == c.output ? chosen : 0) << "output " << n;
      }
      EXPECT_EQ(h.Out(0, 3), c.ms / 100);
      h.RunMs(1100);
      // A toggle stays; a pulse ends with ValueOutOff after one second.
      EXPECT_EQ(h.Out(0, c.output), kind == 0 ? 1 : 3);
      if (kind == 0) {
        Press(h, c.ms);
        EXPECT_EQ(h.Out(0, c.output), 0);
      }
    }
  }
}

TEST(BlockPushButton, Tast3ShorterThanFirstDelayRunsNothing) {
  _logic_gui_control rec = Block(LOGIC_TYP_MULTIF_TAST_3, 0);
  rec.EibUnitIn[0] = Unit("Taster", InAddr(0), EIS_SWITCH);
  BindOutputs(rec, 4);
  // The first limit is 0.5 s, so a press of 300 ms reaches none of the three.
  rec.Param[0] = 5;
  rec.Param[1] = 10;
  rec.Param[2] = 30;
  LogicHarness h;
  h.Load({rec});
  Press(h, 300);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(h.Out(0, n), 0);
}

}  // namespace
}  // namespace logic_test
