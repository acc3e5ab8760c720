#include <gtest/gtest.h>

#include <string>

#include "block_files_support.h"
#include "ini_file.h"
#include "logic/logic_heat.h"
#include "logic_harness.h"

namespace logic_test {
namespace {

// --- heat meter ---

_logic_gui_control HeatMeter(const char* name) {
  _logic_gui_control rec = Block(LOGIC_TYP_COUNT_WAERMELEIST);
  CopyText(rec.Name, sizeof(rec.Name), name);
  rec.Page = 2;
  BindInputs(rec, 5);
  BindOutputs(rec, 2);
  return rec;
}

double CounterTotal(const TempDir& dir, const char* name) {
  CIniFile ini(dir.file(LOGIC_COUNTER_FILE_NAME));
  return ini.GetDouble("Actual", name, -1);
}

const double kPower = 1000 * static_cast<double>(4.19f) * 20 / 3600;  // about 23.28 kW

TEST(BlockHeatMeter, PowerAndEnergyOverAnHour) {
  BlockFileDir files;
  LogicHarness h;
  h.Load({HeatMeter("wmz")});
  h.In(0, 60);
  h.In(1, 40);
  h.In(2, 1000);
  h.In(3, 1);
  h.Seconds(1);
  EXPECT_NEAR(h.Out(0, 0), kPower, 1e-9);
  h.Seconds(3599);
  // Up to one 62-s refresh interval may still be open.
  EXPECT_NEAR(h.Out(0, 1), kPower, kPower * 62 / 3600);
  EXPECT_LE(h.Out(0, 1), kPower);
  EXPECT_EQ(h.Last(OutAddr(1)), static_cast<float>(h.Out(0, 1)));
  // Saved every 3602 s.
  h.Seconds(3);
  EXPECT_NEAR(CounterTotal(files.tmp, "wmz"), h.Out(0, 1), 1e-6);
}

// The energy of an interval is the power that held during it: a new power
// counts from the second it was measured on, never back over the interval
// before it; a reset drops the seconds that were not yet added.
TEST(BlockHeatMeter, EnergyIsTheIntegralOfThePowerThatHeld) {
  struct Case {
    const char* what;
    bool reset;  // reset 30 s after the step to full power
    double kwh;  // expected total once the power drops to 0 again
  };
  // The step is measured at the tick of 45 s, the drop at 145 s; the reset
  // comes at 74 s.
  for (const Case& c : {Case{"44 s at 0 kW, then 100 s at full power", false, kPower * 100 / 3600},
                        Case{"reset after 30 s at full power", true, kPower * 71 / 3600}}) {
    SCOPED_TRACE(c.what);
    BlockFileDir files;
    LogicHarness h;
    h.Load({HeatMeter("wmz")});
    h.In(0, 40);
    h.In(1, 40);  // no difference: 0 kW with valid values
    h.In(2, 1000);
    h.In(3, 1);
    h.Seconds(44);
    EXPECT_EQ(h.Out(0, 0), 0);
    h.In(0, 60);
    if (c.reset) {
      h.Seconds(30);
      h.In(4, 1);
      EXPECT_EQ(h.Out(0, 1), 0);
      h.Seconds(70);
    } else {
      h.Seconds(100);  // spans the 62-s refreshes
    }
    EXPECT_NEAR(h.Out(0, 0), kPower, 1e-9);
    h.In(0, 40);  // back to 0 kW: the full-power interval closes
    h.Seconds(1);
    EXPECT_EQ(h.Out(0, 0), 0);
    EXPECT_NEAR(h.Out(0, 1), c.kwh, 1e-9);
    h.Seconds(200);  // 0 kW adds nothing, also at the refreshes
    EXPECT_NEAR(h.Out(0, 1), c.kwh, 1e-9);
  }
}

TEST(BlockHeatMeter, NothingCountsWithoutEnableOrValues) {
  BlockFileDir files;
  {
    LogicHarness h;
    h.Load({HeatMeter("never")});
    h.In(0, 60);
    h.In(1, 40);  // no flow value ever
    h.In(3, 1);
    h.Seconds(100);
    EXPECT_EQ(h.Out(0, 0), 0);
    EXPECT_EQ(h.Out(0, 1), 0);
  }
  LogicHarness h;
  h.Load({HeatMeter("off")});
  h.In(0, 60);
  h.In(1, 40);
  h.In(2, 1000);
  h.In(3, 1);
  h.Seconds(10);
  h.In(3, 0);
  h.Seconds(1);  // the ten seconds at full power are counted, no more
  const double total = h.Out(0, 1);
  EXPECT_NEAR(total, kPower * 10 / 3600, 1e-9);
  h.Seconds(200);
  EXPECT_EQ(h.Out(0, 0), 0);
  EXPECT_EQ(h.Out(0, 1), total);
}

TEST(BlockHeatMeter, TotalSurvivesReloadAndResetClearsTheFile) {
  BlockFileDir files;
  WriteText(files.tmp.file(LOGIC_COUNTER_FILE_NAME), "[Actual]\nother=4.000000\nwmz=12.500000\n");
  {
    LogicHarness h;
    h.Load({HeatMeter("wmz")});
    EXPECT_EQ(h.Out(0, 1), 12.5);
    h.In(0, 60);
    h.In(1, 40);
    h.In(2, 1000);
    h.In(3, 1);
    h.Seconds(70);
    EXPECT_GT(h.Out(0, 1), 12.5);
  }  // a reload discards the block, which saves its total
  const double saved = CounterTotal(files.tmp, "wmz");
  EXPECT_GT(saved, 12.5);
  EXPECT_EQ(CounterTotal(files.tmp, "other"), 4);

  LogicHarness h;
  h.Load({HeatMeter("wmz")});
  EXPECT_EQ(h.Out(0, 1), saved);
  h.In(4, 1);  // reset
  EXPECT_EQ(h.Out(0, 1), 0);
  EXPECT_EQ(h.Out(0, 0), 0);
  EXPECT_EQ(CounterTotal(files.tmp, "wmz"), 0);
  EXPECT_EQ(h.Last(OutAddr(1)), 0);
}

TEST(BlockHeatMeter, UnnamedBlockIsFiledByPageAndId) {
  BlockFileDir files;
  {
    LogicHarness h;
    h.Load({HeatMeter(""), HeatMeter("")});
  }
  EXPECT_EQ(CounterTotal(files.tmp, "page_2_id_0"), 0);
  EXPECT_EQ(CounterTotal(files.tmp, "page_2_id_1"), 0);
}

// --- summer/winter switch-over ---

constexpr int kHourTicks = 60 * 61;  // 60 samples, one every 61 s

_logic_gui_control SoWint(const char* days, int wait, const char* name = "sw") {
  _logic_gui_control rec = Block(LOGIC_TYP_SO_WINT_UMSCH);
  CopyText(rec.Name, sizeof(rec.Name), name);
  rec.EibUnitIn[0] = Unit("Aussen", InAddr(0), EIS_FLOAT4);
  rec.EibUnitIn[1] = Named(days);
  rec.EibUnitIn[2] = Named("#15");
  BindOutputs(rec, 5);
  rec.Param[0] = wait;
  return rec;
}

void RunSeconds(LogicHarness& h, int seconds) {
  for (int s = 0; s < seconds; ++s) h.mgr.tick_1s();
}

std::string SoWintFile(const TempDir& dir) { return dir.file(LOGIC_SO_WINT_FILE_NAME); }

TEST(BlockSoWint, WaitsForTheFullRingWhenAsked) {
  for (int wait : {0, 1}) {
    SCOPED_TRACE(wait);
    BlockFileDir files;
    LogicHarness h;
    h.Load({SoWint("#2", wait)});
    h.In(0, 20);
    RunSeconds(h, 61);
    EXPECT_EQ(h.Out(0, 1), 20);  // average of the running hour
    RunSeconds(h, kHourTicks - 61);
    EXPECT_EQ(h.Out(0, 3), 1);
    EXPECT_EQ(h.Out(0, 2), 20);
    EXPECT_EQ(h.Out(0, 0), wait ? 0 : 1);
    RunSeconds(h, 46 * kHourTicks);
    EXPECT_EQ(h.Out(0, 3), 47);
    EXPECT_EQ(h.Out(0, 0), wait ? 0 : 1);
    RunSeconds(h, kHourTicks);
    EXPECT_EQ(h.Out(0, 4), 1);  // 48 values: the ring wrapped
    EXPECT_EQ(h.Out(0, 3), 0);
    EXPECT_EQ(h.Out(0, 0), 1);

    CIniFile ini(SoWintFile(files.tmp));
    EXPECT_EQ(ini.GetDouble("sw", "A_Array_Ok", -1), 1);
    EXPECT_EQ(ini.GetDouble("sw", "A_Durchschnitt_Gesamt_Anzahl", -1), 0);
    EXPECT_EQ(ini.GetDouble("sw", "Value_47", -1), 20);
    EXPECT_EQ(ini.GetString("sw", "Value_48", "none"), "none");
  }
}

TEST(BlockSoWint, NoSampleBeforeTheOutsideTemperatureHasCome) {
  BlockFileDir files;
  LogicHarness h;
  h.Load({SoWint("#1", 0)});
  RunSeconds(h, 10 * 61);  // the sensor has sent nothing yet
  h.In(0, 20);
  RunSeconds(h, 61);
  EXPECT_EQ(h.Out(0, 1), 20) << "average of the running hour";
}

TEST(BlockSoWint, DaysInputIsLimited) {
  for (auto [days, taken] : {std::pair<const char*, double>{"#9", 7}, {"#0", 1}, {"#-3", 1}}) {
    SCOPED_TRACE(days);
    BlockFileDir files;
    LogicHarness h;
    h.Load({SoWint(days, 0)});
    RunSeconds(h, 61);
    EXPECT_EQ(h.Rec(0).InputValue[1], taken);
  }
}

TEST(BlockSoWint, RestartLoadsStoredHours) {
  BlockFileDir files;
  std::string text = "[sw]\nA_Durchschnitt_Gesamt_Anzahl=30.000000\nA_Array_Ok=0.000000\n";
  double sum = 0;
  for (int i = 0; i < 30; ++i) {
    text += "Value_" + std::to_string(i) + "=" + std::to_string(i) + ".000000\n";
    sum += i;
  }
  WriteText(SoWintFile(files.tmp), text);
  LogicHarness h;
  h.Load({SoWint("#2", 0)});
  h.In(0, 10);
  EXPECT_EQ(h.Out(0, 3), 30);
  RunSeconds(h, 61);
  EXPECT_DOUBLE_EQ(h.Out(0, 2), sum / 30);
}

// After a restart the stored average is known at once: the switch-over does
// not fall back to winter until the first sample of the new run.
TEST(BlockSoWint, StoredAverageDecidesRightAfterARestart) {
  struct Case {
    const char* days;
    const char* stored;
    double average;
  };
  for (const Case& c : {Case{"#2", "A_Array_Ok=1\n", 20}, Case{"days_wire", "A_Array_Ok=1\n", 20},
                        Case{"#2", "A_Durchschnitt_Gesamt_Anzahl=3\n", 20}}) {
    SCOPED_TRACE(std::string(c.days) + " " + c.stored);
    BlockFileDir files;
    std::string text = std::string("[sw]\n") + c.stored;
    for (int i = 0; i < CLogic_GUI_Control_SO_WINT_UMSCH::HOURS; ++i)
      text += "Value_" + std::to_string(i) + "=20\n";
    WriteText(SoWintFile(files.tmp), text);
    LogicHarness h;
    h.Load({SoWint(c.days, 0)});
    RunSeconds(h, 1);
    EXPECT_EQ(h.Out(0, 2), c.average);
    EXPECT_EQ(h.Out(0, 0), 1) << "summer: the stored average 20 is above the threshold 15";
  }
}

// A broken position in the file never indexes outside the ring.
TEST(BlockSoWint, StoredPositionOutsideTheRingStartsOver) {
  for (const char* position : {"168", "-5", "1e300", "nan"}) {
    SCOPED_TRACE(position);
    BlockFileDir files;
    WriteText(SoWintFile(files.tmp),
              std::string("[sw]\nA_Durchschnitt_Gesamt_Anzahl=") + position + "\n");
    LogicHarness h;
    h.Load({SoWint("#7", 0)});
    EXPECT_EQ(h.Out(0, 3), 0);
    h.In(0, 4);
    RunSeconds(h, kHourTicks);
    EXPECT_EQ(h.Out(0, 3), 1);
    EXPECT_EQ(h.Out(0, 2), 4);
  }
}

// A days input that is not a constant is unknown at load; the stored hours
// are kept anyway and survive the next save.
TEST(BlockSoWint, WiredDaysInputKeepsStoredHours) {
  BlockFileDir files;
  WriteText(SoWintFile(files.tmp), "[sw]\nA_Durchschnitt_Gesamt_Anzahl=3\nValue_0=51\n");
  {
    LogicHarness h;
    h.Load({SoWint("days_wire", 0)});
    h.In(0, 8);
    RunSeconds(h, 61);
    EXPECT_EQ(h.Out(0, 2), 17);  // (51 + 0 + 0) / 3
  }                              // the destructor saves
  CIniFile ini(SoWintFile(files.tmp));
  EXPECT_EQ(ini.GetDouble("sw", "A_Durchschnitt_Gesamt_Anzahl", -1), 3);
  EXPECT_EQ(ini.GetDouble("sw", "Value_0", -1), 51);
}

}  // namespace
}  // namespace logic_test
