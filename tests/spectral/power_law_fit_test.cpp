// The power-law fit against the textbook sums of simple linear regression
// computed here (slope, intercept, the slope's standard error and R^2) on
// a noisy profile, over radius and bin ranges; the bins it must skip; an
// exact power law; the compensated spectrum; and the fits refused. The
// Python tests fit synthetic k^-5/3 and k^-3 spectra and check against
// numpy.polyfit.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "POWER_LAW_FIT.h"
#include "RADIAL_PROFILE.h"

namespace {

// Feeds the same hand-built profiles to fitPowerLaw and to an independent regression, or to cases
// whose answer is known in closed form. binOf makes single bins, noisyProfile strings them into a
// scattered spectrum, and usable plus a range condition choose the points textbookFit sums.
// fitPowerLaw reports success by its return value, fills the fit when it succeeds and explains a
// refusal in the message. compensatedPower is checked bin by bin against the product it stands
// for.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cell counts grow with the bin number, so a fit that weighted bins by their cells would part from
// the unweighted reference.
PROFILE_BIN binOf(int b, double radius, double power) {
  PROFILE_BIN bin;
  bin.bin = b;
  bin.radius = radius;
  bin.period = b == 0 ? INFINITY : 1 / radius;
  bin.cells = 4 * b + 1;
  bin.meanPower = power;
  return bin;
}

// Bins 0 .. 40 of radius b / 64, power 5 r^-1.7 times a lognormal scatter,
// with bins that no fit may take: bin 0, a power of 0, NaN and infinity.
std::vector<PROFILE_BIN> noisyProfile() {
  std::mt19937 random(7);
  std::normal_distribution<double> scatter(0.0, 0.15);
  std::vector<PROFILE_BIN> profile;
  for (int b = 0; b <= 40; b++) {
    const double r = b / 64.0;
    // Bin 0 needs its own value because 0 to the power -1.7 is infinite. The scatter is normal in
    // log10, the space the regression works in.
    double power = b == 0 ? 123.0 : 5 * std::pow(r, -1.7) * std::pow(10.0, scatter(random));
    if (b == 6)
      power = 0;
    if (b == 11)
      power = kNaN;
    if (b == 17)
      power = INFINITY;
    profile.push_back(binOf(b, r, power));
  }
  return profile;
}

struct TEXTBOOK {
  double slope, intercept, slopeError, r2;
  int n;
};

// Simple linear regression by its raw sums, over the points (log10 r,
// log10 P) of the bins `take` accepts.
template <typename TAKE>
TEXTBOOK textbookFit(const std::vector<PROFILE_BIN>& profile, TAKE take) {
  // The slope's numerator and denominator are differences of large, close sums, so they are
  // accumulated in long double to stay within the 1e-12 tolerances.
  long double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  int n = 0;
  std::vector<double> xs, ys;
  for (const PROFILE_BIN& b : profile) {
    if (!take(b)) {
      continue;
    }
    const long double x = std::log10(b.radius), y = std::log10(b.meanPower);
    xs.push_back(static_cast<double>(x));
    ys.push_back(static_cast<double>(y));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    n++;
  }
  TEXTBOOK t;
  t.n = n;
  t.slope = static_cast<double>((n * sxy - sx * sy) / (n * sxx - sx * sx));
  t.intercept = static_cast<double>((sy - t.slope * sx) / n);
  long double sse = 0;
  // Residuals need the finished slope and intercept, hence a second pass over the stored points.
  for (int i = 0; i < n; i++) {
    const long double e = ys[i] - (t.intercept + t.slope * xs[i]);
    sse += e * e;
  }
  const long double ssx = sxx - sx * sx / n, sst = syy - sy * sy / n;
  // Two fitted parameters leave n - 2 degrees of freedom, so this reference needs at least three
  // points.
  t.slopeError = static_cast<double>(std::sqrt(sse / (n - 2)) / std::sqrt(ssx));
  t.r2 = static_cast<double>(1 - sse / sst);
  return t;
}

// Bin 0 has radius 0 and no logarithm. NaN already fails the comparison with 0, but infinity
// passes it and needs isfinite.
bool usable(const PROFILE_BIN& b) {
  return b.bin > 0 && std::isfinite(b.meanPower) && b.meanPower > 0;
}

TEST(PowerLawFit, MatchesTheTextbookRegressionOverEachRange) {
  const std::vector<PROFILE_BIN> profile = noisyProfile();
  struct RANGE {
    const char* name;
    POWER_LAW_BINS bins;
  };
  POWER_LAW_BINS all, radii, numbers, both;
  // 5 / 64 is exact in binary and equals bin 5's radius, so the lower bound is tested as
  // inclusive. The upper bound 0.4 is 25.6 / 64, which makes 25 the last bin.
  radii.minRadius = 5 / 64.0;  // a bin's radius exactly: taken
  radii.maxRadius = 0.4;
  numbers.firstBin = 3;
  numbers.lastBin = 29;
  // Each kind of limit cuts one end: bin 9 is the lower limit and radius 0.4 the upper, leaving
  // bins 9 to 25 without 11 and 17, 15 points.
  both = radii;
  both.firstBin = 9;
  both.lastBin = 35;
  const RANGE ranges[] = {{"all", all}, {"radii", radii}, {"bins", numbers}, {"both", both}};
  for (const RANGE& range : ranges) {
    const POWER_LAW_BINS& c = range.bins;
    const TEXTBOOK want = textbookFit(profile, [&](const PROFILE_BIN& b) {
      return usable(b) && b.radius >= c.minRadius && b.radius <= c.maxRadius &&
             b.bin >= c.firstBin && b.bin <= c.lastBin;
    });
    POWER_LAW fit;
    std::string message;
    ASSERT_TRUE(fitPowerLaw(profile, c, fit, message)) << range.name << ": " << message;
    EXPECT_EQ(fit.bins, want.n) << range.name;
    EXPECT_NEAR(fit.slope, want.slope, 1e-12) << range.name;
    EXPECT_NEAR(fit.intercept, want.intercept, 1e-12) << range.name;
    EXPECT_NEAR(fit.slopeError, want.slopeError, 1e-9 * want.slopeError) << range.name;
    EXPECT_NEAR(fit.r2, want.r2, 1e-12) << range.name;
    // The scatter moves the slope off the true exponent, so it only has to lie within four of its
    // own standard errors.
    EXPECT_NEAR(fit.slope, -1.7, 4 * fit.slopeError) << range.name;
  }
  // the skipped bins: 0, 6 (no power), 11 (NaN) and 17 (infinite)
  POWER_LAW fit;
  std::string message;
  ASSERT_TRUE(fitPowerLaw(profile, all, fit, message));
  EXPECT_EQ(fit.bins, 40 - 3);
  EXPECT_EQ(textbookFit(profile, usable).n, 37);
}

TEST(PowerLawFit, AnExactPowerLawIsFoundExactly) {
  for (double slope : {-5.0 / 3, -3.0, 0.5, 2.0}) {
    std::vector<PROFILE_BIN> profile;
    for (int b = 0; b < 30; b++) {
      // With radii that are not b / 64, a fit using bin numbers instead of radii would shift the
      // intercept by slope * log10(0.37).
      const double r = b * 0.37;  // a cell size's units
      profile.push_back(binOf(b, r, b == 0 ? 1 : 2.5 * std::pow(r, slope)));
    }
    POWER_LAW fit;
    std::string message;
    ASSERT_TRUE(fitPowerLaw(profile, POWER_LAW_BINS(), fit, message)) << message;
    EXPECT_NEAR(fit.slope, slope, 1e-12);
    EXPECT_NEAR(fit.intercept, std::log10(2.5), 1e-12);
    EXPECT_LT(fit.slopeError, 1e-12);
    EXPECT_NEAR(fit.r2, 1.0, 1e-12);
    EXPECT_EQ(fit.bins, 29);
    // compensated by the fit, the spectrum is flat
    const std::vector<double> flat = compensatedPower(profile, -fit.slope);
    ASSERT_EQ(flat.size(), profile.size());
    EXPECT_TRUE(std::isnan(flat[0]));
    for (size_t i = 1; i < flat.size(); i++) {
      EXPECT_NEAR(flat[i], 2.5, 1e-9) << i;
    }
  }
}

TEST(PowerLawFit, TwoBinsHaveNoErrorAndFlatPowerNoR2) {
  const std::vector<PROFILE_BIN> two = {binOf(0, 0, 9), binOf(1, 0.1, 3), binOf(2, 0.2, 1.5)};
  POWER_LAW fit;
  std::string message;
  ASSERT_TRUE(fitPowerLaw(two, POWER_LAW_BINS(), fit, message));
  EXPECT_EQ(fit.bins, 2);
  // Power halves from 3 to 1.5 as the radius doubles, which is slope -1. Two points leave no
  // degrees of freedom, so the error is NaN.
  EXPECT_NEAR(fit.slope, -1.0, 1e-12);
  EXPECT_TRUE(std::isnan(fit.slopeError));
  std::vector<PROFILE_BIN> flat;
  for (int b = 0; b < 6; b++) {
    // Equal powers have no variance to explain: the slope and its error are exactly 0, while R^2
    // would be 0 / 0 and is NaN.
    flat.push_back(binOf(b, b / 8.0, 0.25));
  }
  ASSERT_TRUE(fitPowerLaw(flat, POWER_LAW_BINS(), fit, message));
  EXPECT_EQ(fit.slope, 0.0);
  EXPECT_EQ(fit.slopeError, 0.0);
  EXPECT_TRUE(std::isnan(fit.r2));
}

TEST(PowerLawFit, CompensatedPowerIsThePowerTimesTheRadiusToK) {
  const std::vector<PROFILE_BIN> profile = noisyProfile();
  // For k = 0 the plain product at bin 0 would be 123 * 1, yet NaN is expected there for every k.
  for (double k : {5.0 / 3, 3.0, -1.0, 0.0}) {
    const std::vector<double> got = compensatedPower(profile, k);
    ASSERT_EQ(got.size(), profile.size());
    EXPECT_TRUE(std::isnan(got[0]));
    for (size_t i = 1; i < got.size(); i++) {
      const double want = profile[i].meanPower * std::pow(profile[i].radius, k);
      // NaN never compares equal, so bin 11 needs its own branch; the zero and infinite powers go
      // through the ordinary comparison.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        EXPECT_DOUBLE_EQ(got[i], want) << "k " << k << " bin " << i;
      }
    }
  }
}

TEST(PowerLawFit, RefusesRangesThatAreNoneAndFitsOfFewerThanTwoBins) {
  const std::vector<PROFILE_BIN> profile = noisyProfile();
  POWER_LAW_BINS inverted, nan, bins, narrow, lonely, past;
  inverted.minRadius = 0.3;
  inverted.maxRadius = 0.1;
  // Every ordered comparison with NaN is false, so a plain test for min > max would let this range
  // through.
  nan.maxRadius = kNaN;
  bins.firstBin = 12;
  bins.lastBin = 4;
  // Bin 4 lies at 0.0625 and bin 5 at 0.078125, so this range is valid but empty.
  narrow.minRadius = 0.0701;  // between bins 4 and 5
  narrow.maxRadius = 0.0702;
  lonely.firstBin = lonely.lastBin = 7;
  past.minRadius = 10;
  const std::vector<PROFILE_BIN> onlyMean = {binOf(0, 0, 4)};
  const std::vector<PROFILE_BIN> noPower = {binOf(0, 0, 4), binOf(1, 0.1, 0), binOf(2, 0.2, 0),
                                            binOf(3, 0.3, kNaN)};
  const struct {
    const char* name;
    const std::vector<PROFILE_BIN>& profile;
    POWER_LAW_BINS bins;
    const char* words;
  } cases[] = {
      {"min radius above max", profile, inverted, "at least as large"},
      {"NaN radius", profile, nan, "at least as large"},
      {"first bin above last", profile, bins, "at least as large"},
      {"no bin in the range", profile, narrow, "holds 0"},
      {"one bin", profile, lonely, "holds 1"},
      {"range past every bin", profile, past, "holds 0"},
      {"the mean alone", onlyMean, POWER_LAW_BINS(), "holds 0"},
      {"no power", noPower, POWER_LAW_BINS(), "holds 0"},
      {"empty profile", {}, POWER_LAW_BINS(), "at least 2 bins"},
  };
  for (const auto& c : cases) {
    POWER_LAW fit;
    // A marker value: a refused fit must leave the caller's result as it was.
    fit.slope = 42;
    std::string message;
    EXPECT_FALSE(fitPowerLaw(c.profile, c.bins, fit, message)) << c.name;
    EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(fit.slope, 42) << c.name << ": the fit was touched";
  }
}

}  // namespace
