// The profile plot's numbers: --fit's and --compensate's values (a table of
// good ones and a must-fail table), the bins a range of periods takes
// (against a least squares line worked out here on a lopsided profile), the
// points the plot shows (bin 0 and powers of 0 left out, compensated values
// against r^n worked out here) and the ticks of its log and linear axes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PLOT_TICKS.h"
#include "PROFILE_FIT.h"

namespace {

TEST(FitRange, GoodValuesInEitherOrder) {
  struct CASE {
    const char* text;
    double shortest, longest;
  } cases[] = {
      {"4:64", 4, 64}, {"64:4", 4, 64}, {"2.5:30", 2.5, 30}, {"1e1:3", 3, 10}, {"7:7", 7, 7}};
  for (const CASE& c : cases) {
    double a = -1, b = -1;
    std::string culprit;
    ASSERT_TRUE(parseFitRange(c.text, a, b, culprit)) << c.text << ": " << culprit;
    EXPECT_EQ(a, c.shortest) << c.text;
    EXPECT_EQ(b, c.longest) << c.text;
  }
}

TEST(FitRange, WrongValuesAreRefusedAndNamed) {
  for (const char* text : {"", "4", ":", "4:", ":4", "a:b", "0:4", "-1:4", "4:-1", "inf:4", "4:nan",
                           "2:4:8", " 2:4", "2:4 ", "2x:4", "4:1e999"}) {
    double a = 1, b = 2;
    std::string culprit;
    EXPECT_FALSE(parseFitRange(text, a, b, culprit)) << text;
    EXPECT_NE(culprit.find(std::string("'") + text + "'"), std::string::npos) << culprit;
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
  }
}

TEST(CompensateExponent, NumbersTakenOthersRefused) {
  double n = 0;
  std::string culprit;
  ASSERT_TRUE(parseCompensateExponent("1.6667", n, culprit));
  EXPECT_EQ(n, 1.6667);
  ASSERT_TRUE(parseCompensateExponent("-3", n, culprit));
  EXPECT_EQ(n, -3);
  for (const char* text : {"", "x", "inf", "-inf", "nan", "3/2", "2 "}) {
    EXPECT_FALSE(parseCompensateExponent(text, n, culprit)) << text;
    EXPECT_NE(culprit.find("--compensate"), std::string::npos);
  }
}

// A profile of N = 40 with power 7 r^-2.5 wobbled by a known pattern, bin 3
// empty of power, and bin 0 huge (it must never count).
std::vector<PROFILE_BIN> wobbledProfile() {
  std::vector<PROFILE_BIN> bins;
  for (int b = 0; b <= 28; b++) {
    PROFILE_BIN bin;
    bin.bin = b;
    bin.radius = b / 40.0;
    bin.period = b == 0 ? INFINITY : 40.0 / b;
    bin.cells = 4 * b + 1;
    bin.meanPower = b == 0   ? 1e9
                    : b == 3 ? 0
                             : 7 * std::pow(bin.radius, -2.5) * (1 + 0.2 * std::sin(1.7 * b));
    bins.push_back(bin);
  }
  return bins;
}

TEST(FitOverPeriods, TakesTheBinsOfItsPeriodsEndsIncluded) {
  const std::vector<PROFILE_BIN> bins = wobbledProfile();
  // periods 2 to 10: bins 4 .. 20 (40 / 4 = 10 and 40 / 20 = 2 exactly)
  double sx = 0, sy = 0, n = 0;
  for (int b = 4; b <= 20; b++) {
    sx += std::log10(bins[b].radius);
    sy += std::log10(bins[b].meanPower);
    n++;
  }
  double sxx = 0, sxy = 0;
  for (int b = 4; b <= 20; b++) {
    const double dx = std::log10(bins[b].radius) - sx / n;
    sxx += dx * dx;
    sxy += dx * (std::log10(bins[b].meanPower) - sy / n);
  }
  POWER_LAW fit;
  std::string message;
  ASSERT_TRUE(fitOverPeriods(bins, 2, 10, fit, message)) << message;
  EXPECT_EQ(fit.bins, 17);
  EXPECT_NEAR(fit.slope, sxy / sxx, 1e-12);
  EXPECT_NEAR(fit.slope, -2.5, 0.2);
  char expected[96];
  std::snprintf(expected, sizeof(expected), "slope %.2f +- %.2f over periods 2 to 10", sxy / sxx,
                fit.slopeError);
  EXPECT_EQ(describeFit(fit, 2, 10), expected);
  // bin 3 (period 13.3) has no power: passed over, leaving bin 4 alone
  EXPECT_FALSE(fitOverPeriods(bins, 10, 14, fit, message));
  EXPECT_EQ(message,
            "no fit over periods 10 to 14: it needs at least 2 bins of power above 0 there, and "
            "there is 1");
  // bins 2 and 4 around it: a line through two points, of no error
  ASSERT_TRUE(fitOverPeriods(bins, 10, 20, fit, message)) << message;
  EXPECT_EQ(fit.bins, 2);
  EXPECT_NEAR(fit.slope, std::log10(bins[4].meanPower / bins[2].meanPower) / std::log10(4.0 / 2.0),
              1e-12);
  EXPECT_TRUE(std::isnan(fit.slopeError));
  // bin 0's period is infinite: no range holds it
  EXPECT_FALSE(fitOverPeriods(bins, 41, 1e300, fit, message));
  EXPECT_NE(message.find("there are 0"), std::string::npos) << message;
}

TEST(ProfilePlotPoints, LeaveOutBinZeroAndNoPowerAndCompensate) {
  const std::vector<PROFILE_BIN> bins = wobbledProfile();
  PROFILE_FIT_SETTINGS settings;
  std::vector<PROFILE_POINT> points = profilePlotPoints(bins, settings);
  ASSERT_EQ(points.size(), bins.size() - 2);
  EXPECT_EQ(points.front().bin, 1);
  for (const PROFILE_POINT& point : points) {
    EXPECT_NE(point.bin, 3);
    EXPECT_EQ(point.value, bins[point.bin].meanPower);
    EXPECT_EQ(point.radius, bins[point.bin].radius);
  }
  settings.compensated = true;
  settings.exponent = 2.5;
  points = profilePlotPoints(bins, settings);
  ASSERT_EQ(points.size(), bins.size() - 2);
  for (const PROFILE_POINT& point : points) {
    // 7 r^-2.5 r^2.5: the wobble alone is left
    EXPECT_NEAR(point.value, 7 * (1 + 0.2 * std::sin(1.7 * point.bin)), 1e-9) << point.bin;
  }
  POWER_LAW law;
  law.slope = -2.5;
  law.intercept = std::log10(7.0);
  EXPECT_NEAR(fittedValue(law, 0.3, settings), 7, 1e-12);
  settings.compensated = false;
  EXPECT_NEAR(fittedValue(law, 0.3, settings), 7 * std::pow(0.3, -2.5), 1e-9);
}

// One table of both kinds of axis: which, its ends, its room, the ticks.
TEST(PlotTicks, LogTicksSubdivideFewDecadesAndThinManyLinearStepOneTwoOrFive) {
  struct CASE {
    bool log;
    double low, high;
    int room;
    std::vector<double> ticks;
  } cases[] = {
      {true, 0.004, 0.7, 30, {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5}},
      {true, 1.4, 256, 30, {2, 5, 10, 20, 50, 100, 200}},
      {true, 1.4, 256, 4, {10, 100}},
      {true, 1e-9, 1e3, 4, {1e-8, 1e-4, 1}},
      {true, 3, 4, 10, {}},
      {true, 0.01, 0.01, 10, {0.01}},
      {true, 0, 10, 5, {}},
      {true, 10, 1, 5, {}},
      {false, 0, 9, 5, {0, 2, 4, 6, 8}},
      {false, 0, 99, 4, {0, 50}},
      {false, 1, 7, 10, {1, 2, 3, 4, 5, 6, 7}},
      {false, 0.15, 0.62, 5, {0.2, 0.3, 0.4, 0.5, 0.6}},
      {false, -3, 3, 3, {-2, 0, 2}},
      {false, 5, 1, 3, {}},
  };
  for (const CASE& c : cases) {
    const std::vector<double> got =
        c.log ? logTicks(c.low, c.high, c.room) : linearTicks(c.low, c.high, c.room);
    ASSERT_EQ(got.size(), c.ticks.size()) << c.low << " .. " << c.high;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_NEAR(got[i], c.ticks[i], 1e-12 * (1 + std::fabs(c.ticks[i])))
          << c.low << " .. " << c.high;
      EXPECT_FALSE(std::signbit(got[i]) && got[i] == 0) << "-0 among the ticks";
    }
  }
  EXPECT_EQ(tickLabel(0.1 + 0.2), "0.3");
  EXPECT_EQ(tickLabel(200), "200");
}

TEST(PlotTicks, LogAxisPlacesDecadesEvenly) {
  const LOG_AXIS axis{0.01, 10};
  EXPECT_NEAR(axis.at(0.01), 0, 1e-15);
  EXPECT_NEAR(axis.at(0.1), 1.0 / 3, 1e-15);
  EXPECT_NEAR(axis.at(10), 1, 1e-15);
  EXPECT_NEAR(axis.valueAt(2.0 / 3), 1, 1e-12);
}

}  // namespace
