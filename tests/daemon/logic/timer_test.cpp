// Timer and clock blocks driven through telegrams and the manager's ticks on
// a manual clock: TIMER, R_TIMER, BLINK, BLINK_EINFACH, PWM, UHR, DATUM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ini_file.h"
#include "logic/logic_files.h"
#include "logic/logic_timer.h"
#include "logic_harness.h"
#include "test_support/log_capture.h"
#include "test_support/time_zone.h"

namespace logic_test {
namespace {

constexpr double kOn = 10.0;
constexpr double kOff = 20.0;

// The harness with its own manual clock as the current clock, so tests can
// set the local date and time; Run advances both by the tick steps.
class ClockedLogic {
 public:
  ClockedLogic() { SetClock(&clock); }
  void Run(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) {
      clock.advance_ms(10);
      h.Step();
    }
  }
  void Seconds(int n) { Run(n * 1000LL); }

  CManualClock clock{1700000000000LL};
  LogicHarness h;  // destroyed first: it restores the system clock
};

// A TIMER with a bus trigger (switch) on input 0, the duration on input 1
// (float) and both outputs bound.
_logic_gui_control Timer(int mode, int time_base) {
  _logic_gui_control rec = Block(LOGIC_TYP_TIMER, mode);
  rec.ValueOutOn = kOn;
  rec.ValueOutOff = kOff;
  rec.Param[0] = time_base;
  rec.EibUnitIn[0] = Unit("trigger", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Unit("time", InAddr(1), EIS_FLOAT4);
  BindOutputs(rec, 2);
  return rec;
}

class BlockTimer : public ::testing::Test {
 protected:
  void Load(const _logic_gui_control& rec, double duration) {
    t.h.Load({rec});
    t.h.In(1, duration);
  }
  void Trigger(double v) { t.h.In(0, v, EIS_SWITCH); }
  double A1() const { return t.h.Out(0, 0); }
  // Values sent to output 0, in order.
  std::vector<double> A1Sent() const {
    std::vector<double> v;
    for (const auto& tel : t.h.SentTo(OutAddr(0))) v.push_back(LogicHarness::Value(tel));
    return v;
  }
  ClockedLogic t;
};

TEST_F(BlockTimer, OnDelaySwitchesAfterDurationAndCancelsWhenTriggerDrops) {
  Load(Timer(0, TIME_BASE_100MS), 5);
  // The trigger drops after 300 ms: cancelled, the off value goes out.
  Trigger(1);
  t.Run(300);
  Trigger(0);
  t.Run(1000);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOff}));

  Trigger(1);
  t.Run(400);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOff}));
  t.Run(110);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOff, kOn}));
}

TEST_F(BlockTimer, OnDelayWithoutOffValueKeepsOutput) {
  _logic_gui_control rec = Timer(0, TIME_BASE_10MS);
  rec.UseValueOutOff = 0;
  Load(rec, 0);  // duration 0: on in the same evaluation
  Trigger(1);
  t.Run(10);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOn}));
  Trigger(0);
  t.Run(100);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOn}));
}

TEST_F(BlockTimer, OffDelayHoldsOnValueAndRestartsOnNewTrigger) {
  Load(Timer(1, TIME_BASE_1S), 3);
  Trigger(1);
  t.Run(10);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOn}));
  Trigger(0);
  t.Seconds(2);
  Trigger(1);  // on again during the delay: the delay stops
  t.Seconds(5);
  EXPECT_EQ(A1(), kOn);
  Trigger(0);
  t.Seconds(2);
  EXPECT_EQ(A1(), kOn);
  t.Seconds(2);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOn, kOff}));
}

TEST_F(BlockTimer, PulseRestartsOnRisingEdgeAndIgnoresFallingTrigger) {
  Load(Timer(2, TIME_BASE_1S), 5);
  Trigger(1);
  t.Seconds(3);
  Trigger(0);  // does not cut the pulse short
  Trigger(1);  // restarts it with the full duration
  t.Seconds(4);
  EXPECT_EQ(A1(), kOn);
  t.Seconds(2);
  EXPECT_EQ(A1Sent(), std::vector<double>({kOn, kOff}));
  // The remaining ticks went out on output 1.
  EXPECT_EQ(t.h.Last(OutAddr(1)), 0.0);
}

// The logic reloaded or the daemon started again while an off delay, a
// pulse or a staircase light ran: the fresh block is at rest, and the
// daemon replays the output data point still on. The run starts again with
// its full duration and ends with the off value, whichever of output and
// duration is replayed first; an output at its off value, and an off
// delay whose trigger is still on, start nothing.
struct ResumeCase {
  const char* name;
  int mode;
  double trigger;            // replayed on input 0
  double output;             // replayed on output 0
  bool duration_first;       // the duration is replayed before the output
  std::vector<double> sent;  // to output 0 within the duration and a second
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class BlockTimerResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(BlockTimerResume, AfterAReplayedOnOutput) {
  const ResumeCase& c = GetParam();
  ClockedLogic t;
  t.h.Load({Timer(c.mode, TIME_BASE_1S)});
  t.h.sent.clear();
  if (c.duration_first) t.h.Replay(InAddr(1), EIS_FLOAT4, 3);
  t.h.Replay(InAddr(0), EIS_SWITCH, c.trigger);
  t.h.Replay(OutAddr(0), EIS_FLOAT4, c.output);
  if (!c.duration_first) t.h.Replay(InAddr(1), EIS_FLOAT4, 3);
  const auto sent = [&] {
    std::vector<double> v;
    for (const auto& tel : t.h.SentTo(OutAddr(0))) v.push_back(LogicHarness::Value(tel));
    return v;
  };
  t.Seconds(2);
  EXPECT_EQ(sent(), std::vector<double>()) << "before the duration ran out";
  t.Seconds(2);
  EXPECT_EQ(sent(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Reload, BlockTimerResume,
    ::testing::Values(ResumeCase{"OffDelay", 1, 0, kOn, false, {kOff}},
                      ResumeCase{"OffDelayDurationFirst", 1, 0, kOn, true, {kOff}},
                      ResumeCase{"Pulse", 2, 0, kOn, false, {kOff}},
                      ResumeCase{"PulseTriggerHeld", 2, 1, kOn, true, {kOff}},
                      ResumeCase{"Staircase", 3, 0, kOn, false, {kOff}},
                      ResumeCase{"OffDelayTriggerOn", 1, 1, kOn, false, {}},
                      ResumeCase{"OffDelayOutputOff", 1, 0, kOff, false, {}},
                      ResumeCase{"OnDelay", 0, 0, kOn, false, {}}),
    [](const ::testing::TestParamInfo<ResumeCase>& i) { return std::string(i.param.name); });

struct StaircaseCase {
  const char* name;
  double retrigger;             // Param_3
  double zero_off;              // Param_4
  std::vector<double> presses;  // WRITEs to the trigger, one second apart
  double after_presses;         // output 0 right after them
  int seconds_to_off;           // further seconds until output 0 is off (0: already)
};

void PrintTo(const StaircaseCase& c, std::ostream* os) { *os << c.name; }

class BlockTimerStaircase : public ::testing::TestWithParam<StaircaseCase> {};

TEST_P(BlockTimerStaircase, BusPresses) {
  const StaircaseCase& c = GetParam();
  _logic_gui_control rec = Timer(3, TIME_BASE_1S);
  rec.Param[3] = c.retrigger;
  rec.Param[4] = c.zero_off;
  ClockedLogic t;
  t.h.Load({rec});
  t.h.In(1, 10);
  for (double v : c.presses) {
    t.h.In(0, v, EIS_SWITCH);
    t.Seconds(1);
  }
  EXPECT_EQ(t.h.Out(0, 0), c.after_presses);
  if (c.seconds_to_off > 0) {
    t.Seconds(c.seconds_to_off - 1);
    EXPECT_EQ(t.h.Out(0, 0), kOn);
    t.Seconds(1);
  }
  EXPECT_EQ(t.h.Out(0, 0), kOff);
}

INSTANTIATE_TEST_SUITE_P(BlockTimer, BlockTimerStaircase,
                         ::testing::Values(
                             // A second press of 1 during the period switches off.
                             StaircaseCase{"SecondPressOff", 0, 0, {1, 1}, kOff, 0},
                             // With retrigger the period restarts: 10 s after the second press.
                             StaircaseCase{"Retrigger", 1, 0, {1, 1}, kOn, 9},
                             // A 0 switches off only with Param_4.
                             StaircaseCase{"ZeroIgnored", 0, 0, {1, 0}, kOn, 8},
                             StaircaseCase{"ZeroSwitchesOff", 0, 1, {1, 0}, kOff, 0}),
                         [](const ::testing::TestParamInfo<StaircaseCase>& i) {
                           return std::string(i.param.name);
                         });

// An OR gate on the switch 1/0/6 feeding a staircase (5 s) over an internal
// connection.
std::vector<_logic_gui_control> StaircaseOverWire() {
  _logic_gui_control gate = Block(LOGIC_TYP_OR);
  gate.EibUnitIn[0] = Unit("button", InAddr(5), EIS_SWITCH);
  gate.EibUnitOut[0] = Named("stair");
  _logic_gui_control rec = Timer(3, TIME_BASE_1S);
  rec.EibUnitIn[0] = Named("stair");
  rec.EibUnitIn[1] = Named("#5");
  return {gate, rec};
}

// The staircase's trigger still at 1 from a press before a reload: the
// daemon replaying that 1 to the reloaded logic is no press, on the bus
// trigger as on a trigger fed over an internal connection.
TEST_F(BlockTimer, StaircaseTakesAReplayedTriggerWithoutARun) {
  std::vector<_logic_gui_control> sheet = StaircaseOverWire();
  sheet.push_back(Timer(3, TIME_BASE_1S));
  t.h.Load(sheet);
  t.h.In(1, 5);
  Trigger(1);
  t.h.Send(InAddr(5), EIS_SWITCH, 1);
  t.h.mgr.propagate_outputs();
  ASSERT_EQ(t.h.Out(1, 0), kOn);
  ASSERT_EQ(t.h.Out(2, 0), kOn);
  t.Seconds(6);
  ASSERT_EQ(t.h.Out(1, 0), kOff);
  ASSERT_EQ(t.h.Out(2, 0), kOff);

  t.h.Load(sheet);
  t.h.sent.clear();
  t.h.Replay(InAddr(1), EIS_FLOAT4, 5);
  t.h.Replay(InAddr(0), EIS_SWITCH, 1);
  t.h.Replay(InAddr(5), EIS_SWITCH, 1);
  t.h.mgr.propagate_outputs();
  t.Seconds(1);
  EXPECT_NE(t.h.Out(1, 0), kOn);
  EXPECT_NE(t.h.Out(2, 0), kOn);
  EXPECT_TRUE(std::none_of(t.h.sent.begin(), t.h.sent.end(), [](const _eib_telegram& tel) {
    return LogicHarness::Value(tel) == kOn;
  }));
  EXPECT_EQ(t.h.Rec(1).InputValue[0], 1.0);
  EXPECT_EQ(t.h.Rec(2).InputValue[0], 1.0);
  Trigger(1);  // the next press starts a run
  EXPECT_EQ(t.h.Out(2, 0), kOn);
}

// A staircase fed over an internal connection presses on rising edges only.
TEST_F(BlockTimer, StaircaseWithInternalTriggerPressesOnRisingEdges) {
  t.h.Load(StaircaseOverWire());
  auto press = [&](double v) {
    t.h.Send(InAddr(5), EIS_SWITCH, v);
    t.h.mgr.propagate_outputs();
  };
  press(1);
  EXPECT_EQ(t.h.Out(1, 0), kOn);
  press(1);  // no edge: nothing happens
  t.Seconds(4);
  EXPECT_EQ(t.h.Out(1, 0), kOn);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(1, 0), kOff);
}

TEST_F(BlockTimer, DurationChangeMovesRunningPeriod) {
  _logic_gui_control rec = Timer(2, TIME_BASE_1S);
  rec.Param[2] = 1;
  Load(rec, 60);
  Trigger(1);
  t.Seconds(10);
  EXPECT_EQ(t.h.Out(0, 1), 50);
  t.h.In(1, 90);
  EXPECT_EQ(t.h.Out(0, 1), 80);
  EXPECT_EQ(t.h.Last(OutAddr(1)), 80);
  t.h.In(1, 0);  // shortened below 0: the period ends at once
  EXPECT_EQ(t.h.Out(0, 1), 0);
  EXPECT_EQ(A1(), kOff);
}

TEST_F(BlockTimer, LockedTimerStandsStill) {
  _logic_gui_control rec = Timer(2, TIME_BASE_1S);
  rec.EibUnitSperre = Unit("lock", {4, 0, 1}, EIS_SWITCH);
  Load(rec, 5);
  Trigger(1);
  t.Seconds(2);
  t.h.Send({4, 0, 1}, EIS_SWITCH, 1);
  t.Seconds(20);
  t.h.Send({4, 0, 1}, EIS_SWITCH, 0);
  t.Seconds(2);
  EXPECT_EQ(t.h.Out(0, 1), 1);  // three seconds were left at the lock
  t.Seconds(1);
  EXPECT_EQ(A1(), kOff);
}

// --- R_TIMER -----------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/quarzel-timer-XXXXXX";
    path = mkdtemp(tmpl) ? std::string(tmpl) + "/" : std::string();
    SetLogicFileDir(path);
  }
  ~TempDir() {
    SetLogicFileDir("");
    std::remove((path + LOGIC_COUNTER_FILE_NAME).c_str());
    std::remove(path.c_str());
  }
  std::string path;
};

_logic_gui_control AbsenceTimer() {
  _logic_gui_control rec = Block(LOGIC_TYP_R_TIMER);
  rec.ValueOutOn = kOn;
  rec.ValueOutOff = kOff;
  std::snprintf(rec.Name, sizeof(rec.Name), "%s", "Urlaub");
  BindInputs(rec, 5, EIS_SWITCH);
  rec.EibUnitIn[2] = Unit("days", InAddr(2), EIS_FLOAT4);
  BindOutputs(rec, 4);
  return rec;
}

TEST(BlockTimerAbsence, StartStopAndDaysWithObjectsCleared) {
  TempDir dir;
  ClockedLogic t;
  t.h.Load({AbsenceTimer()});
  t.h.In(2, 2);
  t.h.In(0, 1, EIS_SWITCH);
  EXPECT_EQ(t.h.Out(0, 0), kOff);
  EXPECT_EQ(t.h.Out(0, 1), 2 * 86400);
  EXPECT_EQ(t.h.Out(0, 2), 2);
  EXPECT_EQ(t.h.Out(0, 3), 0);
  // The stop object is cleared with a WRITE of 0 in its own type.
  const auto cleared = t.h.SentTo(InAddr(1));
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].eis, EIS_SWITCH);
  EXPECT_EQ(cleared[0].cmd, CMD_WRITE);
  EXPECT_EQ(cleared[0].src[2], 250);
  EXPECT_EQ(LogicHarness::Value(cleared[0]), 0.0);
  // Saved at the start.
  CIniFile ini(dir.path + LOGIC_COUNTER_FILE_NAME);
  EXPECT_EQ(ini.GetString("Actual", "Urlaub", ""), "172800.000000");

  t.Seconds(3600);
  EXPECT_EQ(t.h.Out(0, 1), 2 * 86400 - 3600);
  EXPECT_EQ(t.h.Out(0, 2), 1);
  EXPECT_EQ(t.h.Out(0, 3), 23);

  for (int k = 0; k < 3; ++k) t.h.In(4, 1, EIS_SWITCH);  // "Tage -" three times
  EXPECT_EQ(t.h.Out(0, 1), 0);
  EXPECT_EQ(t.h.Out(0, 2), 0);
  t.h.In(3, 1, EIS_SWITCH);  // "Tage +"
  EXPECT_EQ(t.h.Out(0, 1), 86400);

  t.h.In(1, 1, EIS_SWITCH);  // stop
  EXPECT_EQ(t.h.Out(0, 0), kOn);
  EXPECT_EQ(t.h.Out(0, 1), 0);
  EXPECT_EQ(t.h.SentTo(InAddr(0)).size(), 1u);
}

TEST(BlockTimerAbsence, CountdownEndsWithIdleValueAndRestSurvivesReload) {
  TempDir dir;
  ClockedLogic t;
  t.h.Load({AbsenceTimer()});
  t.h.In(2, 0.001);  // 86.4 s
  t.h.In(0, 1, EIS_SWITCH);
  t.Seconds(86);
  EXPECT_EQ(t.h.Out(0, 0), kOff);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 0), kOn);
  EXPECT_EQ(t.h.Last(OutAddr(0)), kOn);

  // A fresh absence, then a reload: the destructor saves the rest and the
  // new block starts with it.
  t.h.In(2, 1);
  t.h.In(0, 0, EIS_SWITCH);
  t.h.In(0, 1, EIS_SWITCH);
  t.Seconds(100);
  t.h.Load({AbsenceTimer()});
  EXPECT_EQ(t.h.Out(0, 1), 86400 - 100);
}

TEST(BlockTimerAbsence, BlockWithoutNameFilesUnderPageAndId) {
  TempDir dir;
  {
    ClockedLogic t;
    _logic_gui_control a = AbsenceTimer();
    a.Name[0] = '\0';
    a.Page = 2;
    t.h.Load({Block(LOGIC_TYP_AND), a});
    t.h.In(2, 3);
    t.h.In(0, 1, EIS_SWITCH);
    EXPECT_STREQ(t.h.Rec(1).Name, "page_2_id_1");
  }
  CIniFile ini(dir.path + LOGIC_COUNTER_FILE_NAME);
  EXPECT_EQ(ini.GetDouble("Actual", "page_2_id_1", -1), 3 * 86400);
}

// --- BLINK, BLINK_EINFACH ------------------------------------------------------

_logic_gui_control Blink(int typ, double on, double off) {
  _logic_gui_control rec = Block(typ);
  rec.ValueOutOn = kOn;
  rec.ValueOutOff = kOff;
  rec.EibUnitIn[0] = Unit("enable", InAddr(0), EIS_SWITCH);
  rec.EibUnitIn[1] = Named(("#" + std::to_string(on)).c_str());
  rec.EibUnitIn[2] = Named(("#" + std::to_string(off)).c_str());
  BindOutputs(rec, 2);
  return rec;
}

// Output 0 after each of n one-second steps.
std::vector<double> Trace(ClockedLogic& t, int n) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    t.Seconds(1);
    v.push_back(t.h.Out(0, 0));
  }
  return v;
}

TEST(BlockTimerBlink, EnablingStartsOnPhaseAndCyclesOnThreeOffTwo) {
  ClockedLogic t;
  t.h.Load({Blink(LOGIC_TYP_BLINK, 3, 2)});
  t.Seconds(2);
  EXPECT_TRUE(t.h.SentTo(OutAddr(0)).empty());
  t.h.In(0, 1, EIS_SWITCH);
  const double n = kOn, f = kOff;
  EXPECT_EQ(Trace(t, 8), std::vector<double>({n, n, n, f, f, n, n, n}));
  t.h.In(0, 0, EIS_SWITCH);
  t.Seconds(1);
  EXPECT_EQ(t.h.Last(OutAddr(0)), kOff);
  EXPECT_EQ(t.h.Out(0, 1), 3);  // while disabled: the on time
}

TEST(BlockTimerBlink, EnableCombination) {
  struct Case {
    const char* name;
    double in0, in3, in7;
    bool on;
  };
  const Case cases[] = {
      {"AllSet", 1, 1, 0, true},
      {"AndInputBlocks", 1, 0, 0, false},
      {"OrInputAloneEnables", 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _logic_gui_control rec = Blink(LOGIC_TYP_BLINK, 3, 2);
    rec.EibUnitIn[3] = Unit("and", InAddr(3), EIS_SWITCH);
    rec.EibUnitIn[7] = Unit("or", InAddr(7), EIS_SWITCH);
    ClockedLogic t;
    t.h.Load({rec});
    t.h.In(0, c.in0, EIS_SWITCH);
    t.h.In(3, c.in3, EIS_SWITCH);
    t.h.In(7, c.in7, EIS_SWITCH);
    t.Seconds(1);
    EXPECT_EQ(t.h.Out(0, 0) == kOn, c.on);
  }
}

TEST(BlockTimerBlink, InvertedEnableAndZeroTimeDisable) {
  _logic_gui_control rec = Blink(LOGIC_TYP_BLINK, 0, 2);
  rec.InvertInput[0] = 1;
  ClockedLogic t;
  t.h.Load({rec});
  t.Seconds(3);  // enabled by the inverted 0, but the on time is 0
  EXPECT_TRUE(t.h.SentTo(OutAddr(0)).empty());

  _logic_gui_control fast = Blink(LOGIC_TYP_BLINK, 2, 1);
  fast.InvertInput[0] = 1;
  fast.Param[0] = TIME_BASE_100MS;
  t.h.Load({fast});
  t.Run(600);
  // 100-ms base: on 2 steps, off 1 step.
  EXPECT_EQ(t.h.SentTo(OutAddr(0)).size(), 4u);
}

TEST(BlockTimerBlink, SimpleClockRunsZeroPhaseForOneTick) {
  ClockedLogic t;
  t.h.Load({Blink(LOGIC_TYP_BLINK_EINFACH, 2, 0)});
  t.h.In(0, 1, EIS_SWITCH);
  const double n = kOn, f = kOff;
  EXPECT_EQ(Trace(t, 6), std::vector<double>({n, n, f, n, n, f}));
}

// --- PWM -----------------------------------------------------------------------

TEST(BlockTimerPwm, DutyCycleFollowsValue) {
  struct Case {
    double value;
    std::vector<double> pulses;  // output 0 over 12 seconds
  };
  const Case cases[] = {
      {127.5, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0}},
      {0, std::vector<double>(12, 0.0)},
      {255, std::vector<double>(12, 1.0)},
      {51, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    _logic_gui_control rec = Block(LOGIC_TYP_PWM);
    rec.EibUnitIn[0] = Unit("value", InAddr(0), EIS_FLOAT4);
    BindOutputs(rec, 2);
    ClockedLogic t;
    t.h.Load({rec});
    t.h.In(0, c.value);
    EXPECT_EQ(Trace(t, 12), c.pulses);
  }
}

// --- UHR -------------------------------------------------------------------------

TEST(BlockTimerUhr, SwitchesForOneMinuteOnSelectedWeekday) {
  _logic_gui_control rec = Block(LOGIC_TYP_UHR);
  rec.ValueOutOn = kOn;
  rec.ValueOutOff = kOff;
  rec.EibUnitIn[0] = Named("#1");
  rec.EibUnitIn[1] = Named("#7");
  rec.EibUnitIn[2] = Named("#30");
  rec.EibUnitIn[3 + 1] = Named("#1");  // Monday only
  BindOutputs(rec, 1);

  ClockedLogic t;
  t.clock.set_weekday_time(1, 7, 29, 50);
  t.h.Load({rec});
  t.Seconds(9);
  EXPECT_TRUE(t.h.SentTo(OutAddr(0)).empty());
  t.Seconds(1);  // 07:30:00
  EXPECT_EQ(t.h.Last(OutAddr(0)), kOn);
  t.Seconds(60);  // 07:31:00 is still inside
  EXPECT_EQ(t.h.SentTo(OutAddr(0)).size(), 1u);
  t.Seconds(1);  // 07:31:01
  EXPECT_EQ(t.h.Last(OutAddr(0)), kOff);

  ClockedLogic tuesday;
  tuesday.clock.set_weekday_time(2, 7, 29, 50);
  tuesday.h.Load({rec});
  tuesday.Seconds(120);
  EXPECT_TRUE(tuesday.h.SentTo(OutAddr(0)).empty());
}

// Across the changes of summer time the clock switches once: in spring at
// the first second after the skipped hour, in autumn once in the repeated
// hour.
TEST(BlockTimerUhr, SwitchesOnceAcrossSummerTime) {
  test_support::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  _logic_gui_control rec = Block(LOGIC_TYP_UHR);
  rec.ValueOutOn = kOn;
  rec.ValueOutOff = kOff;
  rec.UseValueOutOff = 1;
  rec.EibUnitIn[0] = Named("#1");
  rec.EibUnitIn[1] = Named("#2");
  rec.EibUnitIn[2] = Named("#30");
  rec.EibUnitIn[3 + 0] = Named("#1");  // Sunday only
  BindOutputs(rec, 1);

  ClockedLogic spring;  // 29 March 2026: 02:00 -> 03:00
  spring.clock.set_local(2026, 3, 29, 1, 59, 50);
  spring.h.Load({rec});
  spring.Seconds(10);  // 03:00:00
  EXPECT_EQ(spring.h.Last(OutAddr(0)), kOn);
  spring.Seconds(60);  // 03:01:00 is still inside
  EXPECT_EQ(spring.h.SentTo(OutAddr(0)).size(), 1u);
  spring.Seconds(1);
  EXPECT_EQ(spring.h.Last(OutAddr(0)), kOff);

  ClockedLogic autumn;  // 25 October 2026: 03:00 -> 02:00
  autumn.clock.set_local(2026, 10, 25, 2, 25, 0);
  autumn.h.Load({rec});
  autumn.Seconds(70 * 60);  // to 02:35 after the change
  const auto sent = autumn.h.SentTo(OutAddr(0));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(LogicHarness::Value(sent[0]), kOn);
  EXPECT_EQ(LogicHarness::Value(sent[1]), kOff);
}

// --- DATUM -----------------------------------------------------------------------

TEST(BlockTimerDatum, OutputsAndServerTelegramsAtYearEnd) {
  _logic_gui_control rec = Block(LOGIC_TYP_DATUM);
  rec.EibUnitIn[0] = Unit("enable", InAddr(0), EIS_SWITCH);
  BindOutputs(rec, 8);
  const Addr time_dp{3, 0, 1}, date_dp{3, 0, 2};
  rec.EibUnitOut[8] = Unit("time", time_dp, 3);
  rec.EibUnitOut[9] = Unit("date", date_dp, 4);

  ClockedLogic t;
  t.clock.set_local(2024, 12, 31, 23, 59, 58);
  t.h.Load({rec});
  t.Seconds(1);
  EXPECT_TRUE(t.h.sent.empty());  // disabled
  t.h.In(0, 1, EIS_SWITCH);
  t.clock.set_local(2024, 12, 31, 23, 59, 58);
  t.Seconds(1);  // 23:59:59

  EXPECT_EQ(t.h.Out(0, 0), 59);
  EXPECT_EQ(t.h.Out(0, 2), 23);
  EXPECT_EQ(t.h.Out(0, 3), 2);  // Tuesday
  EXPECT_EQ(t.h.Out(0, 4), 31);
  EXPECT_EQ(t.h.Out(0, 5), 11);
  EXPECT_EQ(t.h.Out(0, 6), 365);
  EXPECT_EQ(t.h.Last(OutAddr(7)), 2024);

  const auto times = t.h.SentTo(time_dp);
  const auto dates = t.h.SentTo(date_dp);
  ASSERT_EQ(times.size(), 1u);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(times[0].eis, 3);
  EXPECT_EQ(times[0].len, 4);
  EXPECT_EQ(times[0].data[0], 23 + 2 * 32);
  EXPECT_EQ(times[0].data[1], 59);
  EXPECT_EQ(times[0].data[2], 59);
  EXPECT_EQ(dates[0].eis, 4);
  EXPECT_EQ(dates[0].len, 4);
  EXPECT_EQ(dates[0].data[0], 31);
  EXPECT_EQ(dates[0].data[1], 12);
  EXPECT_EQ(dates[0].data[2], 24);
  EXPECT_EQ(dates[0].src[2], 250);
  EXPECT_EQ(t.h.Out(0, 8), static_cast<double>(t.clock.now()));

  t.Seconds(59);
  EXPECT_EQ(t.h.SentTo(time_dp).size(), 1u);
  t.Seconds(1);
  EXPECT_EQ(t.h.SentTo(time_dp).size(), 2u);
  EXPECT_EQ(t.h.SentTo(date_dp).size(), 2u);
  EXPECT_EQ(t.h.Out(0, 7), 2025);
}

// The bus's clocks count Monday 1 .. Sunday 7: a Sunday is 7, not the C
// library's 0 ("no day" on the bus).
TEST(BlockTimerDatum, SundayGoesOutAsDaySeven) {
  _logic_gui_control rec = Block(LOGIC_TYP_DATUM);
  rec.EibUnitIn[0] = Named("#1");
  const Addr time_dp{3, 0, 1};
  rec.EibUnitOut[8] = Unit("time", time_dp, 3);
  ClockedLogic t;
  t.clock.set_local(2024, 1, 7, 7, 5, 8);  // a Sunday
  t.h.Load({rec});
  t.Seconds(1);
  const auto times = t.h.SentTo(time_dp);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].data[0], 7 * 32 + 7);
  EXPECT_EQ(t.h.Out(0, 3), 0) << "the weekday output keeps Sunday 0";
}

// The time and date telegrams go out every minute; their log lines only
// the first time after loading (and again after the next load).
TEST(BlockTimerDatum, ServerTelegramsAreLoggedOncePerLoad) {
  _logic_gui_control rec = Block(LOGIC_TYP_DATUM);
  rec.EibUnitIn[0] = Named("#1");
  const Addr time_dp{3, 0, 1}, date_dp{3, 0, 2};
  rec.EibUnitOut[8] = Unit("time", time_dp, 3);
  rec.EibUnitOut[9] = Unit("date", date_dp, 4);
  test_support::LogCapture log;
  ClockedLogic t;
  for (int load = 1; load <= 2; ++load) {
    t.h.Load({rec});
    t.Seconds(600);
    EXPECT_EQ(t.h.SentTo(time_dp).size(), 10u * load);
    EXPECT_EQ(t.h.SentTo(date_dp).size(), 10u * load);
    EXPECT_EQ(log.count_line("CLogic_GUI::send timeserver message\n"), load);
    EXPECT_EQ(log.count_line("CLogic_GUI::send dateserver message\n"), load);
  }
}

// Outputs 8 and 9 hold seconds since 1970: neither the cyclic re-send nor
// the lock may send them to the time and date data points.
TEST(BlockTimerDatum, ServerOutputsGetOnlyServerTelegrams) {
  _logic_gui_control rec = Block(LOGIC_TYP_DATUM);
  rec.Zykl = 1;
  rec.EibUnitIn[0] = Unit("enable", InAddr(0), EIS_SWITCH);
  const Addr lock{4, 0, 1}, time_dp{3, 0, 1}, date_dp{3, 0, 2};
  rec.EibUnitSperre = Unit("lock", lock, EIS_SWITCH);
  BindOutputs(rec, 8);
  rec.EibUnitOut[8] = Unit("time", time_dp, 3);
  rec.EibUnitOut[9] = Unit("date", date_dp, 4);

  ClockedLogic t;
  t.clock.set_local(2024, 6, 3, 10, 20, 30);
  t.h.Load({rec});
  t.h.In(0, 1, EIS_SWITCH);
  t.Seconds(5);
  EXPECT_GE(t.h.SentTo(OutAddr(7)).size(), 3u) << "the cyclic re-send runs";
  t.h.Send(lock, EIS_SWITCH, 1);
  t.Seconds(2);
  t.h.Send(lock, EIS_SWITCH, 0);
  t.Seconds(2);
  // One server telegram each (the next is due after 60 s), and nothing else.
  const auto times = t.h.SentTo(time_dp);
  const auto dates = t.h.SentTo(date_dp);
  ASSERT_EQ(times.size(), 1u);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(times[0].data[0], 10 + 1 * 32);  // Monday
  EXPECT_EQ(times[0].data[1], 20);
  EXPECT_EQ(dates[0].data[0], 3);
  EXPECT_EQ(dates[0].data[1], 6);
}

}  // namespace
}  // namespace logic_test
