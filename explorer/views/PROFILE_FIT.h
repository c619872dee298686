// PROFILE_FIT: the power law of the explorer's radial profile over a range
// of periods, as the plot, the panel and the headless run give it, and the
// values the plot shows: the mean power, or the compensated power P r^n
// that reads flat where P goes as r^-n. The range is in periods (pixels,
// or units of length, per cycle) as the filters take them; the bins used
// are those whose period lies within it, ends included. Bin 0 (radius 0)
// has no place on a log axis and is never plotted nor fitted.
#ifndef PROFILE_FIT_H
#define PROFILE_FIT_H

#include <string>
#include <vector>

#include "POWER_LAW_FIT.h"
#include "RADIAL_PROFILE.h"

// What a session fits and shows of its profile.
struct PROFILE_FIT_SETTINGS {
  bool fitting = false;
  double shortPeriod = 0;  // shortPeriod <= longPeriod, both above 0
  double longPeriod = 0;
  bool compensated = false;
  double exponent = 5.0 / 3.0;  // n of P r^n
};

// --fit's A:B, two periods above 0 in either order, into shortest and
// longest; false with `culprit` naming what is wrong.
bool parseFitRange(const std::string& text, double& shortPeriod, double& longPeriod,
                   std::string& culprit);
// --compensate's N, a finite number; false with `culprit`.
bool parseCompensateExponent(const std::string& text, double& exponent, std::string& culprit);

// The least squares power law of the bins whose period lies in
// [shortPeriod, longPeriod]; false with a message when fewer than 2 such
// bins have power above 0.
bool fitOverPeriods(const std::vector<PROFILE_BIN>& bins, double shortPeriod, double longPeriod,
                    POWER_LAW& fit, std::string& message);

// "slope -1.67 +- 0.02 over periods 4 to 64": two decimals, the periods in %g.
std::string describeFit(const POWER_LAW& fit, double shortPeriod, double longPeriod);

// A point of the plot: a bin past 0 of finite radius above 0 and a shown
// value (power, or compensated power) finite and above 0.
struct PROFILE_POINT {
  int bin = 0;
  double radius = 0;
  double value = 0;
};
std::vector<PROFILE_POINT> profilePlotPoints(const std::vector<PROFILE_BIN>& bins,
                                             const PROFILE_FIT_SETTINGS& settings);

// The fitted law at a radius as the plot shows it (times r^n when
// compensated).
double fittedValue(const POWER_LAW& fit, double radius, const PROFILE_FIT_SETTINGS& settings);

#endif
