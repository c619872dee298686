/*
 * Fits a straight line to a profile in log-log coordinates, and scales a profile by a power of the
 * radius. fitPowerLaw() checks the ranges, gathers the usable bins into two parallel vectors, and
 * derives the line and its error measures from centred sums. When it returns false, message is set
 * and fit is untouched.
 */
#include "POWER_LAW_FIT.h"

#include <limits>

namespace {

std::string numberText(double value) {
  char text[64];
  // 17 significant digits tell any two different doubles apart, so bounds that differ in the last
  // bit also differ in the message; 0.1 prints as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

bool fitPowerLaw(const std::vector<PROFILE_BIN>& profile, const POWER_LAW_BINS& chosen,
                 POWER_LAW& fit, std::string& message) {
  // NaN needs its own test, since a comparison with it is false and minRadius > maxRadius would
  // let it through.
  if (std::isnan(chosen.minRadius) || std::isnan(chosen.maxRadius) ||
      chosen.minRadius > chosen.maxRadius) {
    message = "the radius range of the fit must run from a radius to one at least as large, not " +
              numberText(chosen.minRadius) + " to " + numberText(chosen.maxRadius);
    return false;
  }
  if (chosen.firstBin > chosen.lastBin) {
    message = "the bin range of the fit must run from a bin to one at least as large, not " +
              std::to_string(chosen.firstBin) + " to " + std::to_string(chosen.lastBin);
    return false;
  }
  std::vector<double> x, y;
  for (const PROFILE_BIN& b : profile) {
    // The negated comparisons also drop a NaN radius. Power and radius must be above 0 for their
    // logarithms: a single power of 0 would put -infinity into every sum of y.
    if (b.bin == 0 || b.bin < chosen.firstBin || b.bin > chosen.lastBin ||
        !(b.radius >= chosen.minRadius && b.radius <= chosen.maxRadius) ||
        !(std::isfinite(b.meanPower) && b.meanPower > 0) || !(b.radius > 0)) {
      continue;
    }
    x.push_back(std::log10(b.radius));
    y.push_back(std::log10(b.meanPower));
  }
  const size_t n = x.size();
  if (n < 2) {
    message =
        "a power law needs at least 2 bins of power above 0 past bin 0 to fit, and the range "
        "holds " +
        std::to_string(n);
    return false;
  }
  double meanX = 0, meanY = 0;
  for (size_t i = 0; i < n; i++) {
    meanX += x[i];
    meanY += y[i];
  }
  meanX /= static_cast<double>(n);
  meanY /= static_cast<double>(n);
  double sxx = 0, sxy = 0, syy = 0;
  for (size_t i = 0; i < n; i++) {
    sxx += (x[i] - meanX) * (x[i] - meanX);
    sxy += (x[i] - meanX) * (y[i] - meanY);
    syy += (y[i] - meanY) * (y[i] - meanY);
  }
  // Radii 1, 10, 100 with powers 100, 10, 1 give x = 0, 1, 2 and y = 2, 1, 0, so sxx = 2, sxy =
  // -2, the slope is -1 and the intercept 1 + 1 = 2.
  fit.slope = sxy / sxx;
  fit.intercept = meanY - fit.slope * meanX;
  double residuals = 0;
  for (size_t i = 0; i < n; i++) {
    const double e = y[i] - (fit.intercept + fit.slope * x[i]);
    residuals += e * e;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  fit.slopeError = n > 2 ? std::sqrt(residuals / static_cast<double>(n - 2) / sxx) : nan;
  fit.bins = static_cast<int>(n);
  fit.r2 = syy > 0 ? 1 - residuals / syy : nan;
  return true;
}

std::vector<double> compensatedPower(const std::vector<PROFILE_BIN>& profile, double k) {
  std::vector<double> out;
  out.reserve(profile.size());
  for (const PROFILE_BIN& b : profile) {
    // Bin 0 keeps its place, so the result matches the profile index for index. Radius 10 and mean
    // power 0.01 with k = 2 give 1.
    out.push_back(b.bin == 0 ? std::numeric_limits<double>::quiet_NaN()
                             : b.meanPower * std::pow(b.radius, k));
  }
  return out;
}
