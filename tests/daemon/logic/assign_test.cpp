/*
 * Runs the assign blocks in a harness: a test loads one block, writes values to its inputs and
 * compares the telegrams sent on its outputs, in order. Several tests clear the recorded telegrams
 * after loading, so that only reactions to their own writes are counted. RunMs and Seconds step
 * the time for delays and ticks. Mode 0 forwards each write, while modes 1 to 4 react to edges and
 * are driven from a table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "logic_harness.h"
#include "sent_values.h"

namespace logic_test {
namespace {

const Addr kE1 = InAddr(0);
const Addr kA1 = OutAddr(0);

// Both ends get the same eis, so a value comes out in the type it went in, and only the mode or
// inversion can change it.
_logic_gui_control Assign11(int mode, uint8_t eis = EIS_FLOAT4) {
  _logic_gui_control rec = Block(LOGIC_TYP_ASSIGN_1_1, mode);
  rec.EibUnitIn[0] = Unit("E1", kE1, eis);
  rec.EibUnitOut[0] = Unit("A1", kA1, eis);
  return rec;
}

TEST(BlockAssign, AlwaysModePassesEveryWriteEvenUnchanged) {
  LogicHarness h;
  h.Load({Assign11(0)});
  h.sent.clear();
  h.In(0, 7.5);
  h.In(0, 7.5);
  EXPECT_EQ(Values(h.SentTo(kA1)), (std::vector<double>{7.5, 7.5}));
  h.RunMs(500);  // the ticks find nothing new
  EXPECT_EQ(h.SentTo(kA1).size(), 2u);
}

TEST(BlockAssign, ActivationDelayTakesValuesOverSilently) {
  LogicHarness h;
  _logic_gui_control rec = Assign11(0);
  // Activation delay in seconds. The writes of 4 and 5 both fall inside it, or are followed only
  // by its expiry at 30 s, so neither is sent.
  rec.Param[0] = 30;
  h.Load({rec});
  h.In(0, 4);
  h.Seconds(29);
  h.In(0, 5);
  h.Seconds(10);
  EXPECT_TRUE(h.SentTo(kA1).empty());
  // The output holds the latest value, 5, although no telegram carried it. The next write, 6, is
  // the first one sent.
  EXPECT_EQ(h.Out(0, 0), 5.0);
  h.In(0, 6);
  EXPECT_EQ(Values(h.SentTo(kA1)), (std::vector<double>{6}));
}

TEST(BlockAssign, ExternalWriteOnTheOutputIsReplacedUnlessIgnored) {
  for (int ignore : {0, 1}) {
    LogicHarness h;
    _logic_gui_control rec = Assign11(0, EIS_SWITCH);
    // With 1 the block leaves a foreign value on its output's data point alone; with 0 it sends
    // its own value again.
    rec.Param[1] = ignore;
    h.Load({rec});
    h.In(0, 1, EIS_SWITCH);
    h.sent.clear();
    h.Send(kA1, EIS_SWITCH, 0);  // written from elsewhere
    h.RunMs(200);
    if (ignore) {
      EXPECT_TRUE(h.SentTo(kA1).empty());
      EXPECT_EQ(h.Out(0, 0), 1.0);
    } else {
      ASSERT_FALSE(h.SentTo(kA1).empty());
      EXPECT_EQ(h.Last(kA1), 1.0);
    }
  }
}

struct EdgeCase {
  int mode;
  std::vector<double> inputs;    // E1 values, one per 10-ms step
  std::vector<double> expected;  // values sent on A1
};

// The input starts at 0, so a leading 1 already counts as a rising edge. In toggle mode only
// rising edges flip the output: 1, 0, 1, 0, 1 has three of them and gives 1, 0, 1.
class AssignEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(AssignEdges, SendsOnTheModesEdges) {
  const EdgeCase& c = GetParam();
  LogicHarness h;
  h.Load({Assign11(c.mode, EIS_SWITCH)});
  h.sent.clear();
  for (double v : c.inputs) {
    h.In(0, v, EIS_SWITCH);
    h.RunMs(20);
  }
  EXPECT_EQ(Values(h.SentTo(kA1)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BlockAssign, AssignEdges,
                         ::testing::Values(EdgeCase{1, {1, 1, 0, 1}, {1, 1}},          // rising
                                           EdgeCase{2, {1, 0, 0, 1, 0}, {0, 0}},       // falling
                                           EdgeCase{3, {1, 0, 1, 0, 1}, {1, 0, 1}},    // toggle
                                           EdgeCase{4, {1, 1, 0, 0, 1}, {1, 0, 1}}));  // change

struct InvertCase {
  uint8_t eis;
  double in;
  double expected;
};

class AssignInvert : public ::testing::TestWithParam<InvertCase> {};

TEST_P(AssignInvert, InvertedOutput) {
  const InvertCase& c = GetParam();
  LogicHarness h;
  _logic_gui_control rec = Assign11(0, c.eis);
  // Inversion depends on the type: numbers change sign (21.5 becomes -21.5), switches swap 0 and
  // 1.
  rec.InvertOutput[0] = 1;
  h.Load({rec});
  h.Send(kE1, c.eis, c.in);
  EXPECT_EQ(h.Last(kA1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BlockAssign, AssignInvert,
                         ::testing::Values(InvertCase{5, 21.5, -21.5},  // 2-byte float
                                           InvertCase{EIS_FLOAT4, -3, 3},
                                           InvertCase{EIS_SWITCH, 1, 0},
                                           InvertCase{EIS_SWITCH, 0, 1}));

TEST(BlockAssign, OneToNDrivesOnlyItsOutputCount) {
  for (int typ : {LOGIC_TYP_ASSIGN_1N_57, LOGIC_TYP_ASSIGN_1N_58, LOGIC_TYP_ASSIGN_1N}) {
    LogicHarness h;
    _logic_gui_control rec = Block(typ);
    rec.EibUnitIn[0] = Unit("E1", kE1, EIS_FLOAT4);
    // Eight outputs are bound for each type, so a block that drove more than its own 2, 4 or 8
    // would show up as a telegram.
    BindOutputs(rec, 8);
    rec.InvertOutput[1] = 1;
    h.Load({rec});
    h.In(0, 3);
    const int n = typ == LOGIC_TYP_ASSIGN_1N_57 ? 2 : typ == LOGIC_TYP_ASSIGN_1N_58 ? 4 : 8;
    for (int j = 0; j < 8; ++j) {
      SCOPED_TRACE(testing::Message() << "typ " << typ << " output " << j);
      if (j < n) {
        EXPECT_EQ(h.Last(OutAddr(j)), j == 1 ? -3.0 : 3.0);
      } else {
        EXPECT_TRUE(h.SentTo(OutAddr(j)).empty());
      }
    }
  }
}

// Locking sets the output to 0 inside the block without a telegram, unlike the AND gate, which
// sends its zero. Writes made during the lock stay silent too.
TEST(BlockAssign, OneToNLockSendsNothing) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_ASSIGN_1N);
  rec.EibUnitIn[0] = Unit("E1", kE1, EIS_FLOAT4);
  rec.EibUnitSperre = Unit("lock", {1, 7, 7}, EIS_SWITCH);
  BindOutputs(rec, 2);
  h.Load({rec});
  h.In(0, 3);
  h.sent.clear();
  h.Send({1, 7, 7}, EIS_SWITCH, 1);
  EXPECT_TRUE(h.sent.empty());
  EXPECT_EQ(h.Out(0, 0), 0.0);
  h.In(0, 4);
  h.Seconds(1);
  EXPECT_TRUE(h.sent.empty());
}

TEST(BlockAssign, NToNChannelsAreIndependent) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_ASSIGN_NN, 1);  // rising edge
  BindInputs(rec, 8, EIS_SWITCH);
  BindOutputs(rec, 8, EIS_SWITCH);
  rec.InvertOutput[2] = 1;
  h.Load({rec});
  h.sent.clear();
  h.In(2, 1, EIS_SWITCH);
  h.In(5, 1, EIS_SWITCH);
  h.In(5, 1, EIS_SWITCH);  // no new edge
  // One telegram per rising edge: channel 2 sends its inverted 0, channel 5 sends 1, and the
  // repeated 1 adds nothing.
  EXPECT_EQ(h.sent.size(), 2u);
  EXPECT_EQ(h.Last(OutAddr(2)), 0.0);
  EXPECT_EQ(h.Last(OutAddr(5)), 1.0);
}

TEST(BlockAssign, NToNAlwaysModeFollowsEachChannel) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_ASSIGN_NN, 0);
  BindInputs(rec, 8);
  BindOutputs(rec, 8);
  h.Load({rec});
  h.sent.clear();
  h.In(3, 12);
  h.In(3, 12);
  h.In(7, -1);
  EXPECT_EQ(Values(h.SentTo(OutAddr(3))), (std::vector<double>{12, 12}));
  EXPECT_EQ(h.Last(OutAddr(7)), -1.0);
  EXPECT_EQ(h.sent.size(), 3u);
}

// Slots 0, 1 and 2 are set, reset and toggle, and they act on edges: reset is still 1 when the
// toggle switches the output back on.
TEST(BlockAssign, SetResetFlipFlop) {
  LogicHarness h;
  _logic_gui_control rec = Block(LOGIC_TYP_ASSIGN_SR);
  BindInputs(rec, 3, EIS_SWITCH);
  rec.EibUnitOut[0] = Unit("A1", kA1, EIS_FLOAT4);
  rec.ValueOutOn = 80;
  rec.ValueOutOff = 10;
  h.Load({rec});
  h.sent.clear();
  h.In(0, 1, EIS_SWITCH);  // set
  h.In(0, 0, EIS_SWITCH);
  h.In(1, 1, EIS_SWITCH);  // reset
  h.In(2, 1, EIS_SWITCH);  // toggle: on
  h.In(2, 0, EIS_SWITCH);
  // 55 is not the on value 80, so the next toggle goes to 80 rather than to 10.
  h.Send(kA1, EIS_FLOAT4, 55);  // seen on the output's data point
  h.In(2, 1, EIS_SWITCH);       // toggle from 55: on
  h.In(2, 0, EIS_SWITCH);
  h.In(2, 1, EIS_SWITCH);  // toggle: off
  EXPECT_EQ(Values(h.SentTo(kA1)), (std::vector<double>{80, 10, 80, 80, 10}));
}

}  // namespace
}  // namespace logic_test
