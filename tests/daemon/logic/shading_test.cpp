/*
 * Checks that the two shading block types take in input telegrams without computing a result: a
 * bound output sends nothing until a cycle time is set, then repeats 0, and a constant output
 * keeps its own number.
 */
#include <gtest/gtest.h>

#include "logic_harness.h"

namespace logic_test {
namespace {

TEST(Shading, OutputsStayZeroAndGoOutOnlyCyclically) {
  for (int typ : {LOGIC_TYP_BESCHATTUNG_EINFACH, LOGIC_TYP_BESCHATTUNG_GEREGELT}) {
    _logic_gui_control rec = Block(typ);
    BindInputs(rec, 4);
    BindOutputs(rec, 1);
    LogicHarness h;
    h.Load({rec});
    ASSERT_EQ(h.mgr.block_count(), 1u);
    h.In(0, 5);
    h.In(3, 1);
    h.Seconds(3);
    EXPECT_TRUE(h.sent.empty()) << typ;
    EXPECT_TRUE(h.Rec(0).InputValid[0]);

    // Nothing was sent up to here, so the count below covers only the block reloaded with a
    // two-second cycle.
    rec.Zykl = 2;
    h.Load({rec});
    h.Seconds(5);
    const auto sent = h.SentTo(OutAddr(0));
    EXPECT_EQ(sent.size(), 3u) << typ;  // seconds 1, 3 and 5
    for (const auto& t : sent) EXPECT_EQ(LogicHarness::Value(t), 0.0);
  }
}

TEST(Shading, ConstantOutputHoldsItsValueWithoutTelegrams) {
  _logic_gui_control rec = Block(LOGIC_TYP_BESCHATTUNG_GEREGELT);
  rec.EibUnitOut[0] = Named("#7");
  BindInputs(rec, 4);
  LogicHarness h;
  h.Load({rec});
  h.In(0, 1);
  h.Seconds(2);
  EXPECT_EQ(h.Out(0, 0), 7.0);
  EXPECT_EQ(h.Rec(0).OutputSent[0], 7.0);  // written on the first step
  EXPECT_TRUE(h.sent.empty());             // a constant has no data point
}

}  // namespace
}  // namespace logic_test
