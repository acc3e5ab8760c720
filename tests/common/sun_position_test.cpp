#include "sun_position.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reference values from an independent high-precision solar calculator
// (elevation without refraction, so the module's value is compared with the
// refraction added below).
struct SunCase {
  const char* place;
  double longitude, latitude, zone;
  int T;
  double clock;  // decimal hours
  double sunrise, sunset, azimuth, elevation;
};

const SunCase kCases[] = {
    {"Berlin midsummer", 13.405, 52.52, 1, 173, 12.0, 3.7211, 20.5554, 176.09, 60.87},
    {"Munich equinox", 11.575, 48.137, 1, 80, 9.5, 6.2607, 18.4404, 128.80, 29.42},
    {"New York new year", -74.006, 40.7128, -5, 1, 15.0, 7.3344, 16.6493, 222.19, 13.74},
    {"Sydney new year", 151.2093, -33.8688, 10, 1, 10.0, 4.7881, 19.1538, 75.10, 61.98},
};

TEST(SunPosition, MatchesReferenceTimesAndPosition) {
  for (const SunCase& c : kCases) {
    SCOPED_TRACE(c.place);
    const double el = calc_sunrise_sunset(c.longitude, c.latitude, c.zone, c.T, c.clock);
    const _sun_state& s = sun_state();
    EXPECT_NEAR(s.sunrise, c.sunrise, 4.0 / 60.0);
    EXPECT_NEAR(s.sunset, c.sunset, 4.0 / 60.0);
    EXPECT_NEAR(s.azimuth, c.azimuth, 1.5);
    const double refraction = sun_refraction(c.elevation * RAD) / RAD;
    EXPECT_NEAR(el, c.elevation + refraction, 1.0);
    EXPECT_DOUBLE_EQ(el, s.elevation);
    EXPECT_NEAR(s.latitude, c.latitude * RAD, 1e-12);
  }
}

TEST(SunPosition, AzimuthAroundTrueNoon) {
  const double phi = 50.0 * RAD;  // above every declination
  double az = 0.0;
  double el = 0.0;
  sun_position(phi, 172, 0.0, &az, &el);
  EXPECT_NEAR(az / RAD, 180.0, 1e-9);
  EXPECT_NEAR(el / RAD, 90.0 - 50.0 + sun_declination(172) / RAD, 1e-9);
  for (double H : {-6.0, -3.0, -0.5}) {
    sun_position(phi, 172, H, &az, &el);
    EXPECT_GT(az / RAD, 0.0) << H;
    EXPECT_LT(az / RAD, 180.0) << H;
  }
  sun_position(phi, 172, 3.0, &az, &el);
  EXPECT_GT(az / RAD, 180.0);
  EXPECT_LT(az / RAD, 360.0);
}

TEST(SunPosition, RefractionBranches) {
  // At and above 15 degrees: the tangent formula.
  EXPECT_DOUBLE_EQ(sun_refraction(15.0 * RAD),
                   RAD * 0.00452 * 1013.25 / std::tan(15.0 * RAD) / 288.0);
  // The low-altitude fit meets it at 15 degrees (no jump) and gives the
  // familiar ~34 arc minutes at the horizon.
  EXPECT_NEAR(sun_refraction(14.999 * RAD) / RAD, sun_refraction(15.0 * RAD) / RAD, 0.002);
  EXPECT_NEAR(sun_refraction(0.0) / RAD * 60.0, 33.6, 0.5);
  EXPECT_NEAR(sun_refraction(10.0 * RAD) / RAD * 60.0, 5.2, 0.2);
  // At exactly -1 degree and below none applies.
  EXPECT_EQ(sun_refraction(-RAD), 0.0);
  EXPECT_EQ(sun_refraction(-10.0 * RAD), 0.0);
  EXPECT_GT(sun_refraction(-0.99 * RAD), 0.0);
}

TEST(SunPosition, PolarNightHasNoRiseOrSet) {
  const double el = calc_sunrise_sunset(18.96, 69.65, 1, 356, 12.0);
  EXPECT_TRUE(std::isnan(sun_state().sunrise));
  EXPECT_TRUE(std::isnan(sun_state().sunset));
  EXPECT_LT(el, -0.8333);
  EXPECT_FALSE(std::isnan(sun_state().azimuth));
}

}  // namespace
