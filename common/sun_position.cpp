/*
 * Derives the sun's place from the day number with fitted sine curves and spherical trigonometry.
 * calc_sunrise_sunset sets the module latitude first, because the half day length reads it from
 * there; rise and set called before that use latitude 0, the equator. It then shifts solar time to
 * zone time and adds refraction to the elevation.
 */
#include "sun_position.h"

#include <cmath>

namespace {

_sun_state g_sun = {};

}  // namespace

const _sun_state& sun_state() { return g_sun; }

double sun_declination(double T) {
  return 0.409526325277017 * std::sin(0.0169060504029192 * (T - 80.0856919827619));
}

double sun_equation_of_time(double T) {
  return -0.170869921174742 * std::sin(0.0336997028793971 * T + 0.465419984181394) -
         0.129890681040717 * std::sin(0.0178674832556871 * T - 0.167936777524864);
}

double sun_refraction(double h) {
  const double p = SUN_AIR_PRESSURE;
  const double t = SUN_AIR_TEMPERATURE;
  if (h >= 15.0 * RAD) return RAD * 0.00452 * p / std::tan(h) / (t + 273.0);
  if (h > -RAD) {
    // The low-altitude approximation is a fit over the elevation in degrees.
    const double d = h / RAD;
    return RAD * p * (0.1594 + 0.0196 * d + 0.00002 * d * d) /
           ((t + 273.0) * (1.0 + 0.505 * d + 0.0845 * d * d));
  }
  return 0.0;
}

double sun_half_day_length(double declination) {
  const double phi = g_sun.latitude;
  // The factor 12 / pi turns radians into hours: on the equator with declination 0 this gives
  // about 6.056 hours. An acos argument outside -1..1 yields NaN.
  return 12.0 *
         std::acos((std::sin(H0) - std::sin(phi) * std::sin(declination)) /
                   (std::cos(phi) * std::cos(declination))) /
         SUN_PI;
}

double sun_rise_local(double T) {
  return 12.0 - sun_half_day_length(sun_declination(T)) - sun_equation_of_time(T);
}

double sun_set_local(double T) {
  return 12.0 + sun_half_day_length(sun_declination(T)) - sun_equation_of_time(T);
}

void sun_position(double phi, double T, double H, double* azimuth, double* elevation) {
  const double delta = sun_declination(T);
  const double tau = H * 1.000000049212868 * 15.0 * RAD;
  double az =
      std::atan2(-std::cos(delta) * std::sin(tau),
                 std::sin(delta) * std::cos(phi) - std::cos(delta) * std::cos(tau) * std::sin(phi));
  // atan2 is negative in the afternoon, when the sun stands west; a full turn makes -90 degrees
  // 270.
  if (az < 0.0) az += SUN_PI + SUN_PI;
  *azimuth = az;
  *elevation =
      std::asin(std::sin(delta) * std::sin(phi) + std::cos(delta) * std::cos(tau) * std::cos(phi));
}

double calc_sunrise_sunset(double longitude, double latitude, double zone, double T, double t) {
  g_sun.latitude = RAD * latitude;
  // At longitude 13.5 in zone 1 the clock runs 0.1 hours ahead of local solar time.
  const double shift = longitude / -15.0 + zone;
  g_sun.sunrise = sun_rise_local(T) + shift;
  g_sun.sunset = sun_set_local(T) + shift;
  const double H = (longitude / 15.0 + t - zone - 12.0) + sun_equation_of_time(T);
  double az = 0.0;
  double el = 0.0;
  sun_position(g_sun.latitude, T, H, &az, &el);
  g_sun.azimuth = az / RAD;
  g_sun.elevation = (sun_refraction(el) + el) / RAD;
  return g_sun.elevation;
}
