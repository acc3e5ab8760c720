/*
 * Wires the alarm blocks into a small system, feeds it bus telegrams and simulated seconds, and
 * checks the block outputs. A detector telegram changes a line, the line's state passes to its
 * zone, and the zone's state to the control unit, which handles arming and alarm. Blocks find each
 * other by ID: an output and an input that carry the same wire name are joined. The blocks must be
 * loaded before any telegram is sent, and a zone must be ready before it can be armed.
 */
#include <gtest/gtest.h>

#include "logic_harness.h"

using namespace logic_test;

namespace {

// Block list: 0 control unit, 1 internal zone, 2 external zone, 3 line of
// the internal zone, 4 line of the external zone. IDs travel over wires.
constexpr size_t kUnit = 0, kZoneIn = 1, kZoneEx = 2, kLineIn = 3, kLineEx = 4;
const Addr kDetIn{1, 0, 1};
const Addr kDetEx{1, 0, 2};
const Addr kTamperIn{1, 0, 3};
const Addr kArmIntern{1, 0, 8};
const Addr kArmExtern{1, 0, 9};
const Addr kReset{1, 0, 10};

// A typ_logic of 0 makes a detector value of 1 mean closed, while 1 makes 0 mean closed. A period
// above 0 turns on supervision of the detector, in seconds.
_logic_gui_control Line(Addr detector, const char* id_wire, int typ_logic, double period) {
  _logic_gui_control rec = Block(LOGIC_TYP_ALARM_ML, typ_logic);
  rec.EibUnitIn[0] = Unit("det", detector, EIS_SWITCH);
  rec.EibUnitOut[0] = Named(id_wire);
  rec.Param[0] = period;
  return rec;
}

_logic_gui_control Zone(const char* line_wire, const char* id_wire, int typ) {
  _logic_gui_control rec = Block(LOGIC_TYP_ALARM_SB, typ);
  rec.EibUnitIn[0] = Named(line_wire);
  rec.EibUnitOut[0] = Named(id_wire);
  return rec;
}

class BlockAlarm : public ::testing::Test {
 protected:
  // The order in h.Load must match the index constants, since the tests read each block's outputs
  // by its position.
  void Load(double line_period = 0, bool tamper_input = false) {
    _logic_gui_control unit = Block(LOGIC_TYP_ALARM_STRG);
    unit.EibUnitIn[0] = Named("sb_in");
    unit.EibUnitIn[1] = Named("sb_ex");
    unit.EibUnitIn[8] = Unit("arm_i", kArmIntern, EIS_SWITCH);
    unit.EibUnitIn[9] = Unit("arm_e", kArmExtern, EIS_SWITCH);
    unit.EibUnitIn[10] = Unit("reset", kReset, EIS_SWITCH);
    // Three different delays, so a countdown shows which one it uses: 3 s to arm the internal
    // zones, 4 s for the external ones, 5 s from pre-alarm to alarm.
    unit.Param[0] = 3;
    unit.Param[1] = 4;
    unit.Param[2] = 5;
    BindOutputs(unit, 9);
    _logic_gui_control line_in = Line(kDetIn, "ml_in", 0, line_period);
    if (tamper_input) {
      line_in.EibUnitIn[1] = Unit("tamper", kTamperIn, EIS_SWITCH);
      line_in.Param[2] = 0;  // 1 = tamper
    }
    h.Load({unit, Zone("ml_in", "sb_in", 0), Zone("ml_ex", "sb_ex", 1), line_in,
            Line(kDetEx, "ml_ex", 1, 0)});
  }
  // Both lines quiet: the internal detector closed (1), the motion
  // detector not interrupted (0).
  void Quiet() {
    h.Send(kDetIn, EIS_SWITCH, 1);
    h.Send(kDetEx, EIS_SWITCH, 0);
  }
  // Control unit outputs, internal before external: 0 and 1 ready, 2 and 4 armed, 3 and 5 arming
  // countdown. Then 6 is the alarm, 7 the pre-alarm and 8 the seconds left until the alarm.
  double U(int j) const { return h.Out(kUnit, j); }
  void Press(Addr a) { h.Send(a, EIS_SWITCH, 1); }

  LogicHarness h;
};

TEST_F(BlockAlarm, ChangesPropagateUpAtOnce) {
  Load();
  EXPECT_EQ(h.Out(kLineIn, 0), kLineIn);
  EXPECT_EQ(h.Out(kZoneIn, 0), kZoneIn);
  // The internal detector never sent a value: it reads 0, not closed.
  EXPECT_EQ(h.Out(kLineIn, 1), 0.0);
  EXPECT_EQ(h.Out(kZoneIn, 1), 0.0);
  EXPECT_EQ(U(0), 0.0);
  EXPECT_EQ(h.Out(kLineEx, 1), 1.0);  // motion detector: 0 means closed
  EXPECT_EQ(U(1), 1.0);

  Quiet();
  EXPECT_EQ(U(0), 1.0);
  EXPECT_EQ(U(1), 1.0);
  EXPECT_EQ(h.Last(OutAddr(0)), 1.0);
  h.Send(kDetEx, EIS_SWITCH, 1);
  EXPECT_EQ(h.Out(kZoneEx, 1), 0.0);
  EXPECT_EQ(U(1), 0.0);
  EXPECT_EQ(U(0), 1.0);
  EXPECT_EQ(h.Last(OutAddr(1)), 0.0);
}

TEST_F(BlockAlarm, PresenceArmingTogglesExternalZones) {
  Load();
  Quiet();
  Press(kArmIntern);
  EXPECT_EQ(U(5), 4.0);
  EXPECT_EQ(U(3), 0.0);
  // The countdown goes 4, 3, 2, 1, so after 3 s the zones are still unarmed; the fourth second
  // arms them.
  h.Seconds(3);
  EXPECT_EQ(U(5), 1.0);
  EXPECT_EQ(U(4), 0.0);
  h.Seconds(1);
  EXPECT_EQ(U(5), 0.0);
  EXPECT_EQ(U(4), 1.0);
  EXPECT_EQ(U(2), 0.0);
  Press(kArmIntern);  // a second "1" disarms
  EXPECT_EQ(U(4), 0.0);
  EXPECT_EQ(U(5), 0.0);
}

TEST_F(BlockAlarm, FullArmingNeedsEveryZoneReady) {
  Load();
  h.Send(kDetEx, EIS_SWITCH, 0);  // internal line still open
  Press(kArmExtern);
  EXPECT_EQ(U(3), 0.0);
  EXPECT_EQ(U(5), 0.0);
  // Longer than both arming delays, so a refused request is shown not to be merely postponed.
  h.Seconds(10);
  EXPECT_EQ(U(2), 0.0);
  EXPECT_EQ(U(4), 0.0);
}

TEST_F(BlockAlarm, OpeningLineWhileArmedRaisesPreAlarmThenAlarm) {
  Load();
  Quiet();
  Press(kArmExtern);
  EXPECT_EQ(U(3), 3.0);
  EXPECT_EQ(U(5), 4.0);
  // Long enough for both countdowns, 3 s and 4 s, to run out.
  h.Seconds(4);
  ASSERT_EQ(U(2), 1.0);
  ASSERT_EQ(U(4), 1.0);
  EXPECT_EQ(U(6), 0.0);

  h.Send(kDetIn, EIS_SWITCH, 0);  // the internal line opens
  EXPECT_EQ(U(7), 1.0);
  EXPECT_EQ(U(8), 5.0);
  EXPECT_EQ(h.Last(OutAddr(7)), 1.0);
  h.Seconds(4);
  EXPECT_EQ(U(8), 1.0);
  EXPECT_EQ(U(6), 0.0);
  h.Seconds(1);
  EXPECT_EQ(U(6), 1.0);
  EXPECT_EQ(h.Last(OutAddr(6)), 1.0);

  Press(kReset);  // armed: no effect
  EXPECT_EQ(U(6), 1.0);
  EXPECT_EQ(U(2), 1.0);
  Press(kArmExtern);  // disarm all; alarm and pre-alarm stay
  EXPECT_EQ(U(2), 0.0);
  EXPECT_EQ(U(4), 0.0);
  EXPECT_EQ(U(6), 1.0);
  EXPECT_EQ(U(7), 1.0);
  Press(kReset);
  // Outputs 0 and 1 are left out because they follow the lines, and the internal line is still
  // open.
  for (int j = 2; j <= 8; ++j) EXPECT_EQ(U(j), 0.0) << j;
}

TEST_F(BlockAlarm, SupervisionReadsAndLatchesSilentDetector) {
  Load(10);
  Quiet();
  // Taken after Quiet, so only telegrams sent during the supervised time are counted.
  const size_t before = h.sent.size();
  h.Seconds(10);
  auto reads = [&] {
    size_t n = 0;
    for (size_t i = before; i < h.sent.size(); ++i) {
      const auto& t = h.sent[i];
      if (t.cmd == CMD_READ && t.dest[0] == kDetIn.a && t.dest[2] == kDetIn.c) ++n;
    }
    return n;
  };
  EXPECT_EQ(reads(), 1u);
  h.Seconds(10);
  EXPECT_EQ(reads(), 2u);
  EXPECT_EQ(h.Out(kLineIn, 2), 0.0);
  // Two periods of 10 s may pass in silence; the fault comes one second later.
  h.Seconds(1);  // 21 s without an answer
  EXPECT_EQ(h.Out(kLineIn, 2), 1.0);
  EXPECT_EQ(h.Out(kZoneIn, 2), 1.0);
  EXPECT_EQ(h.Out(kZoneIn, 1), 0.0);
  EXPECT_EQ(U(0), 0.0);

  // The detector answers: the fault is cleared and passed up at once.
  h.Send(kDetIn, EIS_SWITCH, 1, CMD_RESPONSE);
  EXPECT_EQ(h.Out(kLineIn, 2), 0.0);
  EXPECT_EQ(h.Out(kZoneIn, 2), 0.0);
  EXPECT_EQ(U(0), 1.0);
}

TEST_F(BlockAlarm, TamperIsLatchedUntilReset) {
  Load(0, true);
  Quiet();
  h.Send(kTamperIn, EIS_SWITCH, 0);
  EXPECT_EQ(h.Out(kLineIn, 2), 0.0);
  h.Send(kTamperIn, EIS_SWITCH, 1);
  EXPECT_EQ(h.Out(kLineIn, 2), 1.0);
  EXPECT_EQ(h.Out(kZoneIn, 2), 1.0);
  EXPECT_EQ(U(0), 0.0);
  h.Send(kTamperIn, EIS_SWITCH, 0);
  EXPECT_EQ(h.Out(kLineIn, 2), 1.0);  // latched
  // The unit is not armed here, so the reset takes effect and reaches down to the line's latch.
  Press(kReset);
  EXPECT_EQ(h.Out(kLineIn, 2), 0.0);
  EXPECT_EQ(h.Out(kZoneIn, 2), 0.0);
  EXPECT_EQ(U(0), 1.0);
}

TEST_F(BlockAlarm, ZoneWithoutLinesIsReady) {
  _logic_gui_control unit = Block(LOGIC_TYP_ALARM_STRG);
  unit.EibUnitIn[0] = Named("sb");
  BindOutputs(unit, 9);
  _logic_gui_control zone = Zone("nothing", "sb", 0);
  zone.EibUnitIn[1] = Unit("id", {1, 0, 20}, EIS_FLOAT4);
  h.Load({unit, zone});
  h.Send({1, 0, 20}, EIS_FLOAT4, 7);  // no line has ID 7
  EXPECT_EQ(h.Out(1, 1), 1.0);
  EXPECT_EQ(U(0), 1.0);
  // Parameters below their minimum are raised in the record.
  EXPECT_EQ(h.Rec(kUnit).Param[0], 2.0);
  EXPECT_EQ(h.Rec(kUnit).Param[2], 1.0);
}

}  // namespace
