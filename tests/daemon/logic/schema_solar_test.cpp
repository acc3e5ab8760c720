// The solar schemas 11 to 18 of the plant-schema block, driven through
// telegrams and one-second ticks.
#include <gtest/gtest.h>

#include <string>

#include "schema_fixture.h"

namespace logic_test {
namespace {

// Pump outputs bound to switching data points unless a test says otherwise.
_logic_gui_control SolarBlock(int schema, const Slots& params, uint8_t out_eis = EIS_SWITCH) {
  return SchemaBlock(schema, params, out_eis);
}

class BlockSchemaSolar : public SchemaFixture {};

// --- the shared pump rule ---

TEST_F(BlockSchemaSolar, PumpOutputIsOnOffOnASwitchAndASpeedOtherwise) {
  // Schema 16: buffer maximum 80, collector maximum 120.
  const Slots params = {{0, 80}, {1, 120}};
  LogicHarness sw, speed;
  sw.Load({SolarBlock(16, params, EIS_SWITCH)});
  speed.Load({SolarBlock(16, params, EIS_COUNTER8)});
  int on_ticks = 0;
  for (int tk = 10; tk <= 130; ++tk) {
    for (LogicHarness* x : {&sw, &speed}) {
      x->In(0, tk);
      x->In(1, 40 + (tk % 7));
      x->Seconds(1);
    }
    const double a = sw.Out(0, 0), b = speed.Out(0, 0);
    EXPECT_TRUE(a == 0.0 || a == 1.0) << tk;
    EXPECT_TRUE(b == 0.0 || (b >= 30.0 && b <= 255.0)) << tk;
    EXPECT_EQ(a != 0.0, b != 0.0) << tk;  // the same pump state
    if (a != 0.0) ++on_ticks;
  }
  EXPECT_GT(on_ticks, 20);
  EXPECT_LT(on_ticks, 100);
  for (const auto& t : speed.SentTo(OutAddr(0))) {
    const double v = LogicHarness::Value(t);
    EXPECT_TRUE(v == 0.0 || (v >= 30.0 && v <= 255.0)) << v;
  }
}

TEST_F(BlockSchemaSolar, SchemaSixteenSwitchesWithItsDifferencesAndLimits) {
  // dOn 10, dOff 4 (automatic), buffer maximum 80, collector maximum 120.
  Load(SolarBlock(16, {{0, 80}, {1, 120}}));
  Expect({{0, 45}, {1, 40}}, {{0, 0}}, "collector not warm enough");
  Expect({{0, 50.5}}, {{0, 1}}, "difference above dOn");
  Expect({{0, 45}}, {{0, 1}}, "inside the hysteresis");
  Expect({{0, 43.5}}, {{0, 0}}, "difference below dOff");
  Expect({{0, 100}}, {{0, 1}}, "on again");
  Expect({{1, 81}}, {{0, 0}}, "buffer full");
  Expect({{1, 40}}, {{0, 1}}, "on again");
  Expect({{0, 121}}, {{0, 0}}, "collector too hot");
}

TEST_F(BlockSchemaSolar, SpeedFollowsTheTemperatureDifference) {
  // Schema 16 with kp 2: y = 2 * ((Tk + 10) - Tp) + 0.01 * integral.
  Load(SolarBlock(16, {{0, 80}, {1, 120}, {3, 2}}, EIS_COUNTER8));
  Expect({{0, 60}, {1, 30}}, {{0, 80}}, "error 40");
  h.In(1, 45);
  h.Seconds(4);
  EXPECT_EQ(Out(0), 80.0);  // the controller computes every fifth second
  Tick();
  EXPECT_EQ(Out(0), 50.0);  // error 25
  h.In(1, 56);              // inside the hysteresis: still on
  h.Seconds(5);
  EXPECT_EQ(Out(0), 30.0);  // error 14: the minimum speed
}

// --- schema 11 ---

TEST_F(BlockSchemaSolar, SchemaElevenTankPriorityHoldsTheValveOnTheTank) {
  // Collector max 120, tank max 60, buffer max 90, priority on.
  Load(SolarBlock(11, {{0, 120}, {1, 60}, {2, 90}, {6, 1}}));
  Expect({{0, 50}, {1, 59.4}, {2, 30}}, {{1, 1}, {0, 0}}, "priority, collector colder");
  Expect({{1, 60.2}}, {{1, 1}}, "between the two thresholds");
  Expect({{1, 60.6}}, {{1, 0}, {0, 1}}, "priority ends: the buffer is charged");
}

TEST_F(BlockSchemaSolar, SchemaElevenPausesWhileChargingTheBuffer) {
  // Buffer pause period 3 s; the collector is warm enough for the buffer
  // only, and the tank below its maximum.
  Load(SolarBlock(11, {{0, 120}, {1, 60}, {2, 90}, {7, 3}}));
  Inputs({{0, 60}, {1, 58}, {2, 30}});
  std::string remaining;
  std::string pump;
  for (int t = 0; t < 10; ++t) {
    Tick();
    pump += std::to_string(static_cast<int>(Out(0)));
    remaining += std::to_string(static_cast<int>(Out(2)));
    EXPECT_EQ(Out(1), 0.0);
  }
  EXPECT_EQ(pump, "0001110001");
  EXPECT_EQ(remaining, "3213213213");
  Expect({{1, 61}}, {{0, 1}, {2, 3}}, "tank full: no pauses");
  EXPECT_EQ(History(0, 5), "11111");
}

TEST_F(BlockSchemaSolar, SchemaElevenRunsAtFullSpeedOnALargeDifference) {
  Load(SolarBlock(11, {{0, 120}, {1, 60}, {2, 90}, {4, 2}}, EIS_COUNTER8));
  Expect({{0, 60}, {1, 58}, {2, 30}}, {{0, 255}}, "collector 30 K above the buffer");
  h.In(2, 40);
  h.Seconds(5);
  EXPECT_EQ(Out(0), 60.0);  // 2 * 30 (+ 0.7 of integral) once recomputed
}

// --- schema 12 ---

TEST_F(BlockSchemaSolar, SchemaTwelveChargesTheTankFirstAndStopsAboveTheCollectorMaximum) {
  // Collector maximum 120; tank dOff 3 (dOn 10 * 0.3), buffer dOff 4.
  Load(SolarBlock(12, {{4, 120}}));
  Expect({{0, 70}, {1, 40}, {3, 45}}, {{0, 0}, {1, 1}}, "tank pump");
  Expect({{0, 48.5}}, {{0, 0}, {1, 1}}, "inside the tank's 3 K switch-off difference");
  Expect({{0, 47.9}}, {{0, 0}, {1, 0}}, "below it");
  Expect({{0, 70}, {7, 1}}, {{0, 1}, {1, 0}}, "tank locked: buffer pump");
  Expect({{7, 0}, {0, 90}, {3, 76}}, {{0, 1}, {1, 0}}, "tank at its default maximum 75");
  Expect({{5, 78}}, {{0, 0}, {1, 1}}, "own tank maximum: the tank again, alone");
  Expect({{0, 121}}, {{0, 0}, {1, 0}}, "collector above its maximum");
}

// --- schema 13 ---

TEST_F(BlockSchemaSolar, SchemaThirteenValveTurnsToTheBottomWithinFifteenSeconds) {
  // Buffer max 90, collector max 120; field 1 warm, field 2 cold.
  Load(SolarBlock(13, {{1, 90}, {2, 120}}));
  Expect({{0, 70}, {1, 20}, {2, 60}, {3, 40}, {4, 30}, {5, 45}}, {{0, 1}, {1, 0}, {2, 1}, {3, 0}},
         "charging the top");
  Expect({{2, 54}}, {{3, 1}}, "exchanger too cold for the top: no period running");
  Expect({{2, 60}}, {{3, 0}}, "back to the top");
  h.In(2, 54);
  EXPECT_EQ(History(3, 15), "000000000000001");
}

TEST_F(BlockSchemaSolar, SchemaThirteenBufferPumpSpeed) {
  // kp 1 in every controller: y = error + 0.01 * integral.
  Load(SolarBlock(13, {{1, 90}, {2, 120}, {4, 1}}, EIS_COUNTER8));
  Expect({{0, 70}, {1, 20}, {2, 75}, {3, 70}, {4, 30}, {5, 45}}, {{0, 35}, {1, 0}, {2, 40}},
         "controlled");
  Expect({{2, 76}}, {{0, 35}, {2, 255}}, "exchanger more than 40 K above the store");
  Expect({{0, 33}}, {{0, 0}, {2, 0}}, "both fields off");
}

// --- schema 14 ---

TEST_F(BlockSchemaSolar, SchemaFourteenBufferPumpFollowsTheExchanger) {
  // Buffer max 90, collector max 120.
  Load(SolarBlock(14, {{1, 90}, {2, 120}}));
  Expect({{0, 70}, {1, 45}, {2, 40}, {3, 30}}, {{0, 1}, {1, 1}}, "both pumps");
  Expect({{1, 38}}, {{1, 1}}, "inside the hysteresis");
  Expect({{1, 31}}, {{1, 0}}, "exchanger cold");
  Expect({{2, 20}}, {{1, 1}}, "secondary 10 K below primary");
  Expect({{0, 30}}, {{0, 0}, {1, 0}}, "collector pump off: buffer pump off");
}

TEST_F(BlockSchemaSolar, SchemaFourteenBufferPumpSpeed) {
  Load(SolarBlock(14, {{1, 90}, {2, 120}, {4, 1}}, EIS_COUNTER8));
  Expect({{0, 70}, {1, 45}, {2, 40}, {3, 30}}, {{0, 50}, {1, 255}},
         "exchanger 25 K above the buffer");
  Expect({{1, 39}}, {{1, 30}}, "19 K: the controller's minimum");
}

// --- schema 15 ---

struct ValveCase {
  std::string name;
  double invert;
  std::string expected;
};

void PrintTo(const ValveCase& c, std::ostream* os) { *os << c.name; }

class SchemaFifteen : public ::testing::TestWithParam<ValveCase> {};

TEST_P(SchemaFifteen, ValveHysteresis) {
  // Buffer max 90, collector max 120; collector 70, bottom 30; the top
  // walks through the valve's band (dOn 10, dOff 4).
  LogicHarness h;
  h.Load({SolarBlock(15, {{1, 90}, {2, 120}, {4, GetParam().invert}})});
  h.In(0, 70);
  h.In(2, 30);
  std::string valve;
  for (double top : {50.0, 62.0, 62.0, 67.0, 62.0, 62.0}) {
    h.In(1, top);
    h.Seconds(1);
    valve += std::to_string(static_cast<int>(h.Out(0, 1)));
    EXPECT_EQ(h.Out(0, 0), 1.0);
  }
  EXPECT_EQ(valve, GetParam().expected);
}

const ValveCase kValveCases[] = {{"Plain", 0, "000111"}, {"Inverted", 1, "111000"}};
INSTANTIATE_TEST_SUITE_P(BlockSchemaSolar, SchemaFifteen, ::testing::ValuesIn(kValveCases),
                         [](const auto& info) { return info.param.name; });

// --- schema 17 ---

TEST_F(BlockSchemaSolar, SchemaSeventeenOpensTheFirstEligibleStoreEveryThirtySeconds) {
  // Collector 60, difference 5: stores 2 and 4 are eligible.
  Load(SolarBlock(17, {{0, 5}}, EIS_FLOAT4));
  Expect({{0, 60}, {1, 58}, {2, 40}, {3, 58}, {4, 40}, {5, 70}},
         {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}, "first decision");
  h.In(2, 58);
  h.Seconds(29);
  EXPECT_EQ(Out(1), 1.0);
  Tick();
  EXPECT_EQ(Out(1), 0.0);
  EXPECT_EQ(Out(3), 1.0);
}

TEST_F(BlockSchemaSolar, SchemaSeventeenSkipsAStoreWithoutAValve) {
  _logic_gui_control rec = SolarBlock(17, {{0, 5}});
  rec.EibUnitOut[1] = _eib_unit{};  // store 2 has no valve
  Load(rec);
  Expect({{0, 60}, {1, 58}, {2, 40}, {3, 58}, {4, 40}}, {{1, 0}, {3, 1}}, "store 4");
}

// --- schema 18 ---

TEST_F(BlockSchemaSolar, SchemaEighteenChargesTankThenBufferThenPool) {
  // Collector max 120, tank max 60, buffer max 80; pool maximum 28.
  Load(SolarBlock(18, {{0, 120}, {1, 60}, {2, 80}}));
  Expect({{0, 70}, {1, 40}, {2, 30}, {3, 20}, {4, 28}}, {{0, 1}, {1, 0}, {2, 0}}, "tank");
  Expect({{1, 61}}, {{0, 1}, {1, 1}, {2, 0}}, "tank full: buffer");
  Expect({{2, 80}}, {{0, 1}, {1, 1}, {2, 1}}, "buffer full: pool");
  Expect({{3, 28}}, {{0, 0}}, "pool full: pump off");
}

TEST_F(BlockSchemaSolar, SchemaEighteenNeverSelectsThePoolWhileTheTankTakesHeat) {
  Load(SolarBlock(18, {{0, 120}, {1, 60}, {2, 80}}));
  // Buffer full; the collector rises and falls again.
  bool pool_seen = false;
  for (int step = 0; step <= 40; ++step) {
    const int tk = step <= 20 ? 30 + 4 * step : 190 - 4 * step;
    Inputs({{0, static_cast<double>(tk)}, {1, 45}, {2, 90}, {3, 15}, {4, 30}});
    Tick();
    if (tk - 10 > 46) {
      EXPECT_EQ(Out(1), 0.0) << tk;
    }
    if (Out(1) != 0.0 && Out(2) != 0.0) pool_seen = true;
  }
  EXPECT_TRUE(pool_seen);  // a cold collector does serve the pool
}

TEST_F(BlockSchemaSolar, SchemaEighteenCyclesASwitchedPumpWhileTheTankWaits) {
  // Pump cycling period 2 s; the tank inside its hysteresis, the buffer
  // taking the heat.
  Load(SolarBlock(18, {{0, 120}, {1, 60}, {2, 80}, {3, 2}}));
  Inputs({{0, 60}, {1, 58}, {2, 30}, {3, 20}, {4, 28}});
  EXPECT_EQ(History(0, 6), "110011");
  EXPECT_EQ(Out(1), 1.0);
}

TEST_F(BlockSchemaSolar, SchemaEighteenControllerKeepsTheConfiguredGain) {
  // kp 2 from configure: error (80 + 10) - 40 = 50 gives 100.
  Load(SolarBlock(18, {{0, 100}, {1, 60}, {2, 80}}, EIS_COUNTER8));
  Expect({{0, 80}, {1, 40}, {2, 30}, {3, 20}, {4, 28}}, {{0, 100}, {1, 0}}, "tank");
}

TEST_F(BlockSchemaSolar, InactiveSchemaTwelveSendsNothing) {
  _logic_gui_control rec = SolarBlock(12, {{4, 120}});
  rec.Active = 0;
  Load(rec);
  Inputs({{0, 70}, {1, 40}, {3, 45}});
  h.Seconds(3);
  EXPECT_TRUE(h.sent.empty());
}

}  // namespace
}  // namespace logic_test
