// Sun position: sunrise and sunset of a day and the sun's azimuth and
// elevation for a place and a clock time. The daemon's SUN logic block and
// the panel's logic editor (which shows the times on the block it draws)
// both use these functions, so both programs give the same times.
//
// The functions keep one module state per program (the latitude set by
// calc_sunrise_sunset and the results of its last run); they are called from
// one thread only (in the daemon the logic thread).
//
// Angles are radians unless a name says otherwise; T is the day of the year,
// 1 for 1 January.
#pragma once

constexpr double SUN_PI = 3.1415926536;
constexpr double RAD = SUN_PI / 180.0;
// Altitude of the sun's centre at rise and set: -50 arc minutes.
constexpr double H0 = -0.8333333333333334 * RAD;
constexpr double SUN_AIR_PRESSURE = 1013.25;  // hPa
constexpr double SUN_AIR_TEMPERATURE = 15.0;  // degrees Celsius

// Module state of the last calc_sunrise_sunset. Sunrise and sunset are
// decimal hours of the given time zone; they are NaN on a day on which the
// sun does not cross the altitude H0 (polar day or night).
struct _sun_state {
  double latitude;   // radians
  double sunrise;    // hours
  double sunset;     // hours
  double azimuth;    // degrees, 0 north, 90 east
  double elevation;  // degrees, with refraction
};
const _sun_state& sun_state();

double sun_declination(double T);
// Equation of time in hours (true solar minus mean solar time).
double sun_equation_of_time(double T);
// Refraction correction for an elevation h (radians), standard atmosphere.
double sun_refraction(double h);
// Hours between true noon and sunrise (or sunset) at the module's latitude.
double sun_half_day_length(double declination);
// Sunrise and sunset in local solar time (hours).
double sun_rise_local(double T);
double sun_set_local(double T);
// Azimuth (from north through east) and elevation without refraction of the
// sun at latitude phi, day T and hour angle H (hours from true noon).
void sun_position(double phi, double T, double H, double* azimuth, double* elevation);
// Computes sunrise, sunset, azimuth and elevation for longitude and latitude
// in degrees (east and north positive), a time zone in hours, day T and the
// clock time t in decimal hours of that zone; stores them in the module
// state and returns the elevation in degrees.
double calc_sunrise_sunset(double longitude, double latitude, double zone, double T, double t);
