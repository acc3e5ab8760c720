#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "logic_harness.h"

namespace logic_test {
namespace {

// One input telegram and the outputs expected after it (NaN: not checked).
struct Step {
  int slot;
  double value;
  double out0;
  double out1;
};

struct SelectCase {
  std::string name;
  int typ;
  int typ_logic;
  int inputs;
  std::vector<double> params;
  std::vector<Step> steps;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class SelectorTable : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectorTable, Outputs) {
  const SelectCase& c = GetParam();
  _logic_gui_control rec = Block(c.typ, c.typ_logic);
  BindInputs(rec, c.inputs);
  BindOutputs(rec, 3);
  for (size_t i = 0; i < c.params.size(); ++i) rec.Param[i] = c.params[i];
  LogicHarness h;
  h.Load({rec});
  for (size_t k = 0; k < c.steps.size(); ++k) {
    const Step& s = c.steps[k];
    h.In(s.slot, s.value);
    EXPECT_NEAR(h.Out(0, 0), s.out0, 1e-4) << "step " << k;
    if (s.out1 == s.out1) {
      EXPECT_NEAR(h.Out(0, 1), s.out1, 1e-4) << "step " << k;
    }
    // What went out last is the output's value (EIS 9 carries a float).
    if (!h.SentTo(OutAddr(0)).empty()) {
      EXPECT_EQ(h.Last(OutAddr(0)), static_cast<float>(h.Out(0, 0))) << "step " << k;
    }
  }
}

const double X = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    BlockSelector, SelectorTable,
    ::testing::Values(
        // Values first, then selectors; the highest active selector wins,
        // none active keeps the value and reports 0.
        SelectCase{"MfHighestWins",
                   LOGIC_TYP_EWS_MF,
                   0,
                   8,
                   {},
                   {{1, 10, 0, 0},
                    {3, 20, 0, 0},
                    {7, 40, 0, 0},
                    {2, 1, 20, 1},
                    {6, 1, 40, 1},
                    {6, 0, 20, 1},
                    {2, 0, 20, 0},
                    {0, 1, 10, 1}}},
        SelectCase{"AwFromOne",
                   LOGIC_TYP_EWS_AW,
                   0,
                   8,
                   {},
                   {{1, 11, 0, X},
                    {7, 77, 0, X},
                    {0, 1, 11, X},
                    {0, 7, 77, X},
                    {0, 0, 77, X},
                    {0, 8, 77, X}}},
        SelectCase{"AwFromZero",
                   LOGIC_TYP_EWS_AW,
                   1,
                   8,
                   {},
                   {{1, 11, 11, X},
                    {2, 22, 11, X},
                    {0, 1, 22, X},
                    {0, 7, 22, X},
                    {0, 0, 11, X},
                    {0, 2147483647.0, 11, X}}},  // the largest selector selects nothing
        // Patterns 5 (bits 0 and 2) and 0 as the first and fourth parameters.
        SelectCase{
            "BmPatterns",
            LOGIC_TYP_EWS_BM,
            0,
            8,
            {-1, 3, -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
            {{0, 1, 0, X}, {2, 1, 4, X}, {0, 0, 4, X}, {1, 1, 4, X}, {0, 1, 4, X}, {2, 0, 2, X}}},
        // Pattern 0 first: all bits off gives 1, from the load on.
        SelectCase{"BmZeroPattern",
                   LOGIC_TYP_EWS_BM,
                   0,
                   8,
                   {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                   {{3, 1, 1, X}, {3, 0, 1, X}}},
        SelectCase{"HandAuto",
                   LOGIC_TYP_EWS_HAND_AUTO,
                   0,
                   4,
                   {},
                   {{1, 21, 21, 0},
                    {2, 30, 21, 0},
                    {3, 5, 21, 0},
                    {0, 1, 30, 1},
                    {0, 2, 5, 2},
                    {0, 3, 5, 3},
                    {0, 0, 21, 0}}},
        // Thresholds 55, 105, 158 and offsets 51.2, 102.4, 153.6.
        SelectCase{"RaumfModes",
                   LOGIC_TYP_RAUMF,
                   0,
                   3,
                   {55, 51.2, 105, 102.4, 158, 153.6},
                   {{2, 2, 0, 2},
                    {0, 72.4, 21.2, 1},
                    {0, 123.0, 20.6, 3},
                    {0, 180.0, 26.4, 4},
                    {0, 158, 158, 2},
                    {0, 20, 20, 2},
                    {1, 35, 55 - 51.2, 1}}}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return info.param.name; });

TEST(BlockSelector, HandAutoForcesAllOutputsOnModeChangeOnly) {
  _logic_gui_control rec = Block(LOGIC_TYP_EWS_HAND_AUTO);
  BindInputs(rec, 4);
  BindOutputs(rec, 2);
  LogicHarness h;
  h.Load({rec});
  EXPECT_EQ(h.SentTo(OutAddr(1)).size(), 1u);  // after_start sends all forced
  h.In(2, 50);
  h.In(0, 1);
  EXPECT_EQ(h.SentTo(OutAddr(1)).size(), 2u);
  const size_t sent0 = h.SentTo(OutAddr(0)).size();
  h.In(0, 1);  // same mode: only changes
  h.In(1, 9);  // the automatic value is not selected
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), sent0);
  EXPECT_EQ(h.SentTo(OutAddr(1)).size(), 2u);
}

TEST(BlockSelector, ZfSkipsUnconnectedSideAndForcesOnSwitch) {
  _logic_gui_control rec = Block(LOGIC_TYP_EWS_ZF);
  rec.EibUnitIn[0] = Unit("sel", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("v1", InAddr(1), EIS_FLOAT4);  // value 2 unconnected
  BindOutputs(rec, 1);
  LogicHarness h;
  h.Load({rec});
  h.In(1, 12);
  EXPECT_EQ(h.Last(OutAddr(0)), 12);
  h.In(0, 1, EIS_SWITCH);  // the unconnected side: output 0 stays, nothing sent
  EXPECT_EQ(h.Out(0, 0), 12);
  const size_t sent = h.SentTo(OutAddr(0)).size();
  h.In(1, 13);
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), sent);
  h.In(0, 0, EIS_SWITCH);  // back: forced although 13 is new anyway
  EXPECT_EQ(h.Last(OutAddr(0)), 13);
  h.In(0, 1, EIS_SWITCH);
  h.In(0, 0, EIS_SWITCH);  // switch back without a change of value: still sent
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), sent + 2);
}

TEST(BlockSelector, AwSelectionChangeForcesUnchangedValue) {
  _logic_gui_control rec = Block(LOGIC_TYP_EWS_AW);
  BindInputs(rec, 3);
  BindOutputs(rec, 1);
  LogicHarness h;
  h.Load({rec});
  h.In(1, 5);
  h.In(2, 5);
  h.In(0, 1);
  const size_t sent = h.SentTo(OutAddr(0)).size();
  h.In(0, 2);  // same value, other input: sent again
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), sent + 1);
  h.In(0, 2);  // nothing new
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), sent + 1);
}

}  // namespace
}  // namespace logic_test
