// POWER_LAW_FIT: the power law of a radial (or shell) profile, P = 10^c r^s.
// The fit is the least squares line of y = log10(mean power) on
// x = log10(radius) over the bins chosen: those within a radius range and a
// bin range (both inclusive), past bin 0 (the mean), of finite power above
// 0. It gives the slope s, the intercept c (log10 P at radius 1, in the
// profile's unit of radius), the standard error of the slope from the
// residuals, sqrt(sum e^2 / (n - 2) / sum (x - mean x)^2) (NaN for n = 2),
// the number n of bins used, and R^2 = 1 - sum e^2 / sum (y - mean y)^2
// (NaN where every y is equal). In double, centred sums.
//
// The compensated spectrum is P r^k, flat where P goes as r^-k (k = -s of a
// fit, or 5/3, 3, ...); NaN for bin 0.
#ifndef POWER_LAW_FIT_H
#define POWER_LAW_FIT_H

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "RADIAL_PROFILE.h"

struct POWER_LAW_BINS {
  double minRadius = 0;
  double maxRadius = INFINITY;
  int firstBin = 1;
  int lastBin = INT_MAX;
};

struct POWER_LAW {
  double slope = 0;
  double intercept = 0;
  double slopeError = 0;
  int bins = 0;
  double r2 = 0;
};

// False with a message for a range that is not one (NaN, min above max) or
// fewer than 2 bins to fit.
bool fitPowerLaw(const std::vector<PROFILE_BIN>& profile, const POWER_LAW_BINS& chosen,
                 POWER_LAW& fit, std::string& message);

// meanPower * radius^k of every bin, in the profile's order.
std::vector<double> compensatedPower(const std::vector<PROFILE_BIN>& profile, double k);

#endif
