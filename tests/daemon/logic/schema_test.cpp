// The heating schemas 1 to 5 of the plant-schema block, driven through
// telegrams and one-second ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema_fixture.h"

namespace logic_test {
namespace {

class BlockSchema : public SchemaFixture {};

// --- reserved schemas and the block frame ---

TEST_F(BlockSchema, ReservedAndUnknownSchemasNeverChangeAnOutput) {
  for (int schema : {0, 6, 7, 10, 19, 30, 31, -1}) {
    LogicHarness local;
    local.Load({SchemaBlock(schema, {{0, 5}, {2, 3}})});
    for (int i = 0; i < 8; ++i) local.In(i, 20.0 + i);
    local.Seconds(5);
    for (int j = 0; j < 8; ++j) EXPECT_TRUE(local.SentTo(OutAddr(j)).empty()) << schema;
  }
}

TEST_F(BlockSchema, ReservedSchemaSendsOnlyTheCyclicRepeat) {
  _logic_gui_control rec = SchemaBlock(7, {});
  rec.Zykl = 2;
  Load(rec);
  Inputs({{0, 30}, {1, 40}});
  h.Seconds(6);
  const auto sent = h.SentTo(OutAddr(0));
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& t : sent) EXPECT_EQ(LogicHarness::Value(t), 0.0);
}

TEST_F(BlockSchema, InactiveBlockComputesAndSendsNothing) {
  _logic_gui_control rec = SchemaBlock(1, {});
  rec.Active = 0;
  Load(rec);
  Inputs({{0, 40}, {1, 50}, {2, 50}});
  h.Seconds(3);
  EXPECT_TRUE(h.sent.empty());
  EXPECT_EQ(Out(0), 0.0);
}

TEST_F(BlockSchema, LockedBlockStandsStillAndResumesOnRelease) {
  _logic_gui_control rec = SchemaBlock(1, {});
  rec.EibUnitSperre = Unit("lock", {3, 0, 1}, EIS_SWITCH);
  Load(rec);
  h.Send({3, 0, 1}, EIS_SWITCH, 1);
  Inputs({{0, 40}, {1, 50}, {2, 50}});
  h.Seconds(3);
  EXPECT_EQ(Out(0), 0.0);
  h.Send({3, 0, 1}, EIS_SWITCH, 0);
  Tick();
  EXPECT_EQ(Out(0), 1.0);
  EXPECT_EQ(h.Last(OutAddr(0)), 1.0);
}

// --- schemas 1 and 5: one tick from a fresh block ---

struct BoilerCase {
  std::string name;
  int schema;
  Slots params;
  Slots inputs;
  Slots expected;  // (output, value) after one tick
};

void PrintTo(const BoilerCase& c, std::ostream* os) { *os << c.name; }

class BoilerTable : public ::testing::TestWithParam<BoilerCase> {};

TEST_P(BoilerTable, OneTick) {
  const BoilerCase& c = GetParam();
  LogicHarness h;
  h.Load({SchemaBlock(c.schema, c.params)});
  for (const auto& in : c.inputs) h.In(in.first, in.second);
  h.Seconds(1);
  for (const auto& e : c.expected)
    EXPECT_DOUBLE_EQ(h.Out(0, e.first), e.second) << "A" << e.first + 1;
}

// Schema 1: T1 boiler, T2 tank, T3 heating setpoint, T4 hot-water setpoint,
// T5 hot-water lock, T6 heating lock. A1 demand, A2 hot water, A3 byte,
// A4 setpoint.
const BoilerCase kBoilerCases[] = {
    {"HeatingDemandWithOvershoot",
     1,
     {{0, 5}},
     {{0, 40}, {1, 50}, {2, 50}, {3, 45}},
     {{0, 1}, {1, 0}, {2, 255.0 / 80 * 55}, {3, 55}}},
    {"HotWaterBelowDefaultSwitchOn",
     1,
     {{4, 10}},
     {{0, 40}, {1, 35}, {2, 50}, {3, 50}},
     {{0, 1}, {1, 1}, {2, 255.0 / 80 * 60}, {3, 60}}},
    {"HotWaterAboveOwnSwitchOn",
     1,
     {{3, 30}},
     {{0, 40}, {1, 35}, {2, 50}, {3, 50}},
     {{1, 0}, {3, 50}}},
    {"HotWaterLocked",
     1,
     {{4, 10}},
     {{0, 40}, {1, 35}, {2, 50}, {3, 50}, {4, 1}},
     {{1, 0}, {3, 50}}},
    {"HeatingLocked",
     1,
     {},
     {{0, 40}, {1, 50}, {2, 50}, {3, 45}, {5, 1}},
     {{0, 0}, {2, 0}, {3, 0}}},
    {"NoHeatingSetpoint", 1, {{0, 5}}, {{0, 40}, {1, 50}, {3, 45}}, {{0, 0}, {3, 0}}},
    {"MaximumLimitsSetpoint", 1, {{6, 60}}, {{0, 40}, {1, 50}, {2, 70}}, {{0, 1}, {3, 60}}},
    {"MinimumRaisesSetpoint", 1, {{9, 45}}, {{0, 20}, {1, 50}, {2, 30}}, {{0, 1}, {3, 45}}},
    {"OwnByteScale", 1, {{5, 100}}, {{0, 40}, {1, 50}, {2, 50}}, {{2, 127.5}}},
    {"InsideHysteresisStaysOff", 1, {}, {{0, 49}, {1, 50}, {2, 50}}, {{0, 0}, {3, 50}}},
    {"OwnHysteresis", 1, {{7, 10}}, {{0, 45}, {1, 50}, {2, 50}}, {{0, 0}}},
    {"BoilerHotEnough", 1, {}, {{0, 60}, {1, 50}, {2, 50}}, {{0, 0}}},
    {"NoTemperatureReceived", 1, {}, {{2, 50}, {3, 45}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    {"TankTemperatureAloneIsEnough", 1, {}, {{1, 50}, {2, 50}}, {{0, 1}, {3, 50}}},
    // Schema 5: T5 legionella setpoint, T6 start, T7 hot-water lock, T8
    // heating lock; A7 legionella heating runs.
    {"LegionellaStart",
     5,
     {{4, 5}},
     {{0, 40}, {1, 50}, {3, 45}, {4, 65}, {5, 1}},
     {{0, 1}, {1, 1}, {3, 70}, {6, 1}}},
    {"LegionellaStartWithTankAlreadyHot",
     5,
     {{4, 5}},
     {{0, 40}, {1, 65}, {3, 45}, {4, 65}, {5, 1}},
     {{0, 0}, {1, 0}, {3, 0}, {6, 0}}},
    {"LegionellaHotWaterHysteresis",
     5,
     {},
     {{0, 40}, {1, 34}, {2, 50}, {3, 45}},
     {{1, 1}, {3, 45}}},
    {"LegionellaHotWaterInsideHysteresis",
     5,
     {},
     {{0, 40}, {1, 36}, {2, 50}, {3, 45}},
     {{1, 0}, {3, 50}}},
    {"LegionellaHotWaterLockOnT7",
     5,
     {},
     {{0, 40}, {1, 34}, {2, 50}, {3, 45}, {6, 1}},
     {{1, 0}, {3, 50}}},
    {"LegionellaHeatingLockOnT8",
     5,
     {},
     {{0, 40}, {1, 50}, {2, 50}, {3, 45}, {5, 0}, {7, 1}},
     {{0, 0}, {3, 0}}},
    {"LegionellaT6IsTheStartNotAHeatingLock",
     5,
     {},
     {{0, 40}, {1, 50}, {2, 50}, {4, 60}, {5, 1}},
     {{0, 1}, {3, 60}, {6, 1}}},
};

INSTANTIATE_TEST_SUITE_P(BlockSchemaBoiler, BoilerTable, ::testing::ValuesIn(kBoilerCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(BlockSchema, BoilerKeepsItsMinimumRunAndPause) {
  // Minimum run 5 s, pause 10 s, setpoint 50.
  Load(SchemaBlock(1, {{1, 10}, {2, 5}}, EIS_SWITCH));
  Inputs({{0, 40}, {1, 50}, {2, 50}});
  std::string run = History(0, 1);
  h.In(0, 60);  // hot: the demand ends at once, the burner runs on
  run += History(0, 5);
  EXPECT_EQ(Out(5), 9.0);  // pause remaining
  h.In(0, 40);             // cold again during the pause
  Tick();
  run += std::to_string(static_cast<int>(Out(0)));
  EXPECT_EQ(Out(4), 4.0);  // minimum run reloaded on every waiting tick
  run += History(0, 9);
  EXPECT_EQ(run, "1111100000000001");
  // On, off and on again: three telegrams.
  EXPECT_EQ(h.SentTo(OutAddr(0)).size(), 3u);
}

TEST_F(BlockSchema, LegionellaStartActsOnTheTelegramAndEndsAboveItsSetpoint) {
  Load(SchemaBlock(5, {}));
  Inputs({{0, 40}, {1, 50}, {4, 65}});
  Tick();
  EXPECT_EQ(Out(6), 0.0);
  h.In(5, 1);
  EXPECT_EQ(Out(6), 1.0);  // computed at once, before the tick
  EXPECT_EQ(Out(3), 65.0);
  h.In(5, 0);
  h.In(1, 64);
  Tick();
  EXPECT_EQ(Out(6), 1.0);  // runs on after the start until the tank is hot
  h.In(1, 65.5);
  Tick();
  EXPECT_EQ(Out(6), 0.0);
  EXPECT_EQ(Out(3), 0.0);
}

// --- schema 2: tank charging ---

TEST_F(BlockSchema, ChargeAtItsMaximumTimeLocksChargingOutForTwiceIt) {
  Load(SchemaBlock(2, {{2, 600}}));
  Inputs({{0, 40}, {1, 40}});
  h.Seconds(599);
  EXPECT_EQ(Out(0), 1.0);
  EXPECT_EQ(Out(1), 55.0);  // the larger of the default on and off
  EXPECT_EQ(Out(3), 1.0);
  Tick();
  EXPECT_EQ(Out(0), 0.0);
  EXPECT_EQ(Out(3), 1199.0);
  h.Seconds(1199);
  EXPECT_EQ(Out(0), 0.0);
  EXPECT_EQ(Out(3), 0.0);
  Tick();
  EXPECT_EQ(Out(0), 1.0);
  EXPECT_EQ(Out(3), 599.0);
}

TEST_F(BlockSchema, ChargeEndsAtTheSwitchOffTemperatureAndOnTheLock) {
  // Switch on at 45, off at 50, overshoot 4.
  Load(SchemaBlock(2, {{3, 4}}));
  Expect({{0, 44}, {1, 40}, {3, 45}, {4, 50}}, {{0, 1}, {1, 54}, {2, 1}},
         "charging; flow temperature unknown: the pump runs");
  Expect({{0, 48}}, {{0, 1}}, "still charging until the bottom is warm");
  Expect({{1, 50}}, {{0, 0}, {1, 0}}, "bottom at the switch-off temperature");
  Expect({{1, 40}, {0, 44}}, {{0, 1}}, "charging again");
  Expect({{2, 1}}, {{0, 0}, {2, 0}}, "locked");
}

TEST_F(BlockSchema, ChargeInterruptedByTheLockStillEndsAtItsMaximumTime) {
  Load(SchemaBlock(2, {{2, 10}}));
  Inputs({{0, 40}, {1, 40}});
  h.Seconds(3);
  h.In(2, 1);
  Tick();
  h.In(2, 0);
  EXPECT_EQ(History(0, 10), "1111111110");
  EXPECT_EQ(Out(3), 19.0);
}

TEST_F(BlockSchema, ChargingPumpFollowsTheFlowTemperature) {
  // d = 2 (default): on below bottom + 2, off above bottom + 1.
  Load(SchemaBlock(2, {}));
  Inputs({{0, 40}, {1, 40}, {5, 41.5}});
  Tick();
  EXPECT_EQ(Out(2), 0.0);
  const std::pair<double, double> steps[] = {{42.5, 1}, {41.5, 1}, {40.5, 0}, {41.5, 0}};
  for (const auto& s : steps) {
    h.In(5, s.first);
    Tick();
    EXPECT_EQ(Out(2), s.second) << s.first;
  }
}

// --- schema 3: fresh-water module ---

TEST_F(BlockSchema, FreshWaterSwitchingPumpKeepsItsStateBetweenZeroAndThree) {
  // kp 1, ki 0, kd 0: y = trunc(setpoint - actual); computed every 4th tick.
  Load(SchemaBlock(3, {{5, 1}}, EIS_SWITCH));
  Inputs({{1, 45}, {4, 50}});
  Tick();
  EXPECT_EQ(Out(0), 1.0);  // y = 5
  const std::pair<double, double> steps[] = {{47.5, 1}, {51, 0}, {47.5, 0}, {46, 1}};
  for (const auto& s : steps) {
    h.In(1, s.first);
    h.Seconds(3);
    Tick();
    EXPECT_EQ(Out(0), s.second) << s.first;
  }
}

TEST_F(BlockSchema, FreshWaterSpeedPumpRunsAtLeastAtTwenty) {
  Load(SchemaBlock(3, {{1, 5}}));  // kp 10 by default, overshoot 5
  Inputs({{1, 50}, {4, 50}});
  Tick();
  EXPECT_EQ(Out(0), 50.0);  // kp 10 times the error 5 (ki 0)
  h.In(1, 60);
  h.Seconds(4);
  EXPECT_EQ(Out(0), 20.0);
  h.In(6, 1);  // total lock
  Tick();
  EXPECT_EQ(Out(0), 0.0);
}

TEST_F(BlockSchema, CirculationStartsOnTheTelegramAndRunsOn) {
  Load(SchemaBlock(3, {{2, 3}}));
  h.In(3, 1);
  ASSERT_FALSE(h.SentTo(OutAddr(1)).empty());  // before any tick
  EXPECT_EQ(h.Last(OutAddr(1)), 1.0);
  h.In(3, 0);
  EXPECT_EQ(History(1, 4), "1100");
}

TEST_F(BlockSchema, CirculationCyclesAndObeysItsLocks) {
  Load(SchemaBlock(3, {{3, 2}, {4, 3}}));
  EXPECT_EQ(History(1, 8), "11000110");
  h.In(5, 1);  // circulation lock
  EXPECT_EQ(History(1, 6), "000000");
  h.sent.clear();
  h.In(3, 1);  // a demand does not start a locked pump
  EXPECT_TRUE(h.SentTo(OutAddr(1)).empty());
  Tick();
  EXPECT_EQ(Out(1), 0.0);
}

// --- schema 4: screed drying ---

TEST_F(BlockSchema, ScreedProgrammeRisesHoldsAndFalls) {
  // Start 25, step 5, maximum 45, stop minimum 20; 24 units per step, 48 at
  // the maximum; 2 s per unit.
  Load(SchemaBlock(4, {{0, 2}}));
  Inputs({{0, 25}, {1, 5}, {2, 45}, {3, 20}, {4, 24}, {5, 48}});
  struct Change {
    int tick;
    double setpoint;
    double phase;
  };
  std::vector<Change> seen;
  double last_set = -1, last_phase = -1;
  for (int t = 1; t <= 600; ++t) {
    Tick();
    if (Out(0) != last_set || Out(2) != last_phase) {
      seen.push_back({t, Out(0), Out(2)});
      last_set = Out(0);
      last_phase = Out(2);
    }
    if (t == 1) {
      EXPECT_EQ(Out(1), 48.0);
    }
  }
  const std::vector<Change> expected = {
      {1, 25, 0},   {49, 30, 0},  {97, 35, 0},  {145, 40, 0}, {193, 45, 0}, {241, 45, 1},
      {337, 45, 2}, {338, 40, 2}, {386, 35, 2}, {434, 30, 2}, {482, 25, 2}, {530, 20, 2},
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].tick, expected[i].tick) << i;
    EXPECT_EQ(seen[i].setpoint, expected[i].setpoint) << i;
    EXPECT_EQ(seen[i].phase, expected[i].phase) << i;
  }
}

TEST_F(BlockSchema, ScreedProgrammeIsResetAndRestoredOverTheBus) {
  Load(SchemaBlock(4, {{0, 1}}));
  Inputs({{0, 25}, {1, 5}, {2, 45}, {3, 20}, {4, 10}, {5, 10}});
  h.Seconds(15);
  EXPECT_EQ(Out(0), 30.0);
  // Restore: falling phase, 3 s left, setpoint 40.
  h.Send(OutAddr(2), EIS_FLOAT4, 2);
  h.Send(OutAddr(1), EIS_FLOAT4, 3);
  h.Send(OutAddr(0), EIS_FLOAT4, 40);
  EXPECT_EQ(Out(2), 2.0);
  EXPECT_EQ(Out(0), 40.0);
  h.Seconds(3);
  EXPECT_EQ(Out(0), 35.0);
  EXPECT_EQ(Out(1), 10.0);
  h.In(6, 1);  // reset
  Tick();
  EXPECT_EQ(Out(0), 25.0);
  EXPECT_EQ(Out(1), 10.0);
  EXPECT_EQ(Out(2), 0.0);
}

}  // namespace
}  // namespace logic_test
