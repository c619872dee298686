/*
 * Reads the fit and compensation settings from text, fits a power law to the bins of a period
 * range, and prepares the points and line for the plot. The parsers and the fit report failure by
 * returning false with a message for the user. profilePlotPoints and fittedValue must be given the
 * same settings, or the line will not lie over the points.
 */
#include "PROFILE_FIT.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The whole of `text` as a finite number.
bool finiteNumber(const std::string& text, double& value) {
  // strtod skips leading blanks by itself, so they are refused here; the test of end below then
  // refuses trailing text such as "4px", and isfinite refuses "inf" and "nan".
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

}  // namespace

bool parseFitRange(const std::string& text, double& shortPeriod, double& longPeriod,
                   std::string& culprit) {
  const size_t colon = text.find(':');
  double a = 0, b = 0;
  // The missing colon is tested first because the substr calls rely on a real position. A second
  // colon fails too: "4:8:16" leaves "8:16", which is not a number.
  if (colon == std::string::npos || !finiteNumber(text.substr(0, colon), a) ||
      !finiteNumber(text.substr(colon + 1), b) || !(a > 0) || !(b > 0)) {
    culprit = "--fit needs A:B, two periods in pixels above 0, not '" + text + "'";
    return false;
  }
  // "64:4" and "4:64" both give 4 and 64; on failure the caller's periods are left untouched.
  shortPeriod = std::fmin(a, b);
  longPeriod = std::fmax(a, b);
  return true;
}

bool parseCompensateExponent(const std::string& text, double& exponent, std::string& culprit) {
  if (!finiteNumber(text, exponent)) {
    culprit = "--compensate needs a number N (the plot shows power * radius^N), not '" + text + "'";
    return false;
  }
  return true;
}

bool fitOverPeriods(const std::vector<PROFILE_BIN>& bins, double shortPeriod, double longPeriod,
                    POWER_LAW& fit, std::string& message) {
  // chosen by period here rather than by radius in the fit: 1 / (N / b) need
  // not be b / N to the last bit, and a range given in periods must hold
  // the bins of its ends
  std::vector<PROFILE_BIN> chosen;
  // Counted only for the message below, with bin 0 and bins without finite power above 0 left out;
  // the fit itself receives every chosen bin.
  int usable = 0;
  for (const PROFILE_BIN& bin : bins) {
    if (std::isfinite(bin.period) && bin.period >= shortPeriod && bin.period <= longPeriod) {
      chosen.push_back(bin);
      usable += bin.bin != 0 && std::isfinite(bin.meanPower) && bin.meanPower > 0;
    }
  }
  std::string reason;
  if (!fitPowerLaw(chosen, POWER_LAW_BINS(), fit, reason)) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "no fit over periods %g to %g: it needs at least 2 bins of power above 0 "
                  "there, and there %s %d",
                  shortPeriod, longPeriod, usable == 1 ? "is" : "are", usable);
    message = text;
    return false;
  }
  return true;
}

std::string describeFit(const POWER_LAW& fit, double shortPeriod, double longPeriod) {
  char text[128];
  std::snprintf(text, sizeof(text), "slope %.2f +- %.2f over periods %g to %g", fit.slope,
                fit.slopeError, shortPeriod, longPeriod);
  return text;
}

std::vector<PROFILE_POINT> profilePlotPoints(const std::vector<PROFILE_BIN>& bins,
                                             const PROFILE_FIT_SETTINGS& settings) {
  const std::vector<double> compensated =
      settings.compensated ? compensatedPower(bins, settings.exponent) : std::vector<double>();
  std::vector<PROFILE_POINT> points;
  points.reserve(bins.size());
  for (size_t i = 0; i < bins.size(); i++) {
    const PROFILE_BIN& bin = bins[i];
    // The compensated powers are read by the same index as the bins, so the two lists must stay in
    // step.
    const double value = settings.compensated ? compensated[i] : bin.meanPower;
    if (bin.bin != 0 && bin.radius > 0 && std::isfinite(bin.radius) && std::isfinite(value) &&
        value > 0) {
      points.push_back({bin.bin, bin.radius, value});
    }
  }
  return points;
}

double fittedValue(const POWER_LAW& fit, double radius, const PROFILE_FIT_SETTINGS& settings) {
  // Multiplying by radius^n adds n to the slope of a power law: a slope of -2 compensated with n =
  // 2 becomes 0, a flat line at 10^intercept.
  const double slope = fit.slope + (settings.compensated ? settings.exponent : 0);
  return std::pow(10.0, fit.intercept) * std::pow(radius, slope);
}
