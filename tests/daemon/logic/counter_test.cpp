// Counter blocks (COUNTER, COUNTER_STWM) and the counter file, driven
// through telegrams and the manager's ticks on a manual clock with the
// counter file in a temporary directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini_file.h"
#include "logic/logic_counter.h"
#include "logic_harness.h"
#include "test_support/time_zone.h"

namespace logic_test {
namespace {

// The harness with its own manual clock as the current clock and the
// counter file in a fresh temporary directory.
class CounterLogic {
 public:
  CounterLogic() {
    char tmpl[] = "/tmp/quarzel-counter-XXXXXX";
    dir = mkdtemp(tmpl) ? std::string(tmpl) + "/" : std::string();
    SetLogicFileDir(dir);
    SetClock(&clock);
  }
  ~CounterLogic() {
    h.mgr.load_records({});  // final saves happen while the directory is set
    SetLogicFileDir("");
    std::remove(file().c_str());
    std::remove(dir.c_str());
  }
  void Run(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) {
      clock.advance_ms(10);
      h.Step();
    }
  }
  void Seconds(int n) { Run(n * 1000LL); }
  std::string file() const { return dir + LOGIC_COUNTER_FILE_NAME; }
  double FileValue(const char* section, const char* key) {
    CIniFile ini(file());
    return ini.GetDouble(section, key, -1.0);
  }

  std::string dir;
  CManualClock clock{1700000000000LL};
  LogicHarness h;  // destroyed first: it restores the system clock
};

_logic_gui_control Counter(int kind, const char* name = "Zaehler") {
  _logic_gui_control rec = Block(LOGIC_TYP_COUNTER, kind);
  std::snprintf(rec.Name, sizeof(rec.Name), "%s", name);
  BindInputs(rec, 2);
  BindOutputs(rec, 2);
  return rec;
}

// --- value kinds driven by bus telegrams -------------------------------------

struct KindCase {
  const char* name;
  int kind;
  double param0;
  std::vector<double> values;  // WRITEs to input 0
  std::vector<double> out0;    // output 0 after each
  double out1;                 // output 1 at the end
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class BlockCounterKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(BlockCounterKinds, BusValues) {
  const KindCase& c = GetParam();
  _logic_gui_control rec = Counter(c.kind);
  rec.Param[0] = c.param0;
  CounterLogic t;
  t.h.Load({rec});
  for (size_t k = 0; k < c.values.size(); ++k) {
    t.h.In(0, c.values[k]);
    EXPECT_DOUBLE_EQ(t.h.Out(0, 0), c.out0[k]) << "after value " << k;
  }
  EXPECT_DOUBLE_EQ(t.h.Out(0, 1), c.out1);
}

INSTANTIATE_TEST_SUITE_P(
    Bus, BlockCounterKinds,
    ::testing::Values(
        // Rising edges only: a value staying at 1 counts once.
        KindCase{"Pulses", 0, 0, {1, 1, 0, 1, 0, 2}, {1, 1, 1, 2, 2, 3}, 3},
        // Every WRITE adds, also a repeated one.
        KindCase{"Sum", 4, 0, {5, 5, 2.5}, {5, 5, 2.5}, 12.5},
        KindCase{"AverageOfGroups", 6, 4, {1, 2, 3, 6, 4}, {1, 1.5, 2, 3, 4}, 3},
        KindCase{"Maximum", 7, 0, {3, 1, 7, 2}, {3, 3, 7, 7}, 7},
        // Extremes start from 0: a minimum of positive values stays 0.
        KindCase{"MinimumFromZero", 8, 0, {3, -1, 2}, {0, -1, -1}, -1}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

TEST(BlockCounter, InvalidInputCountsNothingAndResetTakesExtremeFromInput) {
  CounterLogic t;
  t.h.Load({Counter(0), Counter(7, "Max")});
  t.h.In(1, 0);  // calc runs; input 0 has no value yet
  EXPECT_EQ(t.h.Out(0, 0), 0);

  t.h.In(0, 5);
  EXPECT_EQ(t.h.Out(1, 1), 5);
  t.h.In(0, 3);
  t.h.In(1, 1);  // reset: both blocks; the maximum restarts at the input
  EXPECT_EQ(t.h.Out(0, 0), 0);
  EXPECT_EQ(t.h.Out(0, 1), 0);
  EXPECT_EQ(t.h.Out(1, 0), 3);
  EXPECT_EQ(t.h.Out(1, 1), 3);
  EXPECT_EQ(t.FileValue("Actual", "Max"), 3);
  EXPECT_EQ(t.h.Last(OutAddr(1)), 3);
}

// --- kinds with periods ------------------------------------------------------

TEST(BlockCounter, PulsesPerHourWithDefaultPeriod) {
  CounterLogic t;
  t.h.Load({Counter(1)});
  for (int k = 0; k < 4; ++k) {
    t.h.In(0, 1);
    t.h.In(0, 0);
    t.Seconds(600);
  }
  EXPECT_EQ(t.h.Out(0, 0), 4);
  EXPECT_EQ(t.h.Rec(0).Param[0], 3600);
  t.Seconds(1200);
  EXPECT_EQ(t.h.Out(0, 0), 0);
  EXPECT_EQ(t.h.Out(0, 1), 4);
}

TEST(BlockCounter, OnTimeFlushesEvery61SecondsAndSavesAtTheEnd) {
  _logic_gui_control rec = Counter(2);
  rec.EibUnitOut[1] = Unit("text", OutAddr(1), 15);
  CounterLogic t;
  t.h.Load({rec});
  t.h.In(0, 1);
  t.Seconds(200);
  EXPECT_EQ(t.h.Out(0, 0), 200);
  EXPECT_EQ(t.h.Out(0, 1), 183);  // flushed at 61, 122 and 183 s
  t.Seconds(3461);
  t.h.In(0, 0);
  EXPECT_EQ(t.h.Out(0, 0), 0);
  EXPECT_EQ(t.h.Out(0, 1), 3661);
  EXPECT_EQ(t.FileValue("Actual", "Zaehler"), 3661);
  // The total goes out as a duration text.
  const auto sent = t.h.SentTo(OutAddr(1));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.back().data), 10), "1h 01m 01s");
}

TEST(BlockCounter, EnergyOfHeldPowerInStepsAndRemainder) {
  CounterLogic t;
  t.h.Load({Counter(10)});
  t.h.In(0, 2);  // kW
  t.Seconds(600);
  EXPECT_GT(t.h.Out(0, 1), 0.2);  // energy steps every 121 s
  EXPECT_LT(t.h.Out(0, 1), 1.0 / 3);
  t.Seconds(1200);
  t.h.In(0, 5);
  EXPECT_NEAR(t.h.Out(0, 1), 1.0, 1e-9);
}

// Durations are measured on the monotonic clock: the wall clock set back or
// forward in the middle of a run (by the user or a time sync) changes no
// counted time and no energy, in the block nor in what it sends.
TEST(BlockCounter, ClockSetByTheUserChangesNoCountedDurationOrEnergy) {
  struct Case {
    const char* name;
    int kind;
    double on;     // input 0 during the 70 s
    double total;  // output 1 after them
  };
  const Case kinds[] = {
      {"on time", 2, 1, 70},
      {"pulse length", 3, 1, 70},
      {"energy of 1 kW", 10, 1, 70.0 / 3600},
  };
  const struct {
    const char* name;
    int64_t ms;
  } steps[] = {{"none", 0}, {"back 1 h", -3600 * 1000LL}, {"forward 1 year", 365 * 86400 * 1000LL}};
  for (const Case& c : kinds) {
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(c.name) + ", clock " + step.name);
      CounterLogic t;
      t.h.Load({Counter(c.kind)});
      t.h.In(0, c.on);
      t.Seconds(30);
      t.clock.set_ms(t.clock.now_ms() + step.ms);
      t.Seconds(40);
      t.h.In(0, 0);
      t.Seconds(1);
      EXPECT_NEAR(t.h.Out(0, 1), c.total, c.total / 70);
      EXPECT_NEAR(t.h.Last(OutAddr(1)), c.total, c.total / 70);
    }
  }
}

TEST(BlockCounter, AveragePerTimeCarriesAverageIntoNextPeriod) {
  _logic_gui_control rec = Counter(5);
  rec.Param[0] = 10;  // seconds
  CounterLogic t;
  t.h.Load({rec});
  t.Seconds(10);  // first period: no values
  EXPECT_EQ(t.h.Out(0, 1), 0);
  t.h.In(0, 2);
  t.h.In(0, 4);
  EXPECT_NEAR(t.h.Out(0, 0), 2.0, 1e-12);  // the period began with its 0
  t.Seconds(10);
  EXPECT_NEAR(t.h.Out(0, 1), 2.0, 1e-12);
  EXPECT_EQ(t.h.Out(0, 0), 0);
  t.h.In(0, 5);  // next period: the previous average counts as one value
  EXPECT_NEAR(t.h.Out(0, 0), 3.5, 1e-12);
}

// Hourly periods: the hour repeated when summer time ends is one of them.
TEST(BlockCounter, AveragePerHoursCountsTheRepeatedAutumnHour) {
  test_support::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  _logic_gui_control rec = Counter(5);
  rec.Param[0] = 2;
  rec.Param[1] = 1;  // hours
  CounterLogic t;
  t.clock.set_local(2026, 10, 25, 1, 59, 50);  // summer time
  t.h.Load({rec});
  t.h.In(0, 4);
  t.Seconds(10);  // 02:00 summer time: one hour
  EXPECT_EQ(t.h.Out(0, 1), 0);
  t.Seconds(3600);  // 02:00 winter time: two hours
  EXPECT_NEAR(t.h.Out(0, 1), 4.0, 1e-12);
}

TEST(BlockCounter, DifferencePerTime) {
  _logic_gui_control rec = Counter(9);
  rec.Param[0] = 10;
  CounterLogic t;
  t.h.Load({rec});
  t.h.In(0, 100);
  t.h.In(1, 1);  // reset takes the reference
  t.h.In(1, 0);
  t.Seconds(5);
  t.h.In(0, 107);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 0), 7);
  t.Seconds(4);
  EXPECT_EQ(t.h.Out(0, 1), 7);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 0), 0);
}

// --- the counter file ---------------------------------------------------------

TEST(BlockCounter, ValuesSurviveReloadAndOtherEntriesStay) {
  _logic_gui_control avg = Counter(6, "Avg");
  avg.Param[0] = 10;
  _logic_gui_control a = Counter(0, "");
  a.Page = 0;
  _logic_gui_control b = Counter(0, "");
  CounterLogic t;
  {
    CIniFile seed(t.file());
    seed.PutString("Fremd", "key", "kept");
  }
  std::vector<_logic_gui_control> sheet = {avg,
                                           Block(LOGIC_TYP_AND),
                                           Block(LOGIC_TYP_AND),
                                           a,
                                           Block(LOGIC_TYP_AND),
                                           Block(LOGIC_TYP_AND),
                                           Block(LOGIC_TYP_AND),
                                           b};
  t.h.Load(sheet);
  EXPECT_STREQ(t.h.Rec(3).Name, "page_0_id_3");
  EXPECT_STREQ(t.h.Rec(7).Name, "page_0_id_7");
  t.h.In(0, 1);  // every block bound to the same data points counts
  t.h.In(0, 0);
  t.h.In(0, 4);

  t.h.Load(sheet);  // the destructors save, configure loads
  EXPECT_EQ(t.h.Out(3, 1), 2);
  EXPECT_EQ(t.h.Out(7, 1), 2);
  CIniFile ini(t.file());
  EXPECT_EQ(ini.GetString("Fremd", "key", ""), "kept");
  EXPECT_EQ(ini.GetString("Param_1", "Avg", ""), "3.000000");
  EXPECT_EQ(ini.GetString("Param_2", "Avg", ""), "5.000000");
  // The group in progress continues after the reload.
  t.h.In(0, 3);
  EXPECT_DOUBLE_EQ(t.h.Out(0, 0), 2.0);
}

// A pulse counter whose input stays at 1 after its one pulse: the daemon
// replays that 1 after every reload, which is no new pulse; the level is
// taken, so the next pulse counts.
TEST(BlockCounter, ReplayedInputAfterReloadIsNoPulse) {
  const _logic_gui_control rec = Counter(0, "Impulse");
  CounterLogic t;
  t.h.Load({rec});
  t.h.In(0, 1);
  ASSERT_EQ(t.h.Out(0, 1), 1);
  for (int reload = 0; reload < 2; ++reload) {
    t.h.Load({rec});
    t.h.Replay(InAddr(0), EIS_FLOAT4, 1);
    t.h.Replay(InAddr(1), EIS_FLOAT4, 0);
    EXPECT_EQ(t.h.Out(0, 1), 1) << "reload " << reload;
  }
  t.h.In(0, 0);
  t.h.In(0, 1);
  EXPECT_EQ(t.h.Out(0, 1), 2);
}

// Two counters of one name keep their own totals across a reload; the
// first keeps the name's entry (an older file loads into it).
TEST(BlockCounter, TwoCountersOfOneNameKeepTheirOwnTotals) {
  CounterLogic t;
  _logic_gui_control a = Counter(0, "Pumpe");
  _logic_gui_control b = Counter(0, "Pumpe");
  b.EibUnitIn[0] = Unit("in", InAddr(2), EIS_FLOAT4);
  b.EibUnitOut[1] = Unit("out", OutAddr(2), EIS_FLOAT4);
  t.h.Load({a, b});
  for (int i = 0; i < 5; ++i) {
    t.h.In(0, 1);
    t.h.In(0, 0);
  }
  for (int i = 0; i < 2; ++i) {
    t.h.In(2, 1);
    t.h.In(2, 0);
  }
  t.Seconds(1);
  ASSERT_EQ(t.h.Out(0, 1), 5);
  ASSERT_EQ(t.h.Out(1, 1), 2);
  t.h.Load({a, b});
  EXPECT_EQ(t.h.Out(0, 1), 5);
  EXPECT_EQ(t.h.Out(1, 1), 2);
  EXPECT_EQ(t.FileValue("Actual", "Pumpe"), 5);
}

TEST(BlockCounter, PeriodicSaveEvery3601Seconds) {
  CounterLogic t;
  t.h.Load({Counter(0)});
  t.h.In(0, 1);
  t.Seconds(3600);
  EXPECT_EQ(t.FileValue("Actual", "Zaehler"), -1);  // not yet saved
  t.Seconds(1);
  EXPECT_EQ(t.FileValue("Actual", "Zaehler"), 1);
}

TEST(BlockCounter, FailedSaveKeepsResetValuesInMemory) {
  CounterLogic t;
  {
    CIniFile seed(t.file());
    seed.PutDouble("Actual", "Max", 100);
  }
  t.h.Load({Counter(7, "Max")});
  EXPECT_EQ(t.h.Out(0, 1), 100);
  SetLogicFileDir(t.dir + "missing/");
  t.h.In(0, 5);
  t.h.In(1, 1);  // reset takes the input; the save fails, nothing is read back
  EXPECT_EQ(t.h.Out(0, 0), 5);
  EXPECT_EQ(t.h.Out(0, 1), 5);
  EXPECT_EQ(t.h.Last(OutAddr(1)), 5);
  SetLogicFileDir(t.dir);
  EXPECT_EQ(t.FileValue("Actual", "Max"), 100);
}

// --- COUNTER_STWM --------------------------------------------------------------

_logic_gui_control Meter() {
  _logic_gui_control rec = Block(LOGIC_TYP_COUNTER_STWM);
  std::snprintf(rec.Name, sizeof(rec.Name), "%s", "Strom");
  BindInputs(rec, 2);
  BindOutputs(rec, 10);
  return rec;
}

TEST(BlockCounterStwm, AllPeriodsRollOverAtNewYearMonday) {
  CounterLogic t;
  t.clock.set_local(2023, 12, 31, 23, 59, 50);  // a Sunday
  t.h.Load({Meter()});
  t.h.In(0, 100);
  t.Seconds(1);  // start readings 100
  t.h.In(0, 150);
  t.Seconds(8);  // 23:59:59
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.h.Out(0, i), 50) << i;
  for (int i = 5; i < 10; ++i) EXPECT_EQ(t.h.Out(0, i), 0) << i;
  t.Seconds(1);  // 00:00:00 Monday, 1 January 2024
  for (int i = 5; i < 10; ++i) EXPECT_EQ(t.h.Out(0, i), 50) << i;
  t.Seconds(1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.h.Out(0, i), 0) << i;
  EXPECT_EQ(t.h.Last(OutAddr(9)), 50);

  // An hour later only the hour rolls.
  t.h.In(0, 160);
  t.Seconds(3600);
  EXPECT_EQ(t.h.Out(0, 5), 10);
  EXPECT_EQ(t.h.Out(0, 6), 50);
  EXPECT_EQ(t.h.Out(0, 1), 10);
}

TEST(BlockCounterStwm, ReplacedMeterShowsZeroAndNegativeOnRefresh) {
  CounterLogic t;
  t.clock.set_local(2024, 3, 5, 10, 10, 0);
  t.h.Load({Meter()});
  t.h.In(0, 500);
  t.Seconds(2);
  t.h.In(0, 20);
  t.Seconds(2);
  EXPECT_EQ(t.h.Out(0, 0), 0);
  t.Seconds(57);  // the 61st tick refreshes without the clamp
  EXPECT_EQ(t.h.Out(0, 1), -480);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 1), 0);

  t.h.In(1, 1);  // reset: new start readings, saved
  EXPECT_EQ(t.FileValue("Strom", "Tag_Start"), 20);
  t.h.In(0, 25);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 3), 5);
}

TEST(BlockCounterStwm, StartReadingsSurviveReload) {
  CounterLogic t;
  t.clock.set_local(2024, 3, 5, 10, 10, 0);
  t.h.Load({Meter()});
  t.h.In(0, 1000);
  t.Seconds(1);
  t.h.In(0, 1040);
  t.Seconds(1);
  t.h.Load({Meter()});  // saved by the destructor
  EXPECT_EQ(t.FileValue("Strom", "Monat_Start"), 1000);
  EXPECT_EQ(t.FileValue("Strom", "Monat_Aktuell"), 40);
  t.h.In(0, 1050);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 4), 50);
}

// The daemon stopped before midnight and started after it: the day and the
// hour that ended while it was down are closed at the first reading (with
// what the meter counted up to it, as a running block closes them).
TEST(BlockCounterStwm, ARestartInALaterDayClosesTheDayThatEnded) {
  CounterLogic t;
  t.clock.set_local(2024, 3, 5, 23, 50, 0);
  t.h.Load({Meter()});
  t.h.In(0, 1000);
  t.Seconds(1);
  t.h.In(0, 1040);
  t.Seconds(1);
  t.h.Load({});  // the stop saves
  t.clock.set_local(2024, 3, 6, 0, 10, 0);
  t.h.Load({Meter()});
  t.Seconds(3);  // no reading yet: nothing closes
  for (int i = 5; i < 10; ++i) EXPECT_EQ(t.h.Out(0, i), 0) << i;
  t.h.In(0, 1050);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 5), 50) << "the hour before";
  EXPECT_EQ(t.h.Out(0, 6), 50) << "the day before";
  EXPECT_EQ(t.h.Out(0, 7), 0) << "the week goes on";
  t.h.In(0, 1055);
  t.Seconds(1);
  EXPECT_EQ(t.h.Out(0, 1), 5) << "today";
  EXPECT_EQ(t.h.Out(0, 2), 55) << "this week";
}

// The hour repeated when summer time ends is an hour of its own.
TEST(BlockCounterStwm, TheRepeatedAutumnHourIsAnHourOfItsOwn) {
  test_support::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  CounterLogic t;
  t.clock.set_local(2026, 10, 25, 1, 59, 50);
  t.clock.advance_ms(3600 * 1000);  // 02:59:50 summer time (02:59:50 itself is ambiguous)
  t.h.Load({Meter()});
  t.h.In(0, 100);
  t.Seconds(1);
  t.h.In(0, 130);
  t.Seconds(9);  // 02:59:59 summer time
  t.Seconds(1);  // 02:00:00 winter time
  EXPECT_EQ(t.h.Out(0, 5), 30);
  EXPECT_EQ(t.h.Out(0, 6), 0);
}

}  // namespace
}  // namespace logic_test
