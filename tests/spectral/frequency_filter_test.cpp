// The radial filters against their formulas written out in the test, on
// small even, odd and non-square spectra, and the parsers of their
// command-line values, with a table of refused values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FREQUENCY_FILTER.h"
#include "fft_reference.h"
#include "filter_reference.h"

namespace {

// Checks the radial filter weights and the parsers that read filter settings from text. The
// parameterised test fills a table for each reference filter and compares each shifted cell with
// filterWeight at that cell's radius. Plain tests then pin the weights at the cutoff and at zero
// frequency, and the fields that equality takes into account. The parsers are run on accepted
// values and on a table of refused ones, where the outputs must keep their old values and the
// message must name the option and the text.
class FrequencyFilterTest : public testing::TestWithParam<Size> {};

TEST_P(FrequencyFilterTest, EveryKindAndShapeFollowsItsFormulaInTheShiftedLayout) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  for (const FREQUENCY_FILTER& filter : reference::everyFilter()) {
    FIELD_2D table;
    // The table goes in empty, so fill has to give it its size as well as its weights.
    filter.fill(w, h, table);
    ASSERT_EQ(table.xRes(), w);
    ASSERT_EQ(table.yRes(), h);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // shiftedSource turns a cell of the shifted layout into the DFT element shown there, which
        // is the index radiusOf expects.
        const double f = reference::radiusOf(shiftedSource(x, w), shiftedSource(y, h), w, h);
        EXPECT_NEAR(table(x, y), reference::filterWeight(filter, f), 1e-7)
            << reference::filterName(filter) << " at cell " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrequencyFilterTest,
                         testing::Values(Size{5, 3}, Size{6, 4}, Size{7, 9}, Size{8, 5}), sizeName);

TEST(FrequencyFilter, WeightsAtTheCutoffAndAtZero) {
  FREQUENCY_FILTER filter;
  // Period 10 puts the cutoff at 0.1 cycles per pixel, so the frequencies 0.1 and 0.2 below are
  // one and two times the cutoff.
  filter.period = 10;
  filter.kind = FILTER_KIND::LOW;
  filter.shape = FILTER_SHAPE::GAUSSIAN;
  EXPECT_NEAR(filter.weight(0.1), std::exp(-0.5), 1e-12);
  filter.shape = FILTER_SHAPE::BUTTERWORTH;
  for (int order : {1, 2, 5}) {
    filter.order = order;
    // At the cutoff the ratio is 1 and any power of it is 1, so the weight is one half for each
    // order. At twice the cutoff it depends on the order: 1 / 17 for order 2.
    EXPECT_NEAR(filter.weight(0.1), 0.5, 1e-12) << order;
    EXPECT_NEAR(filter.weight(0.2), 1 / (1 + std::pow(2.0, 2 * order)), 1e-12) << order;
  }
  filter.kind = FILTER_KIND::HIGH;
  for (FILTER_SHAPE shape :
       {FILTER_SHAPE::IDEAL, FILTER_SHAPE::GAUSSIAN, FILTER_SHAPE::BUTTERWORTH}) {
    filter.shape = shape;
    // The low pass is exactly 1 at zero for each shape, so one minus it is exactly 0 and needs no
    // tolerance.
    EXPECT_EQ(filter.weight(0), 0) << shapeName(shape);  // a high pass removes the mean
  }
  filter.kind = FILTER_KIND::NONE;
  EXPECT_EQ(filter.weight(0.3), 1);
}

TEST(FrequencyFilter, EqualityLooksOnlyAtWhatTheKindUses) {
  FREQUENCY_FILTER a, b;
  b.period = 99;
  b.shape = FILTER_SHAPE::IDEAL;
  EXPECT_EQ(a, b);  // both pass everything
  a.kind = b.kind = FILTER_KIND::LOW;
  // The period and shape set above now count, because a low pass reads both.
  EXPECT_NE(a, b);
  b = a;
  b.order = 7;  // Gaussian: the order is not used
  EXPECT_EQ(a, b);
  // b still carries order 7 from above, and Butterworth is the shape that uses it.
  b.shape = a.shape = FILTER_SHAPE::BUTTERWORTH;
  EXPECT_NE(a, b);
  b = a;
  a.kind = b.kind = FILTER_KIND::BAND;
  b.bandLong = a.bandLong + 1;
  EXPECT_NE(a, b);
}

TEST(FilterArguments, AcceptedValues) {
  std::string error;
  double period = 0;
  ASSERT_TRUE(parsePeriod("--lowpass", "8", period, error)) << error;
  EXPECT_EQ(period, 8);
  ASSERT_TRUE(parsePeriod("--highpass", "2.5", period, error)) << error;
  EXPECT_EQ(period, 2.5);
  // Exponents are fine for a period, unlike for the parameter of a data window.
  ASSERT_TRUE(parsePeriod("--highpass", "1e1", period, error)) << error;
  EXPECT_EQ(period, 10);

  double shortPeriod = 0, longPeriod = 0;
  ASSERT_TRUE(parseBand("--bandpass", "4:16", shortPeriod, longPeriod, error)) << error;
  EXPECT_EQ(shortPeriod, 4);
  EXPECT_EQ(longPeriod, 16);
  ASSERT_TRUE(parseBand("--bandpass", "2.5:3", shortPeriod, longPeriod, error)) << error;
  EXPECT_EQ(shortPeriod, 2.5);
  EXPECT_EQ(longPeriod, 3);

  FILTER_SHAPE shape = FILTER_SHAPE::IDEAL;
  // 9 is neither a default nor a value parsed below, which shows who writes the order: "gaussian"
  // leaves it alone, while a bare "butterworth" sets it to 2.
  int order = 9;
  ASSERT_TRUE(parseShape("gaussian", shape, order, error)) << error;
  EXPECT_EQ(shape, FILTER_SHAPE::GAUSSIAN);
  EXPECT_EQ(order, 9);
  ASSERT_TRUE(parseShape("ideal", shape, order, error)) << error;
  EXPECT_EQ(shape, FILTER_SHAPE::IDEAL);
  ASSERT_TRUE(parseShape("butterworth", shape, order, error)) << error;
  EXPECT_EQ(shape, FILTER_SHAPE::BUTTERWORTH);
  EXPECT_EQ(order, 2);
  ASSERT_TRUE(parseShape("butterworth:5", shape, order, error)) << error;
  EXPECT_EQ(order, 5);
  // 64 is the highest order accepted; the refused table holds 65.
  ASSERT_TRUE(parseShape("butterworth:64", shape, order, error)) << error;
  EXPECT_EQ(order, 64);
}

// what picks the parser under test; anything other than "period" or "band" goes to parseShape.
struct REFUSED {
  const char* what;  // "period", "band", "shape"
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// REFUSED. It makes a failing row print as its text instead of raw bytes.
void PrintTo(const REFUSED& r, std::ostream* os) {
  *os << r.what << " '" << r.text << "'";
}

class RefusedFilterArgument : public testing::TestWithParam<REFUSED> {};

TEST_P(RefusedFilterArgument, FailsNamingTheValueAndChangesNothing) {
  const REFUSED refused = GetParam();
  const std::string what = refused.what;
  std::string error;
  // Starts as true so that only a parser's own refusal can satisfy the final check.
  bool accepted = true;
  if (what == "period") {
    double period = 42;
    accepted = parsePeriod("--lowpass", refused.text, period, error);
    EXPECT_EQ(period, 42);
    EXPECT_NE(error.find("--lowpass"), std::string::npos) << error;
  } else if (what == "band") {
    // Two different values, so that a swap shows as well as a write of just one half, as "4:"
    // might cause.
    double a = 42, b = 43;
    accepted = parseBand("--bandpass", refused.text, a, b, error);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 43);
    EXPECT_NE(error.find("--bandpass"), std::string::npos) << error;
  } else {
    FILTER_SHAPE shape = FILTER_SHAPE::IDEAL;
    int order = 42;
    accepted = parseShape(refused.text, shape, order, error);
    EXPECT_EQ(shape, FILTER_SHAPE::IDEAL);
    EXPECT_EQ(order, 42);
    // parseShape is not told the option's name, unlike the other two parsers, yet its message must
    // contain it.
    EXPECT_NE(error.find("--shape"), std::string::npos) << error;
  }
  EXPECT_FALSE(accepted);
  EXPECT_NE(error.find(std::string("'") + refused.text + "'"), std::string::npos) << error;
}

// Some rows sit just past a limit: "4:4" shows that the short period must be strictly below the
// long one, "1e999" is too large for a double, and "butterworth:99999999999" does not fit a 32-bit
// int. "8px" and " 8" show that the whole text has to be the number.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFilterArgument,
    testing::Values(REFUSED{"period", "0"}, REFUSED{"period", "-3"}, REFUSED{"period", ""},
                    REFUSED{"period", "abc"}, REFUSED{"period", "8px"}, REFUSED{"period", " 8"},
                    REFUSED{"period", "nan"}, REFUSED{"period", "inf"}, REFUSED{"period", "1e999"},
                    REFUSED{"band", "8"}, REFUSED{"band", "16:4"}, REFUSED{"band", "4:4"},
                    REFUSED{"band", "4:"}, REFUSED{"band", ":16"}, REFUSED{"band", "0:4"},
                    REFUSED{"band", "-4:4"}, REFUSED{"band", "a:16"}, REFUSED{"band", "4:16:32"},
                    REFUSED{"shape", "box"}, REFUSED{"shape", "Gaussian"}, REFUSED{"shape", ""},
                    REFUSED{"shape", "ideal:2"}, REFUSED{"shape", "butterworth:"},
                    REFUSED{"shape", "butterworth:0"}, REFUSED{"shape", "butterworth:65"},
                    REFUSED{"shape", "butterworth:2.5"}, REFUSED{"shape", "butterworth:-1"},
                    REFUSED{"shape", "butterworth:x"},
                    REFUSED{"shape", "butterworth:99999999999"}));

}  // namespace
