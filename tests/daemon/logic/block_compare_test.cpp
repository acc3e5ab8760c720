/*
 * Checks the comparison blocks, mostly from tables: each case configures one block, feeds it
 * single input values and compares output A1 after every step. Inputs not yet written count as 0
 * in the expected values. Because a step builds on the ones before it, the order inside a case
 * matters, above all where hysteresis or separate on and off conditions make the result depend on
 * its past. The window comparator has its own fixture, since it switches its outputs in timed
 * phases.
 */
#include <gtest/gtest.h>

#include <string>

#include "logic_harness.h"

namespace logic_test {
namespace {

// One input telegram and the A1 value expected after it.
struct Step {
  int slot;
  double value;
  double expected;
};

// On is always 10 here and off usually 20, so an output that was never written, 0, can be told
// apart from a result that is off.
struct CmpCase {
  std::string name;
  int typ;
  int typ_logic;
  int inputs;        // slots 0..inputs-1 are bound to data points
  double param0;     // hysteresis, or MIN_MAX's "offset only when not 0"
  double value_off;  // ValueOutOff (MIN_MAX: the offset)
  // With 0 the block writes nothing when the relation turns false, so A1 keeps its former value.
  int use_off;       // UseValueOutOff
  std::vector<Step> steps;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of CmpCase.
// Failures then show the case name instead of raw bytes.
void PrintTo(const CmpCase& c, std::ostream* os) { *os << c.name; }

class CompareTable : public ::testing::TestWithParam<CmpCase> {};

TEST_P(CompareTable, OutputFollowsRelation) {
  const CmpCase& c = GetParam();
  _logic_gui_control rec = Block(c.typ, c.typ_logic);
  rec.ValueOutOn = 10;
  rec.ValueOutOff = c.value_off;
  rec.UseValueOutOff = c.use_off;
  rec.Param[0] = c.param0;
  BindInputs(rec, c.inputs);
  BindOutputs(rec, 1);
  LogicHarness h;
  h.Load({rec});
  for (size_t k = 0; k < c.steps.size(); ++k) {
    h.In(c.steps[k].slot, c.steps[k].value);
    // Checked after each step, not just at the end, because the held values between two thresholds
    // are what the hysteresis cases are about.
    EXPECT_EQ(h.Out(0, 0), c.steps[k].expected) << "after step " << k;
  }
  // Every value of A1 that changed went out as a telegram.
  if (!h.SentTo(OutAddr(0)).empty()) {
    // Skipped for a case that sent nothing, as there is then no last telegram to compare.
    EXPECT_EQ(h.Last(OutAddr(0)), h.Out(0, 0));
  }
}

// CMP_0: E1 (slot 0) against E2 (slot 1) with hysteresis.
const CmpCase kCmp0[] = {
    {"Cmp0Equal", LOGIC_TYP_CMP_0, 0, 2, 0, 20, 1, {{0, 5, 20}, {1, 5, 10}, {1, 6, 20}}},
    {"Cmp0GreaterEqualHyst",
     LOGIC_TYP_CMP_0,
     1,
     2,
     1,
     20,
     1,
     {{1, 20, 20}, {0, 21, 10}, {0, 19.5, 10}, {0, 18.9, 20}}},
    {"Cmp0GreaterHyst",
     LOGIC_TYP_CMP_0,
     2,
     2,
     1,
     20,
     1,
     {{1, 20, 20}, {0, 21, 20}, {0, 21.5, 10}, {0, 19.5, 10}, {0, 19, 20}}},
    {"Cmp0LessEqualHyst",
     LOGIC_TYP_CMP_0,
     3,
     2,
     1,
     20,
     1,
     {{1, 20, 10}, {0, 20.5, 10}, {0, 21.5, 20}, {0, 19.5, 20}, {0, 19, 10}}},
    {"Cmp0LessHyst",
     LOGIC_TYP_CMP_0,
     4,
     2,
     1,
     20,
     1,
     {{1, 20, 10}, {0, 20, 10}, {0, 21.5, 20}, {0, 19.5, 20}, {0, 18.5, 10}}},
    {"Cmp0UnknownRelationKeepsResult", LOGIC_TYP_CMP_0, 9, 2, 0, 20, 1, {{0, 5, 20}, {1, 5, 20}}},
};

// CMP_1: E1, Offs1, E3, Offs2 in slots 0-3.
const CmpCase kCmp1[] = {
    {"Cmp1EqualWithoutOffValueKeepsOn",
     LOGIC_TYP_CMP_1,
     0,
     4,
     0,
     20,
     0,
     {{0, 3, 0}, {2, 3, 10}, {1, 1, 10}}},
    {"Cmp1GreaterEqual", LOGIC_TYP_CMP_1, 1, 4, 0, 20, 1, {{2, 5, 20}, {1, 5, 10}, {3, 1, 20}}},
    {"Cmp1Greater", LOGIC_TYP_CMP_1, 2, 4, 0, 20, 1, {{0, 1, 10}, {2, 1, 20}}},
    {"Cmp1LessEqual", LOGIC_TYP_CMP_1, 3, 4, 0, 20, 1, {{0, 1, 20}, {3, 1, 10}}},
    {"Cmp1Less", LOGIC_TYP_CMP_1, 4, 4, 0, 20, 1, {{2, 1, 10}, {0, 1, 20}}},
    {"Cmp1OnBelowOffAbove",
     LOGIC_TYP_CMP_1,
     5,
     4,
     0,
     20,
     1,
     {{1, 10, 10}, {0, 12, 10}, {3, 30, 10}, {2, 31, 20}, {2, 25, 20}, {0, 5, 10}}},
    {"Cmp1AboveAndBelow", LOGIC_TYP_CMP_1, 6, 4, 0, 20, 1, {{0, 1, 20}, {3, 1, 10}, {2, 2, 20}}},
    {"Cmp1AboveAndAbove", LOGIC_TYP_CMP_1, 7, 4, 0, 20, 1, {{0, 1, 20}, {2, 1, 10}}},
    {"Cmp1AboveOrAbove", LOGIC_TYP_CMP_1, 8, 4, 0, 20, 1, {{2, 1, 10}, {2, 0, 20}}},
    {"Cmp1BelowOrBelow", LOGIC_TYP_CMP_1, 9, 4, 0, 20, 1, {{0, -1, 10}, {0, 0, 20}}},
    {"Cmp1AboveOrBelow", LOGIC_TYP_CMP_1, 10, 4, 0, 20, 1, {{2, -1, 10}, {2, 0, 20}}},
    {"Cmp1OnAboveOffBelow",
     LOGIC_TYP_CMP_1,
     11,
     4,
     0,
     20,
     1,
     {{0, 1, 10}, {2, -1, 20}, {0, 0, 20}, {2, 0, 20}, {0, 2, 10}}},
};

// CMP_2: four sums a..d of slots (0,1), (2,3), (4,5), (6,7).
const CmpCase kCmp2[] = {
    {"Cmp2OnLessOffGreater",
     LOGIC_TYP_CMP_2,
     0,
     8,
     0,
     20,
     1,
     {{2, 1, 10}, {0, 2, 10}, {4, 1, 20}, {4, 0, 20}, {0, 0, 10}}},
    {"Cmp2OnGreaterOffLess",
     LOGIC_TYP_CMP_2,
     1,
     8,
     0,
     20,
     1,
     {{0, 1, 10}, {6, 1, 20}, {0, 0, 20}, {6, 0, 20}, {1, 1, 10}}},
};

// Limit switches: E1, "Grenze Ein", "Grenze Aus", "Freigabe".
const CmpCase kLimits[] = {
    {"LimitOnWithoutReleaseIsOff",
     LOGIC_TYP_CMP_GRENZWERT_EIN,
     0,
     3,
     0,
     20,
     1,
     {{1, 10, 20}, {2, 20, 20}, {0, 5, 20}}},
    {"LimitOnBelow",
     LOGIC_TYP_CMP_GRENZWERT_EIN,
     0,
     4,
     0,
     20,
     1,
     {{1, 10, 20}, {2, 20, 20}, {3, 1, 10}, {0, 15, 10}, {0, 25, 20}, {0, 15, 20}, {3, 0, 20}}},
    {"LimitOffBelow",
     LOGIC_TYP_CMP_GRENZWERT_AUS,
     0,
     4,
     0,
     20,
     1,
     {{1, 20, 20}, {2, 10, 20}, {3, 1, 20}, {0, 25, 10}, {0, 15, 10}, {0, 5, 20}}},
};

// MIN_MAX: offset in ValueOutOff.
const CmpCase kMinMax[] = {
    {"MinWithOffset", LOGIC_TYP_MIN_MAX, 0, 2, 0, 2, 1, {{0, 4, 2}, {1, 7, 6}}},
    {"MinZeroWithoutOffset", LOGIC_TYP_MIN_MAX, 0, 2, 1, 2, 1, {{0, 4, 0}, {1, 7, 6}, {0, 8, 9}}},
    {"MaxOfThree", LOGIC_TYP_MIN_MAX, 1, 3, 0, 0, 1, {{0, 4, 4}, {2, -7, 4}, {1, 9, 9}}},
};

INSTANTIATE_TEST_SUITE_P(BlockCompareCmp0, CompareTable, ::testing::ValuesIn(kCmp0),
                         [](const auto& info) { return info.param.name; });
// Relations 0 to 4 compare E1 + Offs1 with E3 + Offs2: 0 + 5 >= 5 + 0 is on, and raising Offs2 to
// 1 turns it off. From 5 on, E1 is compared with Offs1 and E3 with Offs2 separately. In relation
// 11, E1 = 1 is above 0 and E3 = -1 is below 0 at once, and off wins.
INSTANTIATE_TEST_SUITE_P(BlockCompareCmp1, CompareTable, ::testing::ValuesIn(kCmp1),
                         [](const auto& info) { return info.param.name; });
// The first pair of sums, a and b, switches on and the second, c and d, switches off; otherwise
// the result is held. In the second case a = 1 > b = 0 switches on, then c = 0 < d = 1 switches
// off although a is still greater.
INSTANTIATE_TEST_SUITE_P(BlockCompareCmp2, CompareTable, ::testing::ValuesIn(kCmp2),
                         [](const auto& info) { return info.param.name; });
// The order of the two limits sets the direction. With on at 10 and off at 20 the output is on for
// low values, with 20 and 10 for high ones, and 15 keeps the state in both. Without a bound
// release input the result stays off, even for 5 below 10.
INSTANTIATE_TEST_SUITE_P(BlockCompareLimit, CompareTable, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return info.param.name; });
// The offset is added to the result: min(4, 7) + 2 = 6. With param0 set, a minimum of 0 stays 0
// instead of becoming 2.
INSTANTIATE_TEST_SUITE_P(BlockCompareMinMax, CompareTable, ::testing::ValuesIn(kMinMax),
                         [](const auto& info) { return info.param.name; });

TEST(BlockCompare, ComparatorFlipSendsOnceAndRepeatsNothing) {
  _logic_gui_control rec = Block(LOGIC_TYP_CMP_0, 1);
  rec.ValueOutOff = 0;
  BindInputs(rec, 2);
  BindOutputs(rec, 1);
  LogicHarness h;
  h.Load({rec});
  h.In(0, 5);
  h.In(0, 6);
  h.In(0, 7);
  // E1 = 5 against an E2 of 0 switches on; 6 and 7 leave the relation true, so they cause no
  // telegram.
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), 1u);
  EXPECT_EQ(h.Last(OutAddr(0)), 1.0);
}

// Step k is reached at 10 * k, from 10 to 80, and switches output k. The harness member is built
// anew for each test, so no step carries over.
class BlockCmpWin : public ::testing::Test {
 protected:
  void SetUp() override {
    _logic_gui_control rec = Block(LOGIC_TYP_CMP_WIN);
    rec.ValueOutOn = 1;
    rec.ValueOutOff = 0;
    for (int k = 0; k < 8; ++k) rec.Param[k] = 10.0 * (k + 1);
    rec.Param[10] = 1;  // hysteresis
    BindInputs(rec, 1);
    // Nine outputs bound: the block has eight, the ninth must never be
    // switched on.
    BindOutputs(rec, 9, EIS_SWITCH);
    h.Load({rec});
  }
  // Outputs 1..9 as a string of 0/1.
  bool NinthEverOn() const {
    // The telegrams are searched as well as the current value, because a short pulse could be over
    // before the check.
    for (const auto& t : h.SentTo(OutAddr(8))) {
      if (LogicHarness::Value(t) != 0.0) return true;
    }
    return h.Out(0, 8) != 0.0;
  }
  std::string Outputs() {
    std::string s;
    for (int j = 0; j < 9; ++j) s += h.Out(0, j) != 0 ? '1' : '0';
    return s;
  }
  LogicHarness h;
};

TEST_F(BlockCmpWin, StepChangeSwitchesAllOffThenTheNewStepOn) {
  h.Seconds(5);  // no step reached yet: everything off, nothing on a ninth output
  EXPECT_EQ(Outputs(), "000000000");
  EXPECT_FALSE(NinthEverOn());

  // 25 lies between the thresholds 20 and 30, hence step 2. The change takes two seconds, with all
  // outputs off in the first, so two steps are not on together.
  h.In(0, 25);
  h.Seconds(1);  // phase 1: all off
  EXPECT_EQ(Outputs(), "000000000");
  h.Seconds(1);  // phase 2: "Stufe 2" on
  EXPECT_EQ(Outputs(), "010000000");
  EXPECT_EQ(h.Last(OutAddr(1)), 1.0);
  h.In(0, 20.5);  // inside the hysteresis gap: the step stays
  h.Seconds(5);
  EXPECT_EQ(Outputs(), "010000000");

  h.In(0, 85);  // step 8
  h.Seconds(1);
  EXPECT_EQ(Outputs(), "000000000");
  h.Seconds(1);
  EXPECT_EQ(Outputs(), "000000010");
  EXPECT_FALSE(NinthEverOn());
}

}  // namespace
}  // namespace logic_test
