#include <gtest/gtest.h>

#include <string>

#include "logic/valve_step.h"
#include "signal_runs.h"

namespace {

using logic_test::SignalRuns;

// The valve's signals second by second as runs: "O24" open 24 s, "-96" both
// off 96 s, "C310" close 310 s.
char Symbol(const valve_state& s) { return s.open != 0.0 ? 'O' : (s.close != 0.0 ? 'C' : '-'); }

std::string Seconds(valve_state& s, int seconds, double y, double run_time, bool enabled,
                    const valve_options& opt = valve_options()) {
  SignalRuns runs;
  for (int i = 0; i < seconds; ++i) {
    valve_step(s, y, run_time, enabled, opt);
    runs.Add(Symbol(s));
  }
  return runs.Text();
}

TEST(ValveStep, PulseIsShareOfRunTimeFollowedByRestAsPause) {
  valve_state s{};
  EXPECT_EQ(Seconds(s, 240, 51, 120, true), "O24 -96 O24 -96");
  EXPECT_DOUBLE_EQ(s.position, 40.0);
  EXPECT_EQ(s.t_pulse, 24);
  EXPECT_EQ(s.t_pause, 96);

  valve_state c{};
  c.position = 30.0;
  EXPECT_EQ(Seconds(c, 121, -51, 120, true), "C24 -96 C1");
  EXPECT_DOUBLE_EQ(c.position, 0.0);  // clamped
}

TEST(ValveStep, DeadBandDecidesAgainEverySecond) {
  valve_state s{};
  EXPECT_EQ(Seconds(s, 5, 1.5, 120, true), "-5");
  EXPECT_EQ(s.mode, VALVE_IDLE);
  EXPECT_EQ(s.timer, 1);
  EXPECT_EQ(Seconds(s, 1, 2, 120, true), "O1");  // starts at once
  EXPECT_EQ(s.timer, 1);                         // at least one second
}

TEST(ValveStep, ReversalStopsTheRunningPulse) {
  struct Case {
    double first_y, then_y;
    int pause;
    const char* runs;
  };
  // 5 s with first_y, then 20 s with then_y.
  const Case cases[] = {
      {51, -10, 3, "O5 -3 C4 -13"},  // -10: a 4-s close pulse after the stop
      {-51, 10, 1, "C5 -1 O4 -15"},
      {51, 0, 3, "O24 -1"},  // 0 is no reversal: the pulse runs out
  };
  for (const Case& c : cases) {
    valve_state s{};
    s.position = 50.0;
    valve_options opt;
    opt.reversal_pause_s = c.pause;
    SignalRuns runs;
    for (int i = 0; i < 25; ++i) {
      valve_step(s, i < 5 ? c.first_y : c.then_y, 120, true, opt);
      runs.Add(Symbol(s));
    }
    EXPECT_EQ(runs.Text(), std::string(c.runs)) << c.first_y;
  }
}

TEST(ValveStep, PulseAndPauseLengths) {
  struct Case {
    double run_time, y;
    int max_pulse, min_pause;
    int pulse, pause;
  };
  const Case cases[] = {
      {120, 51, 0, 0, 24, 96},         {120, -51, 0, 0, 24, 96}, {120, 2, 0, 0, 1, 119},
      {120, 255, 0, 0, 120, 1},        {0, 100, 0, 0, 1, 1},     {120, 255, 60, 0, 60, 1},
      {120, 51, 0, 100, 24, 100},      {120, 51, 0, 50, 24, 96}, {120, 51, -5, 0, 24, 96},
      {1e12, 255, 0, 0, 32767, 32767},
  };
  for (const Case& c : cases) {
    valve_state s{};
    valve_options opt;
    opt.max_pulse_s = c.max_pulse;
    opt.min_pause_s = c.min_pause;
    valve_step(s, c.y, c.run_time, true, opt);
    EXPECT_EQ(s.t_pulse, c.pulse) << c.run_time << " " << c.y << " " << c.max_pulse;
    EXPECT_EQ(s.t_pause, c.pause) << c.run_time << " " << c.y << " " << c.min_pause;
  }
}

TEST(ValveStep, DisabledClosesOnceForRunTimePlusOverrun) {
  valve_state s{};
  s.position = 60.0;
  EXPECT_EQ(Seconds(s, 400, 51, 10, false), "C310 -90");
  EXPECT_EQ(s.position, 0.0);
  EXPECT_EQ(s.mode, VALVE_DISABLED);

  // Enabled again during the close run: stopped, then pulsing resumes.
  valve_state r{};
  Seconds(r, 5, 51, 10, false);
  EXPECT_EQ(Seconds(r, 8, 51, 10, true), "-3 O2 -3");

  // A negative run time still ends the close run.
  valve_state n{};
  EXPECT_EQ(Seconds(n, 301, 0, -1000, false), "C300 -1");
}

TEST(ValveStep, PositionLeftToCallerWhenNotClamped) {
  valve_state s{};
  valve_options opt;
  opt.clamp_position = false;
  valve_step(s, -51, 120, true, opt);
  EXPECT_DOUBLE_EQ(s.position, -20.0);
}

}  // namespace
