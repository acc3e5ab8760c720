/*
 * Sends telegrams into one logic block at a time, advances the harness clock and checks which
 * outputs the block drives. A record has to be built and bound before it is loaded, and inputs
 * only count after that. Results are read in two ways: the output's current value, and the list of
 * telegrams sent since load. That list keeps growing, so counts cover the whole test unless it is
 * cleared after the start phase.
 */
#include <gtest/gtest.h>

#include <vector>

#include "logic_harness.h"
#include "sent_values.h"

namespace logic_test {
namespace {

std::vector<int> EightOutputs(const LogicHarness& h) {
  std::vector<int> bits;
  for (int j = 0; j < 8; ++j) bits.push_back(h.Out(0, j) != 0.0 ? 1 : 0);
  return bits;
}

// In mode 2 the value is a bit mask: 133 = 128 + 4 + 1 switches on outputs 1, 3 and 8.
struct MuxCase {
  int mode;
  double value;
  // Added before the fraction is cut off: in mode 0, 3 + 2.7 = 5.7 selects output 5, index 4 in
  // the expected list.
  double offset;
  std::vector<int> expected;
};

class Multiplex : public ::testing::TestWithParam<MuxCase> {};

TEST_P(Multiplex, SelectsOutputs) {
  const MuxCase& c = GetParam();
  _logic_gui_control rec = Block(LOGIC_TYP_MULTIPLEX, c.mode);
  BindInputs(rec, 1);
  BindOutputs(rec, 8, EIS_SWITCH);
  rec.Param[0] = c.offset;
  LogicHarness h;
  h.Load({rec});
  h.In(0, c.value);
  EXPECT_EQ(EightOutputs(h), c.expected);
  // A selected output must have sent 1, and an unselected one must have sent nothing at all, not
  // even a 0 at load.
  for (int j = 0; j < 8; ++j) {
    if (c.expected[j]) {
      EXPECT_EQ(h.Last(OutAddr(j)), 1.0) << j;
    } else {
      EXPECT_TRUE(h.SentTo(OutAddr(j)).empty()) << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BlockRouting, Multiplex,
    ::testing::Values(MuxCase{1, 3.9, 0, {1, 1, 1, 0, 0, 0, 0, 0}},  // up to the number
                      MuxCase{1, 20, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
                      MuxCase{1, -2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                      MuxCase{0, 3, 2.7, {0, 0, 0, 0, 1, 0, 0, 0}},  // the numbered one
                      MuxCase{0, 9, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                      MuxCase{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                      MuxCase{2, 133, 0, {1, 0, 1, 0, 0, 0, 0, 1}},     // bits
                      MuxCase{2, 3e38, 0, {1, 1, 1, 1, 1, 1, 1, 1}}));  // range end, no UB

TEST(BlockRouting, DemultiplexModes) {
  struct Case {
    int mode;
    double offset;
    double expected;
  };
  // Inputs 3 and 5 are on. Mode 2 adds their bit values, 4 + 16 = 20, and the offset -1 makes that
  // 19. The unknown mode 7 leaves the output at 0.
  for (const Case& c :
       {Case{0, 0, 3}, Case{1, 0, 4}, Case{2, 0, 20}, Case{2, -1, 19}, Case{7, 0, 0}}) {
    _logic_gui_control rec = Block(LOGIC_TYP_DEMULTIPLEX, c.mode);
    BindInputs(rec, 8, EIS_SWITCH);
    rec.EibUnitOut[0] = Unit("Wert", OutAddr(0), EIS_FLOAT4);
    rec.Param[0] = c.offset;
    LogicHarness h;
    h.Load({rec});
    h.In(2, 1, EIS_SWITCH);
    h.In(4, 1, EIS_SWITCH);
    EXPECT_EQ(h.Out(0, 0), c.expected) << "mode " << c.mode;
    // A result of 0 does not require a telegram, so only the output value is checked then.
    if (c.expected != 0) {
      EXPECT_EQ(h.Last(OutAddr(0)), c.expected) << "mode " << c.mode;
    }
  }
}

// The mode decides which writes start a pulse: 0 takes rising edges only, 3 takes every write.
_logic_gui_control SwitchTrigger(int mode) {
  _logic_gui_control rec = Block(LOGIC_TYP_TRIGGER, mode);
  BindInputs(rec, 1, EIS_SWITCH);
  BindOutputs(rec, 1, EIS_SWITCH);
  return rec;
}

TEST(BlockRouting, TriggerPulseLastsNinetyMilliseconds) {
  LogicHarness h;
  h.Load({SwitchTrigger(0)});
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(90);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1}));
  h.RunMs(10);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 0}));
  h.In(0, 1, EIS_SWITCH);  // no edge
  h.In(0, 0, EIS_SWITCH);  // falling: not in mode 0
  h.RunMs(200);
  // Still the 1 and 0 of the first pulse; neither later write added a telegram.
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), 2u);
}

TEST(BlockRouting, TriggerOnEveryTelegramAndRestartExtends) {
  LogicHarness h;
  h.Load({SwitchTrigger(3)});
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(200);
  h.In(0, 1, EIS_SWITCH);  // same value: still a pulse
  h.RunMs(50);
  h.In(0, 1, EIS_SWITCH);  // within the pulse: extends it
  // Now 140 ms after the second pulse began but only 90 ms after its restart, so it is still on.
  // The restart itself sends no further 1.
  h.RunMs(90);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 0, 1}));
  h.RunMs(10);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 0, 1, 0}));
}

TEST(BlockRouting, InitPassesTheFirstValueOnce) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_INIT);
  BindInputs(rec, 1);
  BindOutputs(rec, 3);
  rec.InvertOutput[2] = 1;
  h.Load({rec});
  EXPECT_TRUE(h.sent.empty());
  h.In(0, 5);
  h.In(0, 6);
  h.Seconds(2);
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{5}));
  EXPECT_EQ(Values(h.SentTo(OutAddr(1))), (std::vector<double>{5}));
  // Inversion is logical: any non-zero value such as 5 becomes 0.
  EXPECT_EQ(Values(h.SentTo(OutAddr(2))), (std::vector<double>{0}));
}

TEST(BlockRouting, InitWithAConstantSendsAtStart) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_INIT);
  rec.EibUnitIn[0] = Named("#7");
  BindOutputs(rec, 1);
  h.Load({rec});
  // The constant counts as the first value, so the telegram goes out during load without any
  // input.
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{7}));
}

TEST(BlockRouting, DebounceFollowsAStableInput) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_DIG_ENTPRELLUNG);
  rec.EibUnitIn[0] = Unit("E1", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Named("#25");
  BindOutputs(rec, 1, EIS_SWITCH);
  h.Load({rec});
  // Lets the start phase pass, so that its telegrams do not count below.
  h.RunMs(100);
  h.sent.clear();

  h.In(0, 1, EIS_SWITCH);
  h.RunMs(20);
  EXPECT_TRUE(h.sent.empty());
  // The 25 ms wait ends between two 10 ms steps, so the output follows at 30 ms.
  h.RunMs(10);  // third step
  EXPECT_EQ(Values(h.sent), (std::vector<double>{1}));

  // Bouncing: every write restarts the wait.
  h.In(0, 0, EIS_SWITCH);
  h.RunMs(20);
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(20);
  h.In(0, 0, EIS_SWITCH);
  h.RunMs(20);
  // 60 ms have passed since the first change, but only 20 ms since the last write, so the wait is
  // still running.
  EXPECT_EQ(h.sent.size(), 1u);
  h.RunMs(10);
  EXPECT_EQ(Values(h.sent), (std::vector<double>{1, 0}));
}

TEST(BlockRouting, DebounceTimeZeroMeansTenMilliseconds) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_DIG_ENTPRELLUNG);
  rec.EibUnitIn[0] = Unit("E1", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Named("#0");
  BindOutputs(rec, 1, EIS_SWITCH);
  h.Load({rec});
  // The zero is already replaced by 10 in the loaded record.
  EXPECT_EQ(h.Rec(0).InputValue[1], 10.0);
  h.RunMs(50);
  h.sent.clear();
  h.In(0, 1, EIS_SWITCH);
  h.RunMs(10);
  EXPECT_EQ(Values(h.sent), (std::vector<double>{1}));
}

// The harness clock starts 20 s into a minute, so the next minute begins
// with the 40th second tick.
TEST(BlockRouting, ResetPulsesEveryMinute) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_RESET_IMPULS);
  BindOutputs(rec, 3);
  rec.Param[0] = 0;  // 1 Minute
  rec.Param[1] = 5;
  h.Load({rec});
  std::vector<int> pulse1, pulse2;
  // Stops at 110 because the second output's next pulse begins with tick 111.
  for (int s = 1; s <= 110; ++s) {
    h.Seconds(1);
    if (h.Out(0, 0) != 0.0) pulse1.push_back(s);
    if (h.Out(0, 1) != 0.0) pulse2.push_back(s);
  }
  // The minute starts at tick 40; the first pulse follows 3 s later and lasts the 5 s of Param[1].
  // The second output starts 3 s after that pulse ends, at 48 + 3 = 51.
  EXPECT_EQ(pulse1, (std::vector<int>{43, 44, 45, 46, 47, 103, 104, 105, 106, 107}));
  EXPECT_EQ(pulse2, (std::vector<int>{51, 52, 53, 54, 55}));
  EXPECT_EQ(Values(h.SentTo(OutAddr(0))), (std::vector<double>{1, 0, 1, 0}));
  // "Zeit": the seconds left of a pulse, otherwise the seconds since the
  // change (the minute began with tick 100).
  h.Seconds(3);
  EXPECT_EQ(h.Out(0, 2), 2.0);  // "Impuls 2" has 2 of 5 seconds left
  h.Seconds(7);
  EXPECT_EQ(h.Out(0, 2), 20.0);
}

TEST(BlockRouting, ResetPulseUnknownPeriodNeverFires) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_RESET_IMPULS);
  BindOutputs(rec, 3);
  rec.Param[0] = 9;
  h.Load({rec});
  // Covers two minute starts, ticks 40 and 100, so a fallback to the one-minute period would show.
  h.Seconds(130);
  EXPECT_TRUE(h.SentTo(OutAddr(0)).empty());
  EXPECT_TRUE(h.SentTo(OutAddr(1)).empty());
}

}  // namespace
}  // namespace logic_test
