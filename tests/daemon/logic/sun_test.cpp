#include <gtest/gtest.h>

#include <cmath>

#include "clock.h"
#include "logic/logic_sun.h"
#include "logic_harness.h"

using namespace logic_test;

namespace {

constexpr double kDay = 11.0;
constexpr double kNight = 22.0;

// A SUN block for Berlin (CET) with its outputs on data points; the block
// reads the local time of its own manual clock.
class BlockSun : public ::testing::Test {
 protected:
  BlockSun() { SetClock(&clock); }
  ~BlockSun() override { SetClock(nullptr); }

  void Load(double rise_offset = 0, double set_offset = 0, double longitude = 13.405,
            double latitude = 52.52) {
    _logic_gui_control rec = Block(LOGIC_TYP_SUN);
    rec.Param[0] = longitude;
    rec.Param[1] = latitude;
    rec.Param[2] = rise_offset;
    rec.Param[3] = set_offset;
    rec.Param[4] = 1;
    rec.Param[5] = kDay;
    rec.Param[6] = kNight;
    BindInputs(rec, 1, EIS_SWITCH);
    BindOutputs(rec, 5);
    h.Load({rec});
  }
  double Out(int j) const { return h.Out(0, j); }
  static int Hour(double code) { return static_cast<int>(code) / 65536; }
  static int Minute(double code) { return (static_cast<int>(code) / 256) % 256; }

  LogicHarness h;
  CManualClock clock;
};

TEST_F(BlockSun, DayAndNightWithPositionAndTimes) {
  clock.set_local(2024, 6, 21, 12, 0);
  Load();
  EXPECT_EQ(Out(0), kDay);
  EXPECT_NEAR(Out(1), 176.1, 1.5);
  EXPECT_NEAR(Out(2), 60.9, 1.0);
  EXPECT_EQ(Hour(Out(3)), 3);
  EXPECT_NEAR(Minute(Out(3)), 43, 3);
  EXPECT_EQ(Hour(Out(4)), 20);
  EXPECT_NEAR(Minute(Out(4)), 33, 3);
  EXPECT_EQ(std::fmod(Out(3), 256.0), 0.0);  // seconds byte 0
  EXPECT_EQ(h.Last(OutAddr(0)), kDay);

  clock.set_local(2024, 6, 21, 23, 0);
  h.In(0, 0, EIS_SWITCH);  // any input telegram recomputes
  EXPECT_EQ(Out(0), kNight);
  EXPECT_LT(Out(2), 0.0);
}

TEST_F(BlockSun, BlockInputForcesNightAndDayChangeResendsAll) {
  clock.set_local(2024, 6, 21, 9, 0);
  Load();
  ASSERT_EQ(Out(0), kDay);
  const size_t rise_sent = h.SentTo(OutAddr(3)).size();
  h.In(0, 1, EIS_SWITCH);
  EXPECT_EQ(Out(0), kNight);
  EXPECT_GT(Out(2), 20.0);  // still computed
  EXPECT_GT(Out(3), 0.0);
  // The day flag changed: every output went out again, unchanged ones too.
  EXPECT_EQ(h.SentTo(OutAddr(3)).size(), rise_sent + 1);
  h.In(0, 1, EIS_SWITCH);
  EXPECT_EQ(h.SentTo(OutAddr(3)).size(), rise_sent + 1);
  h.In(0, 0, EIS_SWITCH);
  EXPECT_EQ(Out(0), kDay);
  EXPECT_EQ(h.SentTo(OutAddr(3)).size(), rise_sent + 2);
}

TEST_F(BlockSun, SunsetPushedBeforeSunriseInvertsTheInterval) {
  // Sunset 20:33 minus 22 hours lies before sunrise in seconds of the day,
  // so it is day outside [set, rise] and night inside it.
  struct Case {
    int hour, minute;
    double expected;
  };
  const Case cases[] = {{0, 10, kDay}, {2, 0, kNight}, {3, 30, kNight}, {12, 0, kDay}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
    clock.set_local(2024, 6, 21, c.hour, c.minute);
    Load(0, -22 * 60);
    EXPECT_EQ(Out(0), c.expected);
  }
}

TEST_F(BlockSun, RecomputesEverySecondAfterWarmUp) {
  clock.set_local(2024, 3, 20, 9, 0);
  Load();
  const double azimuth = Out(1);
  clock.set_local(2024, 3, 20, 10, 0);
  h.Seconds(61);
  EXPECT_EQ(Out(1), azimuth);
  h.Seconds(1);
  EXPECT_GT(Out(1), azimuth + 10.0);
  const double later = Out(1);
  clock.set_local(2024, 3, 20, 11, 0);
  h.Seconds(1);
  EXPECT_GT(Out(1), later + 10.0);
}

TEST_F(BlockSun, PolarDayAndNight) {
  clock.set_local(2024, 12, 21, 12, 0);
  Load(0, 0, 18.96, 69.65);  // Tromso: the sun stays below the horizon
  EXPECT_EQ(Out(0), kNight);
  EXPECT_EQ(Out(3), 0.0);
  EXPECT_EQ(Out(4), 0.0);
  clock.set_local(2024, 6, 21, 0, 30);
  Load(0, 0, 18.96, 69.65);  // midnight sun
  EXPECT_EQ(Out(0), kDay);
  EXPECT_GT(Out(2), 0.0);
}

TEST(BlockSunTime, TimeCodesAndSecondsOfTheDay) {
  struct Case {
    double hours;
    int64_t second;
    double code;
  };
  const Case cases[] = {
      {6.5, 23400, 6 * 65536 + 30 * 256},
      {20.75, 74700, 20 * 65536 + 45 * 256},
      {-0.5, -1800, 0},  // before midnight: a negative minute codes as 0
      {24.25, 87300, 24 * 65536 + 15 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hours);
    const auto t = CLogic_GUI_Control_SUN::time_of_day(c.hours);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.code, c.code);
  }
}

}  // namespace
