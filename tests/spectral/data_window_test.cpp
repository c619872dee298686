// The windows against their formulas evaluated here (I0 from the standard
// library's cyl_bessel_i, not the series the code sums), at even, odd and
// unit lengths; the windowed field against a direct loop; the parser's
// accepted forms and its must-fail table.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "DATA_WINDOW.h"
#include "fft_reference.h"

namespace {

// Checks the window weights, besselI0, the windowed field and the text parser, each against a
// value worked out here or written out in a table. expectedWeight is the yardstick for the weight
// test and for both field tests, so a slip in it would show in all three. The field tests build on
// the weights: a cell's centred value is multiplied by one weight for its column and one for its
// row. The parser tests go from text to window and back through name(), and then check that
// refused text leaves the output window untouched.
const double kPi = 3.14159265358979323846;

// Sets the members directly, past the parser and its range checks. Hann and Blackman get parameter
// 0, the value the parser also gives them.
DATA_WINDOW windowOf(WINDOW_KIND kind, double parameter) {
  DATA_WINDOW w;
  w.kind = kind;
  w.parameter = parameter;
  return w;
}

// w(n) of an N-point window straight from its definition.
double expectedWeight(const DATA_WINDOW& window, int n, int count) {
  // With one point, last would be 0 and the formulas would divide 0 by 0, so the weight is fixed
  // at 1.
  if (count == 1) {
    return 1;
  }
  // N points span N - 1 steps, which puts both ends of a Hann window at 0. As a double it also
  // makes 2 * n / last a real division.
  const double last = count - 1;
  switch (window.kind) {
    case WINDOW_KIND::HANN:
      return 0.5 - 0.5 * std::cos(2 * kPi * n / last);
    case WINDOW_KIND::BLACKMAN:
      return 0.42 - 0.5 * std::cos(2 * kPi * n / last) + 0.08 * std::cos(4 * kPi * n / last);
    case WINDOW_KIND::TUKEY: {
      // Length of the taper at each end. For parameter 0.5 and 9 points last is 8 and m is 2, so
      // the weights run 0, 0.5, 1, 1, 1, 1, 1, 0.5, 0.
      const double m = window.parameter * last / 2;
      // Strict on purpose: with parameter 0, m is 0, no n is below it and each n passes the next
      // test, so neither division by m is reached.
      if (n < m) {
        return 0.5 - 0.5 * std::cos(kPi * n / m);
      }
      if (n <= last - m) {
        return 1;
      }
      return 0.5 - 0.5 * std::cos(kPi * (last - n) / m);
    }
    case WINDOW_KIND::KAISER: {
      // t runs from -1 at the first point to 1 at the last. At both ends the root is 0 and the
      // weight is 1 / I0(b); at t = 0 it is 1.
      const double t = 2 * n / last - 1;
      const double b = window.parameter;
      return std::cyl_bessel_i(0.0, b * std::sqrt(std::max(0.0, 1 - t * t))) /
             std::cyl_bessel_i(0.0, b);
    }
  }
  // Reached only by a kind the switch does not list. NAN fails each EXPECT_NEAR it is compared in,
  // so such a kind cannot pass unnoticed.
  return NAN;
}

// The name ends up in the generated test name, where GoogleTest wants unique names of letters,
// digits and underscores; hence tukey03 for 0.3.
struct WINDOW_CASE {
  const char* name;
  WINDOW_KIND kind;
  double parameter;
};

class WindowFormulaTest : public testing::TestWithParam<WINDOW_CASE> {};

TEST_P(WindowFormulaTest, WeightsFollowTheFormulaAtEvenOddAndUnitLengths) {
  const WINDOW_CASE c = GetParam();
  const DATA_WINDOW window = windowOf(c.kind, c.parameter);
  for (int count : {1, 2, 3, 4, 5, 7, 8, 16, 33}) {
    const std::vector<double> w = window.weights(count);
    // An ASSERT, because the loop below would index past the end of a shorter vector.
    ASSERT_EQ(w.size(), static_cast<size_t>(count));
    for (int n = 0; n < count; n++) {
      const double expected = expectedWeight(window, n, count);
      EXPECT_NEAR(w[n], expected, 1e-12 * std::max(1.0, std::fabs(expected)))
          << c.name << " N=" << count << " n=" << n;
      // every window here is symmetric
      EXPECT_NEAR(w[n], w[count - 1 - n], 1e-12) << c.name << " N=" << count << " n=" << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFormulaTest,
                         testing::Values(WINDOW_CASE{"hann", WINDOW_KIND::HANN, 0},
                                         WINDOW_CASE{"blackman", WINDOW_KIND::BLACKMAN, 0},
                                         WINDOW_CASE{"tukey0", WINDOW_KIND::TUKEY, 0},
                                         WINDOW_CASE{"tukey03", WINDOW_KIND::TUKEY, 0.3},
                                         WINDOW_CASE{"tukey05", WINDOW_KIND::TUKEY, 0.5},
                                         WINDOW_CASE{"tukey1", WINDOW_KIND::TUKEY, 1},
                                         WINDOW_CASE{"kaiser0", WINDOW_KIND::KAISER, 0},
                                         WINDOW_CASE{"kaiser2_5", WINDOW_KIND::KAISER, 2.5},
                                         WINDOW_CASE{"kaiser8", WINDOW_KIND::KAISER, 8},
                                         WINDOW_CASE{"kaiser100", WINDOW_KIND::KAISER, 100}),
                         [](const testing::TestParamInfo<WINDOW_CASE>& info) {
                           return std::string(info.param.name);
                         });

// Tukey at 1 has tapers of half the span, which meet in the middle, and cos(pi n / (last / 2)) is
// Hann's cos(2 pi n / last). Kaiser at 0 divides I0(0) by I0(0).
TEST(DataWindow, LimitingCasesAreTheWindowsTheyStandFor) {
  const std::vector<double> hann = windowOf(WINDOW_KIND::HANN, 0).weights(9);
  const std::vector<double> tukeyOne = windowOf(WINDOW_KIND::TUKEY, 1).weights(9);
  const std::vector<double> tukeyZero = windowOf(WINDOW_KIND::TUKEY, 0).weights(9);
  const std::vector<double> kaiserZero = windowOf(WINDOW_KIND::KAISER, 0).weights(9);
  for (int n = 0; n < 9; n++) {
    EXPECT_NEAR(tukeyOne[n], hann[n], 1e-12) << n;
    EXPECT_EQ(tukeyZero[n], 1.0) << n;
    EXPECT_NEAR(kaiserZero[n], 1.0, 1e-15) << n;
  }
  // Hann of 5: 0, 1/2, 1, 1/2, 0 exactly as written out
  const std::vector<double> five = windowOf(WINDOW_KIND::HANN, 0).weights(5);
  const double written[] = {0, 0.5, 1, 0.5, 0};
  for (int n = 0; n < 5; n++) {
    EXPECT_NEAR(five[n], written[n], 1e-15) << n;
  }
}

// The tolerance scales with the value because I0 grows almost like e^x: I0(100) is about 1e42,
// where a fixed bound would mean nothing.
TEST(DataWindow, BesselI0MatchesTheLibrarysOverTheWholeRange) {
  for (double x : {0.0, 1e-3, 0.5, 1.0, 3.7, 8.0, 20.0, 55.5, 100.0}) {
    const double expected = std::cyl_bessel_i(0.0, x);
    EXPECT_NEAR(besselI0(x), expected, 1e-13 * expected) << x;
  }
}

TEST(DataWindow, WindowedFieldIsTheCentredFieldTimesBothWindows) {
  // Unequal sides, one odd and one even, so that swapped axes or a wrong row stride show up.
  const int w = 7, h = 4;
  const FIELD_2D f = lopsidedField(w, h, 5);
  double mean = 0;
  for (int i = 0; i < w * h; i++) {
    mean += f[i];
  }
  // The mean is the plain one over all cells, taken before any weighting, so a constant field
  // would come out as zeros.
  mean /= w * h;
  for (const DATA_WINDOW& window :
       {windowOf(WINDOW_KIND::BLACKMAN, 0), windowOf(WINDOW_KIND::KAISER, 3)}) {
    std::vector<double> out;
    windowedField(f, window, out);
    ASSERT_EQ(out.size(), static_cast<size_t>(w * h));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const double expected =
            (f(x, y) - mean) * expectedWeight(window, x, w) * expectedWeight(window, y, h);
        EXPECT_NEAR(out[x + y * w], expected, 1e-12) << window.name() << " " << x << "," << y;
      }
    }
  }
  std::vector<double> centred;
  centredField(f, centred);
  for (int i = 0; i < w * h; i++) {
    EXPECT_NEAR(centred[i], f[i] - mean, 1e-12) << i;
  }
}

// With a height of 1 the row weight is the one-point weight 1, so the expected value carries the
// factor along x only.
TEST(DataWindow, WindowedFieldOfASingleRowUsesWeightOneDownIt) {
  const FIELD_2D f = lopsidedField(6, 1, 2);
  std::vector<double> out;
  windowedField(f, windowOf(WINDOW_KIND::HANN, 0), out);
  double mean = 0;
  for (int x = 0; x < 6; x++) {
    mean += f[x] / 6.0;
  }
  for (int x = 0; x < 6; x++) {
    EXPECT_NEAR(out[x], (f[x] - mean) * expectedWeight(windowOf(WINDOW_KIND::HANN, 0), x, 6),
                1e-12);
  }
}

// The parameters listed are all exact in binary, which is why the test can compare them with
// EXPECT_EQ.
struct PARSE_CASE {
  const char* text;
  WINDOW_KIND kind;
  double parameter;
};

TEST(DataWindowParse, AcceptsEveryFormWithItsDefaults) {
  const PARSE_CASE cases[] = {
      {"hann", WINDOW_KIND::HANN, 0},           {"blackman", WINDOW_KIND::BLACKMAN, 0},
      {"tukey", WINDOW_KIND::TUKEY, 0.5},       {"tukey:0", WINDOW_KIND::TUKEY, 0},
      {"tukey:1", WINDOW_KIND::TUKEY, 1},       {"tukey:0.25", WINDOW_KIND::TUKEY, 0.25},
      {"tukey:.75", WINDOW_KIND::TUKEY, 0.75},  {"tukey:-0", WINDOW_KIND::TUKEY, 0},
      {"kaiser", WINDOW_KIND::KAISER, 8},       {"kaiser:0", WINDOW_KIND::KAISER, 0},
      {"kaiser:100", WINDOW_KIND::KAISER, 100}, {"kaiser:2.5", WINDOW_KIND::KAISER, 2.5},
      {"kaiser:14.", WINDOW_KIND::KAISER, 14},  {"kaiser:+6", WINDOW_KIND::KAISER, 6},
  };
  for (const PARSE_CASE& c : cases) {
    DATA_WINDOW window;
    std::string message;
    ASSERT_TRUE(parseDataWindow(c.text, window, message)) << c.text << ": " << message;
    EXPECT_EQ(window.kind, c.kind) << c.text;
    EXPECT_EQ(window.parameter, c.parameter) << c.text;
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign left by "tukey:-0" needs a check of its
    // own.
    EXPECT_FALSE(std::signbit(window.parameter)) << c.text;
    // the name reads back as the same window
    DATA_WINDOW again;
    ASSERT_TRUE(parseDataWindow(window.name(), again, message)) << window.name();
    EXPECT_EQ(again, window) << c.text;
  }
}

TEST(DataWindowParse, RefusesBadTextNamingTheCulprit) {
  struct BAD {
    const char* text;
    const char* says;  // a part of the message
  };
  // The parameter is a plain decimal with an optional sign: "kaiser:1e2" is refused although 100
  // is in range. Names are case-sensitive, and a colon after hann or blackman is an error even
  // with nothing behind it.
  const BAD cases[] = {
      {"", "unknown window"},
      {"hamming", "unknown window"},
      {"Hann", "unknown window"},
      {":0.5", "unknown window"},
      {"hann:1", "takes no parameter"},
      {"hann:", "takes no parameter"},
      {"blackman:0", "takes no parameter"},
      {"tukey:", "not a decimal number"},
      {"tukey:1.5", "[0, 1]"},
      {"tukey:-0.1", "[0, 1]"},
      {"tukey:1.0000001", "[0, 1]"},
      {"tukey:0.5:1", "not a decimal number"},
      {"tukey:0x1", "not a decimal number"},
      {"tukey:.", "not a decimal number"},
      {"tukey: 0.5", "not a decimal number"},
      {"kaiser:101", "[0, 100]"},
      {"kaiser:100.5", "[0, 100]"},
      {"kaiser:-1", "[0, 100]"},
      {"kaiser:abc", "not a decimal number"},
      {"kaiser:1e2", "not a decimal number"},
      {"kaiser:nan", "not a decimal number"},
      {"kaiser:inf", "not a decimal number"},
      {"kaiser:8,", "not a decimal number"},
      {"kaiser:--8", "not a decimal number"},
  };
  for (const BAD& c : cases) {
    // A value that no row spells, so that even a partial write to window shows in the last check.
    DATA_WINDOW window = windowOf(WINDOW_KIND::KAISER, 42);
    std::string message;
    EXPECT_FALSE(parseDataWindow(c.text, window, message)) << c.text;
    // The message has to quote the whole text, not just the parameter; for the empty text that
    // means a bare pair of quotes.
    EXPECT_NE(message.find("\"" + std::string(c.text) + "\""), std::string::npos)
        << c.text << " -> " << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << c.text << " -> " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(window, windowOf(WINDOW_KIND::KAISER, 42)) << c.text;
  }
}

}  // namespace
