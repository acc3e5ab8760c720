/*
 * Runs the mixer valve blocks in a simulated logic engine and compares what their relays do over
 * time with short run-length texts. A test loads one record, feeds inputs, lets time pass and
 * samples the open and close outputs into a trace, so "O24 -96" means 24 samples open, then 96
 * with both off. The step is one second for the pulsing blocks and 10 ms for the positioning one.
 * Expected counts follow from run time and controller output, so changing a parameter or the
 * number of seconds run before an input changes the texts too.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "logic_harness.h"
#include "signal_runs.h"

namespace logic_test {
namespace {

using Params = std::vector<std::pair<int, double>>;  // (index, value)

using Trace = SignalRuns;

// 'O' while output 0 (open) is on, 'C' while output 1 (close) is on.
char ValveSymbol(const LogicHarness& h) {
  // Open is looked at first, so a sample with both outputs on would read 'O'.
  if (h.Out(0, 0) != 0.0) return 'O';
  return h.Out(0, 1) != 0.0 ? 'C' : '-';
}

// The valve outputs second by second.
std::string ValveSeconds(LogicHarness& h, int seconds, Trace t = Trace()) {
  // Time advances before the sample, so the state at the moment of the call is not in the text. A
  // trace passed in is continued: a run that spans two calls is counted as one.
  for (int i = 0; i < seconds; ++i) {
    h.Seconds(1);
    t.Add(ValveSymbol(h));
  }
  return t.Text();
}

// Open and close telegrams in the order sent: "C0 O1" = close 0, then open 1.
std::string ValveTelegrams(const LogicHarness& h) {
  std::string s;
  for (const auto& t : h.sent) {
    // Keeps telegrams to 2/0/1 (open) and 2/0/2 (close); a block's other outputs, such as position
    // or pump, would otherwise mix into the order under test.
    if (t.dest[0] != 2 || t.dest[1] != 0 || (t.dest[2] != 1 && t.dest[2] != 2)) continue;
    if (!s.empty()) s += ' ';
    s += (t.dest[2] == 1 ? "O" : "C") + std::to_string(static_cast<int>(LogicHarness::Value(t)));
  }
  return s;
}

void Inputs(LogicHarness& h, const Params& values) {
  for (const auto& v : values) h.In(v.first, v.second);
}

// Parameters not listed keep what Block() put there. Pairs are applied in order, so a later pair
// with the same index wins.
_logic_gui_control Mixer(int typ, int inputs, int outputs, const Params& params) {
  _logic_gui_control rec = Block(typ);
  BindInputs(rec, inputs);
  BindOutputs(rec, outputs);
  for (const auto& p : params) rec.Param[p.first] = p.second;
  return rec;
}

// ---------------------------------------------------------------------------
// MISCHER_STAND

TEST(BlockMixerStand, PulsesCoolingAndLock) {
  struct Case {
    const char* what;
    double cooling, lock;
    int seconds;
    const char* runs;
    double percent, pump;
  };
  // The flow is 0, so y is the setpoint 51, a fifth of 255. A fifth of the 120 s run time gives a
  // 24 s pulse and leaves a 96 s pause. Two such pulses in 240 s move the valve by 2 * 20 = 40 %.
  // Locked, the close run takes 120 + 300 = 420 s and the last 10 of the 430 s are idle.
  const Case cases[] = {
      {"heating", 0, 0, 240, "O24 -96 O24 -96", 40, 1},
      {"cooling pulses the other output", 1, 0, 240, "C24 -96 C24 -96", 40, 1},
      {"locked closes for run time + 300 s", 0, 1, 430, "C420 -10", 0, 0},
      {"locked in cooling closes too", 1, 1, 430, "C420 -10", 0, 0},
  };
  for (const Case& c : cases) {
    LogicHarness h;
    h.Load({Mixer(LOGIC_TYP_MISCHER_STAND, 4, 5, {{0, 120}, {1, 1}})});
    h.In(0, 51);  // setpoint
    h.In(1, 0);   // flow: y = 51
    h.In(2, c.lock);
    h.In(3, c.cooling);
    EXPECT_EQ(ValveSeconds(h, c.seconds), c.runs) << c.what;
    // The position is a sum of floating-point steps, so it is compared with a tolerance of a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(h.Out(0, 2), c.percent) << c.what;
    EXPECT_EQ(h.Out(0, 3), c.pump) << c.what;
    EXPECT_EQ(h.Out(0, 4), 51.0) << c.what;
  }
}

TEST(BlockMixerStand, SwitchedOffSideIsSentFirst) {
  LogicHarness h;
  h.Load({Mixer(LOGIC_TYP_MISCHER_STAND, 4, 5, {{0, 120}, {1, 1}})});
  h.In(0, 51);
  h.In(1, 0);
  // The pulse covers seconds 1 to 24 and the outputs drop in second 25; with one second less the
  // second pair of telegrams would be absent. Close 0 goes out before open 1, so the two relays
  // are not both commanded on during a change.
  h.Seconds(25);  // one pulse
  EXPECT_EQ(ValveTelegrams(h), "C0 O1 C0 O0");
}

TEST(BlockMixerStand, DeadBandDecidesEverySecond) {
  LogicHarness h;
  h.Load({Mixer(LOGIC_TYP_MISCHER_STAND, 4, 5, {{0, 120}, {1, 1}})});
  // A y of 1 lies inside the dead band, so no pulse starts.
  h.In(0, 1);  // y = 1
  h.In(1, 0);
  EXPECT_EQ(ValveSeconds(h, 10), "-10");
  // Computations fall on seconds 1, 6 and 11. The 10 s run above places the new setpoint just
  // before one; after 8 s, for example, the next second would still work with y = 1.
  h.In(0, 60);  // the controller computes every 5 s: second 11
  EXPECT_EQ(ValveSeconds(h, 1), "O1");
  EXPECT_EQ(h.Out(0, 4), 60.0);
}

TEST(BlockMixerStand, UnlockStopsTheCloseRunAndPulsingResumes) {
  LogicHarness h;
  h.Load({Mixer(LOGIC_TYP_MISCHER_STAND, 4, 5, {{0, 10}, {1, 1}})});
  h.In(0, 51);
  h.In(1, 0);
  h.In(2, 1);
  Trace t;
  // Five seconds of a close run that would last 10 + 300 = 310 s. The trace is handed on below so
  // that the stop shows up in the same text.
  for (int i = 0; i < 5; ++i) {
    h.Seconds(1);
    t.Add(ValveSymbol(h));
  }
  h.In(2, 0);
  // Stop, 3 s pause, then pulses of 10/255*51 = 2 s with 8-s pauses.
  EXPECT_EQ(ValveSeconds(h, 15, t), "C5 -3 O2 -8 O2");
}

// ---------------------------------------------------------------------------
// MISCHER_JAL_AKT

TEST(BlockMixerJalAkt, CommandsBecomeDirectionAndStop) {
  _logic_gui_control rec = Block(LOGIC_TYP_MISCHER_JAL_AKT);
  BindInputs(rec, 2, EIS_SWITCH);
  BindOutputs(rec, 2, EIS_SWITCH);
  LogicHarness h;
  h.Load({rec});
  // One input change and the telegrams it must cause. Input 0 asks for open and input 1 for close;
  // switching one on sends its direction, and the stop follows when neither is on any more. The
  // steps build on each other's input states, so their order matters.
  struct Step {
    int input;
    double value;
    const char* sent;  // "D1" direction 1, "S1" stop
  };
  const Step steps[] = {
      {0, 1, "D1"}, {0, 0, "S1"}, {1, 1, "D0"}, {1, 0, "S1"},
      {1, 1, "D0"}, {0, 1, "D1"}, {0, 0, ""},  // close still on: no stop
      {1, 0, "S1"},
  };
  for (const Step& s : steps) {
    // Cleared before the input changes, so the text holds the telegrams of this step alone.
    h.sent.clear();
    h.In(s.input, s.value, EIS_SWITCH);
    h.Seconds(2);  // the once-a-second evaluation repeats nothing
    std::string got;
    for (const auto& t : h.sent) {
      if (!got.empty()) got += ' ';
      got +=
          (t.dest[2] == 1 ? "D" : "S") + std::to_string(static_cast<int>(LogicHarness::Value(t)));
    }
    EXPECT_EQ(got, s.sent) << "input " << s.input << " = " << s.value;
  }
}

// ---------------------------------------------------------------------------
// MISCHER_MAN

// Inputs 0, 1, 3, 4 bound, run time as the constant given; relays as
// switches (read back from the bus).
_logic_gui_control Man(const char* run_time, const Params& params) {
  // The general bindings come first because the lines after them replace single entries: input 2
  // becomes the constant and outputs 0 and 1 become switches. In the other order the bindings
  // would overwrite them.
  _logic_gui_control rec = Block(LOGIC_TYP_MISCHER_MAN);
  BindInputs(rec, 5);
  rec.EibUnitIn[2] = Named(run_time);
  BindOutputs(rec, 4);
  rec.EibUnitOut[0] = Unit("open", OutAddr(0), EIS_SWITCH);
  rec.EibUnitOut[1] = Unit("close", OutAddr(1), EIS_SWITCH);
  for (const auto& p : params) rec.Param[p.first] = p.second;
  return rec;
}

// The relays every 10 ms.
std::string RelayTicks(LogicHarness& h, int64_t ms, Trace t = Trace()) {
  // One sample per 10 ms tick, so 20000 ms give 2000 samples and the counts in an expected text
  // add up to that.
  for (int64_t i = 0; i < ms; i += 10) {
    h.Step();
    t.Add(ValveSymbol(h));
  }
  return t.Text();
}

TEST(BlockMixerMan, PositionsByDriveTime) {
  struct Case {
    const char* what;
    const char* run_time;
    double target;
    const char* ticks;  // 1 s settling, both relays off for a tick, drive
    double position;
  };
  // Half of a 10 s run time is 5 s or 500 ticks, and the texts allow a few ticks more for starting
  // and stopping. For target 100 the overrun of 5 s in Param[0] is added: 10 + 5 = 15 s, about
  // 1500 ticks, while the position still ends at 100. Half of the substitute 30 s is also 15 s,
  // without overrun.
  const Case cases[] = {
      {"half way in 5 s", "#10", 50, "-102 O503 -1395", 50},
      {"100 drives on for the overrun", "#10", 100, "-102 O1502 -396", 100},
      {"run time 0 counts as 30 s", "#0", 50, "-102 O1503 -395", 50},
  };
  for (const Case& c : cases) {
    LogicHarness h;
    h.Load({Man(c.run_time, {{0, 5}})});
    h.In(1, 1);  // enable
    h.In(0, c.target);
    EXPECT_EQ(RelayTicks(h, 20000), c.ticks) << c.what;
    EXPECT_EQ(h.Out(0, 2), c.position) << c.what;
    // The position must also have gone out on the bus, not just stand in the output.
    EXPECT_EQ(h.Last(OutAddr(2)), c.position) << c.what;
  }
}

TEST(BlockMixerMan, NewTargetMustSettleForOneSecond) {
  LogicHarness h;
  h.Load({Man("#10", {})});
  h.In(1, 1);
  h.In(0, 50);
  Trace t;
  for (int i = 0; i < 50; ++i) {
    h.Step();
    t.Add(ValveSymbol(h));
  }
  h.In(0, 20);  // moved again: the second starts over
  // The 50 ticks before the change and a fresh settling time of about 102 make the 153 idle ticks.
  // The drive then takes 20 % of 10 s, about 200 ticks, and never heads for the old target 50.
  EXPECT_EQ(RelayTicks(h, 4000, t), "-153 O203 -94");
  EXPECT_EQ(h.Out(0, 2), 20.0);
}

TEST(BlockMixerMan, ManualButtonsOnlyWhileIdle) {
  LogicHarness h;
  h.Load({Man("#10", {})});
  h.In(1, 1);
  h.In(0, 100);
  h.RunMs(3000);
  h.In(4, 1);  // manual close during the run: ignored
  h.RunMs(1000);
  // Released before the run ends, so the button is not still held when the block becomes idle.
  h.In(4, 0);
  EXPECT_EQ(ValveSymbol(h), 'O');
  h.RunMs(10000);
  EXPECT_EQ(ValveSymbol(h), '-');
  EXPECT_EQ(h.Out(0, 2), 100.0);

  h.In(4, 1);  // idle now: closes while held
  // Two seconds of a 10 s run time are 20 %, which takes the position from 100 to 80. The trace is
  // kept until after the release and checked there. Its first tick has both relays off.
  const std::string held = RelayTicks(h, 2000);
  h.In(4, 0);
  EXPECT_EQ(RelayTicks(h, 500), "-50");
  EXPECT_EQ(held, "-1 C199");
  EXPECT_EQ(h.Out(0, 2), 80.0);

  h.In(3, 1);  // manual open, then enable off stops it
  h.RunMs(1000);
  // Input 3 is still on here, so it is the missing enable that ends the movement. One second of
  // opening has added 10 % to the 80.
  h.In(1, 0);
  EXPECT_EQ(RelayTicks(h, 500), "-50");
  EXPECT_EQ(h.Out(0, 2), 90.0);
}

TEST(BlockMixerMan, CalibrationAfterStartDrivesClosedForTheRunTime) {
  struct Case {
    const char* run_time;
    const char* ticks;
  };
  // Param[2] = 1 asks for the calibration. No target is given, so the whole movement is the
  // closing run: 10 s are about 1000 ticks, and the 30 s used for run time 0 about 3000.
  const Case cases[] = {{"#10", "-102 C1001 -397"}, {"#0", "-102 C3001 -397"}};
  for (const Case& c : cases) {
    LogicHarness h;
    h.Load({Man(c.run_time, {{2, 1}})});
    h.In(1, 1);
    const int64_t total_ms = std::string(c.run_time) == "#0" ? 35000 : 15000;
    EXPECT_EQ(RelayTicks(h, total_ms), c.ticks) << c.run_time;
    EXPECT_EQ(h.Out(0, 3), 0.0) << c.run_time;  // calibration done
    EXPECT_EQ(h.Out(0, 2), 0.0) << c.run_time;
  }
}

TEST(BlockMixerMan, RelayStatesFromTheBusMoveTheEstimate) {
  LogicHarness h;
  h.Load({Man("#10", {})});  // not enabled: no positioning
  // The relay is switched from the bus, not by the block, and the block reads its own output
  // address back. Two seconds of 10 s would be 20 %, but counting begins one tick late, hence 19.
  h.Send(OutAddr(0), EIS_SWITCH, 1);
  h.RunMs(2000);
  h.Send(OutAddr(0), EIS_SWITCH, 0);
  h.RunMs(1000);
  EXPECT_EQ(h.Out(0, 2), 19.0);  // measured from the first tick it was seen on
}

// ---------------------------------------------------------------------------
// MISCHER_VL and MISCHER_RL

constexpr int VL_INPUTS = 8;
// RL has three inputs more than VL: 8 is the return temperature, 9 switches the external setpoint
// on and 10 carries it. From the controller gains on, its parameter indexes lie two higher, so
// VL's 7 and 8 are 9 and 10 here.
constexpr int RL_INPUTS = 11;

TEST(BlockMixerVl, SummerCutOffHasHysteresis) {
  LogicHarness h;
  h.Load({Mixer(LOGIC_TYP_MISCHER_VL, VL_INPUTS, 8, {{9, 18}})});
  h.In(0, 1);
  h.In(1, 20);
  h.In(4, 30);
  // With the limit 18, heating stops above 19 and starts again below 17; in between the last state
  // holds. So 18.5 reads 0 after 19.5, while 18 reads 1 after 16.9. The result depends on the
  // order of the steps.
  const std::pair<double, double> steps[] = {{15, 1},   {19.5, 0}, {18.5, 0}, {17.5, 0},
                                             {16.9, 1}, {18, 1},   {19.1, 0}};
  for (const auto& s : steps) {
    h.In(5, s.first);
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 3), s.second) << "outside " << s.first;
    if (s.second == 0.0) {
      EXPECT_EQ(h.Out(0, 5), 0.0) << "outside " << s.first;
    }
  }
}

TEST(BlockMixerVl, FrostModeHeatsAgainstTheLock) {
  LogicHarness h;
  // Frost heating starts below 3 degrees, from Param[0]. The flow setpoint is then the minimum 25
  // plus the offset 2, which gives the 27 checked below.
  h.Load({Mixer(LOGIC_TYP_MISCHER_VL, VL_INPUTS, 8, {{0, 3}, {1, 25}, {11, 2}})});
  h.In(0, 4);  // frost
  h.In(7, 1);  // locked
  h.In(3, 10);
  // Between 3 and 5 the lock decides again each second.
  const std::pair<double, double> steps[] = {{0, 1}, {6, 0}, {4, 0}, {2.9, 1}, {4, 0}};
  for (const auto& s : steps) {
    h.In(5, s.first);
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 3), s.second) << "outside " << s.first;
    EXPECT_EQ(h.Out(0, 5), s.second != 0.0 ? 27.0 : 0.0) << "outside " << s.first;
  }
}

TEST(BlockMixerVl, RoomCutOffNeedsARoomValue) {
  LogicHarness h;
  // The room setpoint is 20 and the margin 2, so heating is cut above 22: 22.5 stops it and 21.5
  // allows it again.
  h.Load({Mixer(LOGIC_TYP_MISCHER_VL, VL_INPUTS, 8, {{10, 2}})});
  h.In(1, 20);
  h.In(5, 0);
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 3), 1.0);  // no room value yet
  h.In(6, 22.5);
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 3), 0.0);
  h.In(6, 21.5);
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 3), 1.0);
}

TEST(BlockMixerVl, LockClosesTheValveAndClearsTheSetpoint) {
  LogicHarness h;
  h.Load({Mixer(LOGIC_TYP_MISCHER_VL, VL_INPUTS, 8, {})});
  Inputs(h, {{1, 20}, {4, 10}, {5, 0}, {7, 1}});
  EXPECT_EQ(ValveSeconds(h, 425), "C420 -5");  // default run time 120 s
  EXPECT_EQ(h.Out(0, 3), 0.0);
  EXPECT_EQ(h.Out(0, 5), 0.0);
  EXPECT_EQ(h.Out(0, 6), 0.0);
}

TEST(BlockMixerVl, MissingOutsideValueHoldsTheController) {
  LogicHarness h;
  h.Load({Mixer(LOGIC_TYP_MISCHER_VL, VL_INPUTS, 8, {})});
  // 1000 on the outside input counts as no value. The flow of 10 is low enough to open the valve,
  // so y staying 0 shows that the controller is held.
  Inputs(h, {{1, 20}, {4, 10}, {5, 1000}});
  EXPECT_EQ(ValveSeconds(h, 10), "-10");
  EXPECT_EQ(h.Out(0, 4), 0.0);
  h.In(5, 0);  // outside at the design temperature (0): maximum flow
  EXPECT_EQ(ValveSeconds(h, 1), "O1");
  EXPECT_EQ(h.Out(0, 5), 45.0);
}

TEST(BlockMixerVl, TimeProportionalOutputFollowsThePosition) {
  LogicHarness h;
  // Flow setpoint fixed at 40 by min = max; P = 1.
  h.Load({Mixer(LOGIC_TYP_MISCHER_VL, VL_INPUTS, 8, {{1, 40}, {2, 40}, {3, 120}, {7, 1}})});
  h.In(1, 20);
  h.In(5, 0);
  h.In(4, -88);  // y = 128: one 60-s pulse to 50.2 %
  h.Seconds(1);
  h.In(4, 40);  // then the controller stands at 0
  Trace t;
  // Second 1 has already run above, so it is sampled here and the loop adds the other 239. The
  // output is on for 60 s of every 120 s, matching a position of 50.2 %.
  t.Add(h.Out(0, 6) != 0.0 ? '1' : '0');
  for (int i = 1; i < 240; ++i) {
    h.Seconds(1);
    t.Add(h.Out(0, 6) != 0.0 ? '1' : '0');
  }
  EXPECT_EQ(t.Text(), "160 060 160 060");
  EXPECT_NEAR(h.Out(0, 2), 128 / 2.55, 1e-9);
}

TEST(BlockMixerCircuit, OvershootCorrection) {
  struct Case {
    const char* what;
    int typ;
    double first_flow, then_flow;
    double y;  // 99: any positive value
  };
  // The first flow gives y the wrong sign for the second one: after 0 the integral still wants to
  // open, although 42.5 is already too hot. The correction then sets a fixed y that does not grow
  // with the deviation, as 2.5 and 1.5 above both give -3. VL closes beyond 2 degrees, RL beyond
  // 1.
  const Case cases[] = {
      {"VL above by more than 2: close", LOGIC_TYP_MISCHER_VL, 0, 42.5, -3},
      {"VL above by 1.5: unchanged", LOGIC_TYP_MISCHER_VL, 0, 41.5, 99},
      {"RL above by more than 1: close", LOGIC_TYP_MISCHER_RL, 0, 41.5, -3},
      {"VL below by more than 1: open", LOGIC_TYP_MISCHER_VL, 80, 38.5, 4},
      {"RL below by more than 1: open", LOGIC_TYP_MISCHER_RL, 80, 38.5, 3},
  };
  for (const Case& c : cases) {
    const bool vl = c.typ == LOGIC_TYP_MISCHER_VL;
    // Flow setpoint 40; almost pure integral, so y keeps its sign for a while.
    const Params params = vl ? Params{{1, 40}, {2, 40}, {7, 0.001}, {8, 100}}
                             : Params{{1, 40}, {2, 40}, {9, 0.001}, {10, 100}};
    LogicHarness h;
    h.Load({Mixer(c.typ, vl ? VL_INPUTS : RL_INPUTS, 8, params)});
    h.In(1, 20);
    h.In(5, 0);
    h.In(4, c.first_flow);
    h.Seconds(1);
    h.In(4, c.then_flow);
    // The first computation was in second 1 and the next is in second 6, so fewer than 5 s would
    // still show the old y.
    h.Seconds(5);  // the controller computes again
    if (c.y == 99) {
      EXPECT_GT(h.Out(0, 4), 0.0) << c.what;
    } else {
      EXPECT_EQ(h.Out(0, 4), c.y) << c.what;
    }
  }
}

// RL: flow setpoint 40, return maxima 40 (normal) and 60 (external).
_logic_gui_control Rl(const Params& extra) {
  Params params = {{1, 40}, {2, 40}, {3, 40}, {4, 60}, {9, 1}};
  // Appended last, so an extra pair can also override one of the defaults.
  params.insert(params.end(), extra.begin(), extra.end());
  return Mixer(LOGIC_TYP_MISCHER_RL, RL_INPUTS, 8, params);
}

TEST(BlockMixerRl, ReturnLimitOnlyLetsTheValveClose) {
  LogicHarness h;
  h.Load({Rl({})});
  h.In(1, 20);
  h.In(5, 0);
  h.In(4, 20);  // far below the setpoint: y = 20
  h.In(8, 45);  // return above 40
  // Without the limit y = 20 would open the valve. While the return is too hot, y is held at 0 and
  // output 7 reports the limit.
  EXPECT_EQ(ValveSeconds(h, 30), "-30");
  EXPECT_EQ(h.Out(0, 4), 0.0);
  EXPECT_EQ(h.Out(0, 7), 1.0);
  h.In(8, 35);
  EXPECT_EQ(ValveSeconds(h, 5), "O5");  // the controller's next computation opens
  EXPECT_EQ(h.Out(0, 7), 0.0);
}

TEST(BlockMixerRl, ExternalSetpointOverridesLockAndSummer) {
  LogicHarness h;
  h.Load({Rl({{11, 18}, {13, 2}})});  // summer cut-off 18, offset 2
  // Summer (25 > 18), locked, return 50 between both maxima.
  Inputs(h, {{1, 20}, {5, 25}, {7, 1}, {4, 50}, {8, 50}, {9, 1}, {10, 55}});
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 3), 1.0);
  EXPECT_EQ(h.Out(0, 5), 57.0);
  EXPECT_EQ(h.Out(0, 7), 0.0);  // external maximum 60
  EXPECT_EQ(ValveSymbol(h), 'O');

  // The 55 stays on input 10, but without the switch it no longer counts. Lock and summer cut-off
  // apply again, and the return of 50 is now above its maximum.
  h.In(9, 0);
  h.Seconds(1);
  EXPECT_EQ(h.Out(0, 3), 0.0);
  EXPECT_EQ(h.Out(0, 5), 0.0);
  EXPECT_EQ(h.Out(0, 7), 1.0);  // normal maximum 40
  EXPECT_EQ(ValveSymbol(h), 'C');
}

}  // namespace
}  // namespace logic_test
