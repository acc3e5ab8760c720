/*
 * Checks the arithmetic and absolute-value blocks from one table. Each case sends its inputs in
 * the listed order, lets two more seconds pass and compares both the result and the number of
 * telegrams on A1, which also catches intermediate results and needless repeats.
 */
#include <gtest/gtest.h>

#include <string>

#include "logic_harness.h"

namespace logic_test {
namespace {

struct MathCase {
  std::string name;
  int typ;
  int typ_logic;
  std::vector<std::pair<int, double>> inputs;  // (slot, value) telegrams
  double expected;                             // A1
  // A result that stays 0 sends nothing, so the expected count is then 0.
  size_t telegrams;                            // sent to A1's data point
};

// Must stay in the namespace of MathCase for googletest to find it and print the name.
void PrintTo(const MathCase& c, std::ostream* os) { *os << c.name; }

class MathTable : public ::testing::TestWithParam<MathCase> {};

TEST_P(MathTable, Result) {
  const MathCase& c = GetParam();
  _logic_gui_control rec = Block(c.typ, c.typ_logic);
  BindInputs(rec, 2);
  BindOutputs(rec, 1);
  LogicHarness h;
  h.Load({rec});
  for (const auto& in : c.inputs) h.In(in.first, in.second);
  h.Seconds(2);  // also computes every second; nothing new to send
  EXPECT_EQ(h.Out(0, 0), c.expected);
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), c.telegrams);
}

// MATH waits for both inputs: 3 alone gives 0, not 3, while ABS needs only slot 0. In
// DivideAfterZero, 10 / 0 leaves 0 unsent and 10 / -5 then sends -2, hence one telegram. Without
// fractions, -3.75 becomes 3.
const MathCase kCases[] = {
    {"Add", LOGIC_TYP_MATH, 0, {{0, 2.5}, {1, 4}}, 6.5, 1},
    {"Subtract", LOGIC_TYP_MATH, 1, {{0, 2.5}, {1, 4}}, -1.5, 1},
    {"Multiply", LOGIC_TYP_MATH, 2, {{0, 2.5}, {1, 4}}, 10, 1},
    {"Divide", LOGIC_TYP_MATH, 3, {{0, 10}, {1, 4}}, 2.5, 1},
    {"DivideByZeroGivesZero", LOGIC_TYP_MATH, 3, {{0, 10}, {1, 0}}, 0, 0},
    {"DivideZeroByZeroGivesZero", LOGIC_TYP_MATH, 3, {{1, 0}, {0, 0}}, 0, 0},
    {"DivideAfterZero", LOGIC_TYP_MATH, 3, {{0, 10}, {1, 0}, {1, -5}}, -2, 1},
    {"SecondInputNeverReceived", LOGIC_TYP_MATH, 0, {{0, 3}}, 0, 0},
    {"UnknownOperation", LOGIC_TYP_MATH, 7, {{0, 3}, {1, 4}}, 0, 0},
    {"AbsWithoutFraction", LOGIC_TYP_ABS, 0, {{0, -3.75}}, 3, 1},
    {"AbsBeyondIntRangeSaturates", LOGIC_TYP_ABS, 0, {{0, -3e10}}, 2147483648.0, 1},
    {"AbsKeepsFraction", LOGIC_TYP_ABS, 1, {{0, -3.75}}, 3.75, 1},
    {"Negative", LOGIC_TYP_ABS, 2, {{0, 3.75}}, -3.75, 1},
};

INSTANTIATE_TEST_SUITE_P(BlockMath, MathTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace logic_test
