#include <gtest/gtest.h>

#include "logic_harness.h"

using namespace logic_test;

namespace {

const Addr kStart{1, 0, 1};
const Addr kPause{1, 0, 2};
const Addr kPump{2, 0, 1};

// Address families on main group 10, middle groups 1..5; sub group = valve.
Addr Enable(int n) { return {10, 1, static_cast<uint8_t>(n)}; }
Addr RemainMin(int n) { return {10, 2, static_cast<uint8_t>(n)}; }
Addr RemainSec(int n) { return {10, 3, static_cast<uint8_t>(n)}; }
Addr Target(int n) { return {10, 4, static_cast<uint8_t>(n)}; }
Addr Valve(int n) { return {10, 5, static_cast<uint8_t>(n)}; }

class BlockIrrigation : public ::testing::Test {
 protected:
  void Load(int valves) {
    _logic_gui_control rec = Block(LOGIC_TYP_RAIN);
    rec.Param[0] = valves;
    for (int f = 0; f < 5; ++f) {
      rec.Param[1 + 2 * f] = 10;
      rec.Param[2 + 2 * f] = f + 1;
    }
    rec.EibUnitIn[0] = Unit("start", kStart, EIS_FLOAT4);
    rec.EibUnitIn[1] = Unit("pause", kPause, EIS_SWITCH);
    rec.EibUnitOut[0] = Unit("pump", kPump, EIS_SWITCH);
    h.Load({rec});
  }
  // Valves 1 and 3 enabled with 1 and 2 minutes, valve 2 disabled.
  void LoadThreeValves() {
    Load(3);
    h.Send(Enable(1), EIS_SWITCH, 1);
    h.Send(Enable(3), EIS_SWITCH, 1);
    h.Send(Target(1), EIS_COUNTER32, 1);
    h.Send(Target(2), EIS_COUNTER32, 5);
    h.Send(Target(3), EIS_COUNTER32, 2);
  }
  void Start(double value) { h.Send(kStart, EIS_FLOAT4, value); }
  double Pump() const { return h.Out(0, 0); }
  bool Open(int n) const { return h.Last(Valve(n)) == 1.0; }
  bool EverOpened(int n) const {
    for (const _eib_telegram& t : h.SentTo(Valve(n)))
      if (LogicHarness::Value(t) != 0.0) return true;
    return false;
  }
  double Remaining(int n) const { return h.Last(RemainMin(n)) * 60 + h.Last(RemainSec(n)); }

  LogicHarness h;
};

TEST_F(BlockIrrigation, WatersEnabledValvesInTurnAndEnds) {
  LoadThreeValves();
  Start(1);
  h.Seconds(1);
  EXPECT_EQ(Pump(), 1.0);
  EXPECT_EQ(h.Last(kPump), 1.0);
  EXPECT_TRUE(Open(1));
  EXPECT_EQ(Remaining(1), 59);
  EXPECT_EQ(Remaining(3), 120);
  h.Seconds(59);
  EXPECT_TRUE(Open(1));
  EXPECT_EQ(Remaining(1), 0);
  EXPECT_FALSE(EverOpened(3));
  h.Seconds(1);
  EXPECT_FALSE(Open(1));
  EXPECT_TRUE(Open(3));
  EXPECT_FALSE(EverOpened(2));  // disabled: never opened
  h.Seconds(119);
  EXPECT_TRUE(Open(3));
  EXPECT_TRUE(h.SentTo(kStart).empty());
  h.Seconds(1);
  EXPECT_FALSE(Open(3));
  EXPECT_EQ(Pump(), 0.0);
  EXPECT_EQ(h.Last(kPump), 0.0);
  ASSERT_EQ(h.SentTo(kStart).size(), 1u);
  EXPECT_EQ(h.Last(kStart), 0.0);
  EXPECT_EQ(h.SentTo(kStart)[0].cmd, CMD_WRITE);
  EXPECT_EQ(h.SentTo(kStart)[0].src[2], 250);  // the daemon's sender address
  h.Seconds(5);
  EXPECT_EQ(Pump(), 0.0);
  EXPECT_FALSE(Open(1));
  EXPECT_EQ(h.SentTo(kStart).size(), 1u);
}

TEST_F(BlockIrrigation, PauseHoldsTheRemainingTime) {
  LoadThreeValves();
  Start(1);
  h.Seconds(70);
  ASSERT_TRUE(Open(3));
  EXPECT_EQ(Remaining(3), 110);
  h.Send(kPause, EIS_SWITCH, 1);
  h.Seconds(1);
  EXPECT_FALSE(Open(3));
  EXPECT_EQ(Pump(), 0.0);
  h.Seconds(30);
  EXPECT_EQ(Remaining(3), 110);
  h.Send(kPause, EIS_SWITCH, 0);
  h.Seconds(1);
  EXPECT_TRUE(Open(3));
  EXPECT_FALSE(Open(1));
  EXPECT_EQ(Pump(), 1.0);
  EXPECT_EQ(Remaining(3), 109);
}

TEST_F(BlockIrrigation, NewTargetTimeForOpenValve) {
  Load(1);
  h.Send(Enable(1), EIS_SWITCH, 1);
  h.Send(Target(1), EIS_COUNTER32, 2);
  Start(1);
  h.Seconds(90);
  ASSERT_EQ(Remaining(1), 30);
  h.Send(Target(1), EIS_COUNTER32, 5);  // sent at once, without a tick
  EXPECT_EQ(Remaining(1), 30 + 3 * 60);
  h.Seconds(1);
  EXPECT_EQ(Remaining(1), 30 + 3 * 60 - 1);
  // A shorter target than already watered closes the valve next.
  h.Send(Target(1), EIS_COUNTER32, 1);
  EXPECT_EQ(Remaining(1), 0);
  h.Seconds(1);
  EXPECT_FALSE(Open(1));
  EXPECT_EQ(Pump(), 0.0);
}

TEST_F(BlockIrrigation, ReadTelegramsAndOtherStartValues) {
  Load(2);
  const uint8_t src[3] = {1, 1, 7};
  const uint8_t group[3] = {10, 1, 1};
  _eib_telegram read;
  read.init(CMD_READ, group, src, EIS_SWITCH, 1);
  h.mgr.on_telegram(read);  // a READ to the enable address changes nothing
  h.Send(Target(1), EIS_COUNTER32, 1);
  Start(1);
  h.Seconds(1);
  EXPECT_FALSE(EverOpened(1));
  EXPECT_EQ(Pump(), 0.0);
  EXPECT_EQ(h.Last(kStart), 0.0);

  // Start value 2 waters everything but keeps the pump on.
  h.Send(Enable(1), EIS_SWITCH, 1);
  Start(2);
  h.Seconds(61);
  EXPECT_FALSE(Open(1));
  h.Seconds(5);
  EXPECT_EQ(Pump(), 1.0);
  EXPECT_EQ(h.SentTo(kStart).size(), 1u);
}

TEST_F(BlockIrrigation, NoValvesEndsAtOnce) {
  Load(0);
  h.Send(Enable(1), EIS_SWITCH, 1);
  Start(1);
  h.Seconds(1);
  EXPECT_EQ(Pump(), 0.0);
  EXPECT_EQ(h.Last(kStart), 0.0);
  EXPECT_FALSE(EverOpened(1));
}

TEST_F(BlockIrrigation, StartClearsAPause) {
  LoadThreeValves();
  h.Send(kPause, EIS_SWITCH, 1);
  h.Seconds(1);
  Start(1);
  h.Seconds(1);
  EXPECT_EQ(h.Last(kPause), 0.0);
  h.Seconds(1);
  EXPECT_TRUE(Open(1));
  EXPECT_EQ(Pump(), 1.0);
}

// The logic loaded again while it waters (a logic save, or the daemon
// started anew, whose block knows nothing of the watering before): the new
// block closes the open valve and the pump at once, and a stop afterwards
// leaves them closed. Restarted with the start data point replayed at 1, it
// opens nothing whose enable it has not heard.
TEST_F(BlockIrrigation, ALoadDuringWateringClosesValveAndPump) {
  for (const bool replay_start : {false, true}) {
    SCOPED_TRACE(replay_start ? "start replayed" : "start not replayed");
    LoadThreeValves();
    Start(1);
    h.Seconds(5);
    ASSERT_TRUE(Open(1));
    ASSERT_EQ(h.Last(kPump), 1.0);
    Load(3);
    if (replay_start) h.Replay(kStart, EIS_FLOAT4, 1);
    h.Seconds(1);
    EXPECT_FALSE(Open(1));
    EXPECT_EQ(h.Last(kPump), 0.0);
    Start(0);
    h.Seconds(2);
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(Open(n)) << n;
    EXPECT_EQ(h.Last(kPump), 0.0);
    EXPECT_EQ(Pump(), 0.0);
  }
}

}  // namespace
