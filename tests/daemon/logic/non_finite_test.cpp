// A 4-byte float that is not a number or infinite (devices send one for "no
// reading") is no value for a block: the block keeps what it had, sends
// nothing for it and logs the address once. A result that is not finite is
// never sent or carried over a wire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "block_files_support.h"
#include "logic/logic_counter.h"
#include "logic_harness.h"
#include "test_support/log_capture.h"

namespace logic_test {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using test_support::LogCapture;

// A block named "Summe" (the counter's key in its file) with E1, E2 and
// A1, A2 bound to 4-byte float data points.
_logic_gui_control Summe(int typ, int typ_logic) {
  _logic_gui_control rec = Block(typ, typ_logic);
  snprintf(rec.Name, sizeof(rec.Name), "Summe");
  BindInputs(rec, 2);
  BindOutputs(rec, 2);
  return rec;
}

struct NonFiniteCase {
  std::string name;
  int typ;
  int typ_logic;
  double bad;  // the float that arrives on E1 between two good values
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

class NonFiniteInput : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFiniteInput, IsIgnoredAndNothingIsSentForIt) {
  const NonFiniteCase& c = GetParam();
  TempDir dir;
  SetLogicFileDir(dir.dir());
  LogCapture log;
  const _logic_gui_control rec = Summe(c.typ, c.typ_logic);
  {
    LogicHarness h;
    h.Load({rec});
    h.In(1, 2.0);
    h.In(0, 3.0);
    h.Seconds(2);
    const double out0 = h.Out(0, 0), out1 = h.Out(0, 1);
    const size_t before = h.sent.size();
    for (int i = 0; i < 3; ++i) {
      h.In(0, c.bad);
      h.Seconds(5);
    }
    EXPECT_EQ(h.sent.size(), before) << "nothing is sent for the bad value, nor every second";
    EXPECT_EQ(h.Out(0, 0), out0);
    EXPECT_EQ(h.Out(0, 1), out1);
    EXPECT_EQ(h.Rec(0).InputValue[0], 3.0) << "the input keeps its last value";
    EXPECT_EQ(LogCapture::count("1/0/1: float value"), 1) << "logged once for the address";
    // A good value afterwards is taken as ever.
    h.In(0, 5.0);
    h.Seconds(2);
    EXPECT_GT(h.sent.size(), before);
    for (const auto& t : h.sent) EXPECT_TRUE(std::isfinite(LogicHarness::Value(t)));
    h.mgr.load_records({});  // the counter saves into its file
  }
  std::ifstream file(dir.file(LOGIC_COUNTER_FILE_NAME));
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().find("nan"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("inf"), std::string::npos) << text.str();
  SetLogicFileDir("");
}

const NonFiniteCase kInputCases[] = {
    {"MathAddNaN", LOGIC_TYP_MATH, 0, kNaN},
    {"MathAddInf", LOGIC_TYP_MATH, 0, kInf},
    {"AbsNaN", LOGIC_TYP_ABS, 1, kNaN},
    {"MaximumNaN", LOGIC_TYP_MIN_MAX, 1, kNaN},
    {"CounterSumNaN", LOGIC_TYP_COUNTER, CLogic_GUI_Control_COUNTER::SUM, kNaN},
    {"CounterSumInf", LOGIC_TYP_COUNTER, CLogic_GUI_Control_COUNTER::SUM, -kInf},
    {"CounterAverageNaN", LOGIC_TYP_COUNTER, CLogic_GUI_Control_COUNTER::AVERAGE_COUNT, kNaN},
    {"CounterMaximumInf", LOGIC_TYP_COUNTER, CLogic_GUI_Control_COUNTER::MAXIMUM, kInf},
};

INSTANTIATE_TEST_SUITE_P(BlockValues, NonFiniteInput, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return info.param.name; });

// 1e300 * 1e10 overflows: A1 keeps its last value, nothing goes to the bus
// or over the wire to the next block, once logged.
TEST(BlockValues, NonFiniteResultIsNotSentNorCarried) {
  LogCapture log;
  _logic_gui_control math = Block(LOGIC_TYP_MATH, 2);
  math.EibUnitIn[0] = Named("#1e300");
  math.EibUnitIn[1] = Unit("in", InAddr(1), EIS_FLOAT4);
  math.EibUnitOut[0] = Named("_@ac_wire");
  _logic_gui_control abs = Block(LOGIC_TYP_ABS, 1);
  abs.EibUnitIn[0] = Named("_@ac_wire");
  abs.EibUnitOut[0] = Unit("out", OutAddr(1), EIS_FLOAT2);
  LogicHarness h;
  h.Load({math, abs});
  h.In(1, 2.0);
  h.Seconds(2);
  EXPECT_EQ(h.Out(0, 0), 2e300);
  EXPECT_EQ(h.Out(1, 0), 2e300);
  const size_t before = h.sent.size();
  h.In(1, 1e10);
  h.Seconds(10);
  EXPECT_EQ(h.sent.size(), before);
  EXPECT_EQ(h.Out(0, 0), 2e300);
  EXPECT_EQ(h.Rec(1).InputValue[0], 2e300);
  EXPECT_EQ(LogCapture::count("output 1: result inf not sent"), 1);
  EXPECT_TRUE(h.mgr.steps_quiet());
}

// The number of a "#" constant: "," reads as "." (as the ini files' own
// numbers do), and "#nan", "#inf" or a text without a number read 0.
TEST(BlockValues, ConstantText) {
  const struct {
    const char* name;
    double value;
  } cases[] = {
      {"#12.5", 12.5}, {"#21,5", 21.5}, {"#-3,25", -3.25}, {"#0,5", 0.5},
      {"#nan", 0.0},   {"#inf", 0.0},   {"#-INF", 0.0},    {"#abc", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    _logic_gui_control rec = Block(LOGIC_TYP_MATH, 0);
    rec.EibUnitIn[0] = Named(c.name);
    rec.EibUnitIn[1] = Named("#0");
    rec.EibUnitOut[0] = Unit("out", OutAddr(0), EIS_FLOAT4);
    LogicHarness h;
    h.Load({rec});
    h.Seconds(2);
    EXPECT_EQ(h.Rec(0).InputValue[0], c.value);
    EXPECT_EQ(h.Out(0, 0), c.value);
  }
}

// A counter file that holds "nan" from an older program counts on from 0.
TEST(BlockValues, CounterFileNanReadsZero) {
  TempDir dir;
  SetLogicFileDir(dir.dir());
  {
    std::ofstream f(dir.file(LOGIC_COUNTER_FILE_NAME));
    f << "[Actual]\nSumme=nan\n[Param_2]\nSumme=-inf\n";
  }
  const _logic_gui_control rec = Summe(LOGIC_TYP_COUNTER, CLogic_GUI_Control_COUNTER::SUM);
  {
    LogicHarness h;
    h.Load({rec});
    h.In(0, 4.0);
    EXPECT_EQ(h.Out(0, 1), 4.0);
    h.mgr.load_records({});
  }
  SetLogicFileDir("");
}

}  // namespace
}  // namespace logic_test
