#include <gtest/gtest.h>

#include "logic_harness.h"

namespace logic_test {
namespace {

constexpr Addr kE1{1, 1, 1}, kE2{1, 1, 2}, kA1{1, 1, 3}, kLock{1, 1, 4};

_logic_gui_control SwitchAnd() {
  _logic_gui_control rec = Block(LOGIC_TYP_AND);
  rec.EibUnitIn[0] = Unit("E1", kE1, EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("E2", kE2, EIS_SWITCH);
  rec.EibUnitOut[0] = Unit("A1", kA1, EIS_SWITCH);
  rec.EibUnitSperre = Unit("Sperre", kLock, EIS_SWITCH);
  rec.ValueOutOn = 1.0;
  rec.ValueOutOff = 0.0;
  return rec;
}

TEST(BlockGates, AndSendsValueOutOnFromTheLogicWhenBothInputsAreOne) {
  LogicHarness h;
  h.Load({SwitchAnd()});
  h.Send(kE1, EIS_SWITCH, 1);
  EXPECT_TRUE(h.SentTo(kA1).empty());
  h.Send(kE2, EIS_SWITCH, 1);
  const auto sent = h.SentTo(kA1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cmd, CMD_WRITE);
  EXPECT_EQ(sent[0].from, FROM_LOGIC_GUI);
  EXPECT_EQ(sent[0].eis, EIS_SWITCH);
  EXPECT_EQ(sent[0].len, GetEisLength(EIS_SWITCH));
  EXPECT_EQ(sent[0].src[2], 250);
  EXPECT_EQ(LogicHarness::Value(sent[0]), 1.0);
  EXPECT_EQ(h.sent.size(), 1u);  // outputs without a data point send nothing
}

TEST(BlockGates, LockSendsOutputsOnceAsZeroAndReleaseSendsAgain) {
  LogicHarness h;
  h.Load({SwitchAnd()});
  h.Send(kE1, EIS_SWITCH, 1);
  h.Send(kE2, EIS_SWITCH, 1);
  h.sent.clear();

  h.Send(kLock, EIS_SWITCH, 1);
  ASSERT_EQ(h.SentTo(kA1).size(), 1u);
  EXPECT_EQ(h.Last(kA1), 0.0);
  h.Send(kLock, EIS_SWITCH, 1);  // no new edge
  h.Send(kE1, EIS_SWITCH, 0);
  h.Send(kE1, EIS_SWITCH, 1);
  h.Seconds(3);  // no ticks while locked
  EXPECT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.Out(0, 0), 0.0);

  // Released: the changed output is sent once with its value.
  h.Send(kLock, EIS_SWITCH, 0);
  ASSERT_EQ(h.SentTo(kA1).size(), 2u);
  EXPECT_EQ(h.Last(kA1), 1.0);
}

// A release sends every output once: one calc changed, one it left alone.
TEST(BlockGates, ReleaseSendsEveryOutputOnce) {
  LogicHarness h;
  _logic_gui_control rec = SwitchAnd();
  rec.EibUnitOut[1] = Unit("A2", OutAddr(1), EIS_SWITCH);
  h.Load({rec});
  h.Send(kLock, EIS_SWITCH, 1);
  h.Send(kE1, EIS_SWITCH, 1);
  h.Send(kE2, EIS_SWITCH, 1);
  h.sent.clear();
  h.Send(kLock, EIS_SWITCH, 0);
  EXPECT_EQ(h.SentTo(kA1).size(), 1u);
  EXPECT_EQ(h.SentTo(OutAddr(1)).size(), 1u);
  EXPECT_EQ(h.sent.size(), 2u);
}

// The force option writes the output with force at the start and on every
// change, once each: a flip is not sent a second time.
TEST(BlockGates, ForceOptionSendsEachChangeOnce) {
  LogicHarness h;
  _logic_gui_control rec = SwitchAnd();
  rec.Param[0] = 1;
  h.Load({rec});
  ASSERT_EQ(h.SentTo(kA1).size(), 1u);  // start: all outputs forced
  h.Send(kE1, EIS_SWITCH, 1);
  h.Send(kE2, EIS_SWITCH, 1);
  ASSERT_EQ(h.SentTo(kA1).size(), 2u);
  EXPECT_EQ(h.Last(kA1), 1.0);
  h.Send(kE2, EIS_SWITCH, 1);  // no change: nothing more
  EXPECT_EQ(h.SentTo(kA1).size(), 2u);
  h.Send(kE1, EIS_SWITCH, 0);
  ASSERT_EQ(h.SentTo(kA1).size(), 3u);
  EXPECT_EQ(h.Last(kA1), 0.0);

  // A result that is on at the start (an inverted input) is sent once too.
  LogicHarness on;
  rec.InvertInput[0] = rec.InvertInput[1] = 1;
  on.Load({rec});
  ASSERT_EQ(on.SentTo(kA1).size(), 1u);
  EXPECT_EQ(on.Last(kA1), 1.0);
}

struct GateCase {
  int typ;
  std::vector<int> connected;  // input slots bound to data points
  std::vector<int> inverted;
  std::vector<double> values;  // written to the connected slots in order
  double expected;             // A1 (on 10, off 20)
};

class GateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTable, ResultOverConnectedInputs) {
  const GateCase& c = GetParam();
  _logic_gui_control rec = Block(c.typ);
  rec.ValueOutOn = 10;
  rec.ValueOutOff = 20;
  for (int i : c.connected) rec.EibUnitIn[i] = Unit("E", InAddr(i), EIS_FLOAT4);
  for (int i : c.inverted) rec.InvertInput[i] = 1;
  LogicHarness h;
  h.Load({rec});
  for (size_t k = 0; k < c.values.size(); ++k) h.In(c.connected[k], c.values[k]);
  h.Seconds(1);  // gates also compute every second
  EXPECT_EQ(h.Out(0, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BlockGates, GateTable,
    ::testing::Values(
        GateCase{LOGIC_TYP_AND, {0}, {}, {1}, 10},                // unconnected E2 ignored
        GateCase{LOGIC_TYP_AND, {}, {}, {}, 20},                  // nothing connected: off
        GateCase{LOGIC_TYP_AND, {0}, {0}, {5}, 20},               // inverted 5 reads 0
        GateCase{LOGIC_TYP_AND, {0}, {0}, {0}, 10},               // inverted 0 reads 1
        GateCase{LOGIC_TYP_AND, {0, 1, 2}, {}, {1, 1, 0}, 10},    // type 0 sees two inputs
        GateCase{LOGIC_TYP_AND_4, {0, 1, 3}, {}, {1, 1, 0}, 20},  // type 3 sees four
        GateCase{LOGIC_TYP_AND_4, {0, 4}, {}, {1, 0}, 10},        // ... not five
        GateCase{LOGIC_TYP_AND_8, {0, 7}, {}, {1, 0}, 20},        // type 24 sees eight
        GateCase{LOGIC_TYP_OR, {}, {}, {}, 20}, GateCase{LOGIC_TYP_OR, {1}, {}, {2}, 10},
        GateCase{LOGIC_TYP_OR, {2}, {}, {1}, 20},  // type 1 sees two
        GateCase{LOGIC_TYP_OR_4, {3}, {}, {1}, 10}, GateCase{LOGIC_TYP_OR_4, {4}, {}, {1}, 20},
        GateCase{LOGIC_TYP_OR_8, {7}, {}, {-1}, 10}, GateCase{LOGIC_TYP_OR, {0}, {0}, {0}, 10}));

}  // namespace
}  // namespace logic_test
