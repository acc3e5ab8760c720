#include <gtest/gtest.h>

#include "logic_harness.h"

namespace logic_test {
namespace {

// Pins of the roller shutter: E1 set height, E2 up, E3 down, E4 stop;
// A1 up, A2 down, A3 height. The venetian blind has E2 set tilt, E3-E5 the
// manual inputs and A4 tilt.
constexpr int A1 = 0, A2 = 1, A3 = 2, A4 = 3;

class RolloBlind : public ::testing::Test {
 protected:
  void LoadBlind(int typ, double run_s, double slat_s = 0) {
    _logic_gui_control rec = Block(typ);
    rec.Param[0] = run_s;
    rec.Param[1] = slat_s;
    BindInputs(rec, 5);
    rec.EibUnitOut[A1] = Unit("auf", OutAddr(A1), EIS_SWITCH);
    rec.EibUnitOut[A2] = Unit("ab", OutAddr(A2), EIS_SWITCH);
    rec.EibUnitOut[A3] = Unit("hoehe", OutAddr(A3), EIS_FLOAT4);
    rec.EibUnitOut[A4] = Unit("neigung", OutAddr(A4), EIS_FLOAT4);
    h.Load({rec});
  }
  void PastStartDelay() {
    h.Seconds(5);
    h.sent.clear();
  }
  bool Running() const { return h.Out(0, A1) != 0 || h.Out(0, A2) != 0; }
  // Steps until the motor state changes (at most max_ms); returns the
  // milliseconds that took, or -1.
  int64_t MsUntilMotorChange(int64_t max_ms) {
    const bool was = Running();
    for (int64_t ms = 10; ms <= max_ms; ms += 10) {
      h.Step();
      if (Running() != was) return ms;
    }
    return -1;
  }

  LogicHarness h;
};

TEST_F(RolloBlind, RolloMovesDownOneAndAHalfSecondsAfterASetValueAndStopsAtIt) {
  LoadBlind(LOGIC_TYP_ROLLO, 60);
  PastStartDelay();
  h.In(0, 60);
  const int64_t start = MsUntilMotorChange(5000);
  EXPECT_GE(start, 1500);
  EXPECT_LE(start, 1530);
  ASSERT_EQ(h.SentTo(OutAddr(A2)).size(), 1u);
  EXPECT_EQ(h.Last(OutAddr(A2)), 1.0);
  EXPECT_TRUE(h.SentTo(OutAddr(A1)).empty());

  const int64_t run = MsUntilMotorChange(60000);
  EXPECT_NEAR(run, 36000, 50);  // 60 % of 60 s
  EXPECT_EQ(h.Last(OutAddr(A2)), 0.0);
  EXPECT_EQ(h.Out(0, A3), 60.0);

  // A3 went out once a second while it changed, and reaches 60 at the next
  // second.
  h.Seconds(1);
  const auto heights = h.SentTo(OutAddr(A3));
  EXPECT_GE(heights.size(), 36u);
  EXPECT_LE(heights.size(), 38u);
  EXPECT_EQ(h.Last(OutAddr(A3)), 60.0);
}

TEST_F(RolloBlind, RolloRunsToAnEndStopOneSecondLonger) {
  LoadBlind(LOGIC_TYP_ROLLO, 10);
  PastStartDelay();
  h.In(0, 100);
  MsUntilMotorChange(5000);
  EXPECT_NEAR(MsUntilMotorChange(60000), 11000, 50);
  EXPECT_EQ(h.Out(0, A3), 100.0);

  h.In(0, 1);  // up to 1 %: no overrun
  MsUntilMotorChange(5000);
  EXPECT_EQ(h.Out(0, A1), 1.0);
  EXPECT_NEAR(MsUntilMotorChange(60000), 9830, 30);  // stops as soon as A3 is 1
  EXPECT_EQ(h.Out(0, A3), 1.0);
}

TEST_F(RolloBlind, RolloSameSetValueAgainRestartsTheCycleWithoutMoving) {
  LoadBlind(LOGIC_TYP_ROLLO, 60);
  PastStartDelay();
  h.In(0, 0);
  EXPECT_EQ(MsUntilMotorChange(5000), -1);
  EXPECT_TRUE(h.SentTo(OutAddr(A1)).empty());
  EXPECT_TRUE(h.SentTo(OutAddr(A2)).empty());
}

TEST_F(RolloBlind, RolloManualInputsActOnRisingEdgesOnly) {
  LoadBlind(LOGIC_TYP_ROLLO, 60);
  PastStartDelay();
  h.In(2, 1);  // "Manuell Zu"
  h.Step();
  EXPECT_EQ(h.Out(0, A2), 1.0);
  h.RunMs(1000);
  h.In(1, 1);  // "Manuell Auf" while running: stop
  h.Step();
  EXPECT_FALSE(Running());
  h.In(1, 1);  // held: no new edge
  h.RunMs(200);
  EXPECT_FALSE(Running());
  h.In(1, 0);
  h.Step();
  h.In(1, 1);  // next edge: up
  h.Step();
  EXPECT_EQ(h.Out(0, A1), 1.0);
  h.In(3, 1);  // "Manuell Stopp": stop and take E1 as the set value
  h.Step();
  EXPECT_FALSE(Running());
  EXPECT_EQ(MsUntilMotorChange(3000), -1);
}

TEST_F(RolloBlind, RolloRunTimeGuardStopsAManualRunAfterRunTimePlusTenSeconds) {
  LoadBlind(LOGIC_TYP_ROLLO, 20);
  PastStartDelay();
  h.In(2, 1);
  h.Step();
  ASSERT_TRUE(Running());
  EXPECT_NEAR(MsUntilMotorChange(60000), 30000, 20);
  EXPECT_EQ(h.Out(0, A3), 100.0);

  // The machine takes set values again after the guard stopped the motor.
  h.In(0, 50);
  EXPECT_NEAR(MsUntilMotorChange(5000), 1510, 20);
  EXPECT_EQ(h.Out(0, A1), 1.0);
}

TEST_F(RolloBlind, RolloIgnoresSetValuesDuringTheStartDelayAndSendsAStopAtItsEnd) {
  LoadBlind(LOGIC_TYP_ROLLO, 60);
  h.In(0, 40);
  h.Seconds(4);
  EXPECT_TRUE(h.SentTo(OutAddr(A1)).empty());
  h.Seconds(1);
  ASSERT_EQ(h.SentTo(OutAddr(A1)).size(), 1u);
  ASSERT_EQ(h.SentTo(OutAddr(A2)).size(), 1u);
  EXPECT_EQ(h.Last(OutAddr(A1)), 0.0);
  EXPECT_EQ(h.Last(OutAddr(A2)), 0.0);
  EXPECT_EQ(MsUntilMotorChange(3000), -1);  // 40 became the target directly
}

TEST_F(RolloBlind, ResponseOnE1RetriggersTheVenetianBlindOnly) {
  for (int typ : {LOGIC_TYP_ROLLO, LOGIC_TYP_RAFFSTOR}) {
    LoadBlind(typ, 60, 2);
    PastStartDelay();
    const int down = typ == LOGIC_TYP_ROLLO ? 2 : 3;
    h.In(down, 1);
    h.Step();
    ASSERT_TRUE(Running());
    h.Send(InAddr(0), EIS_FLOAT4, 0, CMD_RESPONSE);  // E1 unchanged
    h.Step();
    EXPECT_EQ(Running(), typ == LOGIC_TYP_ROLLO) << typ;
  }
}

TEST_F(RolloBlind, VenetianBlindTurnsSlatsBeforeMovingAndRepositionsThemAfterwards) {
  LoadBlind(LOGIC_TYP_RAFFSTOR, 60, 2);
  PastStartDelay();
  h.In(1, 30);  // tilt to 30 %
  MsUntilMotorChange(5000);
  EXPECT_EQ(h.Out(0, A2), 1.0);
  MsUntilMotorChange(5000);
  EXPECT_NEAR(h.Out(0, A4), 30, 1);
  EXPECT_EQ(h.Out(0, A3), 0);

  h.RunMs(2000);
  h.In(0, 50);
  MsUntilMotorChange(5000);
  ASSERT_EQ(h.Out(0, A2), 1.0);
  h.RunMs(1500);  // the slats turn first
  EXPECT_EQ(h.Out(0, A4), 100);
  EXPECT_EQ(h.Out(0, A3), 0);
  MsUntilMotorChange(60000);
  EXPECT_EQ(h.Out(0, A3), 50);

  // After the pause the slats go back to 30 %.
  const int64_t wait = MsUntilMotorChange(5000);
  EXPECT_GT(wait, 1500);
  EXPECT_EQ(h.Out(0, A1), 1.0);
  MsUntilMotorChange(5000);
  EXPECT_NEAR(h.Out(0, A4), 30, 1);
  EXPECT_NEAR(h.Out(0, A3), 50, 1);
}

TEST_F(RolloBlind, VenetianBlindKeepsSlatsAfterARunToAnEndPosition) {
  LoadBlind(LOGIC_TYP_RAFFSTOR, 10, 2);
  PastStartDelay();
  h.In(1, 30);
  MsUntilMotorChange(5000);
  MsUntilMotorChange(5000);
  h.In(0, 100);
  MsUntilMotorChange(5000);
  MsUntilMotorChange(60000);
  EXPECT_EQ(h.Out(0, A3), 100);
  EXPECT_EQ(h.Out(0, A4), 100);
  EXPECT_EQ(MsUntilMotorChange(5000), -1);
}

}  // namespace
}  // namespace logic_test
