// The views of the filtered picture and of the analysis against their
// formulas, evaluated here cell by cell from the naive DFT and inverse, on
// small even, odd and non-square fields.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "FOURIER_ANALYSIS.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "FREQUENCY_FILTER.h"
#include "VIEW_MAPS.h"
#include "fft_reference.h"
#include "spectral_fixtures.h"
#include "filter_reference.h"
#include "temp_dir.h"

namespace {

using reference::COMPLEX;

// Takes small fields through the forward transform, then mask and filter, then a view, and holds
// the cells against values worked out separately. FILTERED_FIELD::update has to run before its
// filtered field or difference is read, just as PERIODIC_SMOOTH::decompose comes before its parts.
// Each view call overwrites the cells and range it is given, so one pair serves several calls in a
// row. The parameter's x and y are the field's width and height; the analysis views use one fixed
// size instead.
class FilterViewsTest : public testing::TestWithParam<Size> {};

TEST_P(FilterViewsTest, AllPassGivesAFlatDifference) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 9);
  REAL_FFT spectrum;
  spectrum.forward(f);
  FILTERED_FIELD filtered;
  filtered.update(spectrum, PASS_MASK(w, h), FREQUENCY_FILTER());
  FIELD_2D view;
  VIEW_RANGE range;
  differenceView(filtered.difference(f), f, view, range);
  // Exact, not near: the transform there and back leaves rounding in f - g, and dividing that by
  // its own largest magnitude would spread noise over the full range instead of a flat 0.5.
  for (int i = 0; i < w * h; i++) {
    EXPECT_EQ(view[i], 0.5f) << i;
  }
}

TEST_P(FilterViewsTest, WeightedSpectrumIsTheMagnitudeViewOfTheFilteredFieldsDft) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 17);
  REAL_FFT spectrum;
  spectrum.forward(f);
  TempDir folder;
  PASS_MASK mask;
  std::string error;
  ASSERT_TRUE(loadLopsidedMask(w, h, folder, mask, error)) << error;
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::HIGH;
  filter.shape = FILTER_SHAPE::BUTTERWORTH;
  filter.period = 3;
  // The reference g: the inverse transform of f's DFT with each frequency (k, l) multiplied by the
  // mask's weight and the filter's.
  const std::vector<COMPLEX> expected = weightedInverse(f, [&](int k, int l) {
    return maskWeight(mask, k, l) *
           reference::filterWeight(filter, reference::radiusOf(k, l, w, h));
  });
  // the weighted spectrum view: the magnitude view of g's own DFT
  FIELD_2D view;
  VIEW_RANGE range;
  weightedSpectrumView(spectrum, mask, filter, view, range);
  FIELD_2D g(w, h);
  for (int i = 0; i < w * h; i++) {
    // Keeping only the real part averages each frequency's weight with that of its mirror (-k,
    // -l), so weights 1 and 0 both act as 0.5. The view has to show this averaged spectrum when
    // the mask is not its own mirror.
    g[i] = static_cast<float>(expected[i].real());
  }
  const std::vector<COMPLEX> dftOfG = naiveDFT(g);
  double largest = 0;
  for (const COMPLEX& c : dftOfG) {
    largest = std::max(largest, std::log(1 + std::abs(c)));
  }
  EXPECT_NEAR(range.high, largest, 1e-5);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The view has frequency 0 moved to the middle, so shiftedSource turns a view column or row
      // back into its DFT index.
      const COMPLEX e = dftOfG[shiftedSource(y, h) * w + shiftedSource(x, w)];
      EXPECT_NEAR(view(x, y), std::log(1 + std::abs(e)) / largest, 1e-5) << x << "," << y;
    }
  }
}

TEST_P(FilterViewsTest, FilteredDifferenceAndMaskFollowTheirFormulas) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  FIELD_2D f = lopsidedField(w, h, 29);
  f *= 40.0f;
  f += -7.0f;  // a raw field's range, not [0, 1]
  REAL_FFT spectrum;
  spectrum.forward(f);
  PASS_MASK mask(w, h);
  MASK_BRUSH brush;
  brush.radius = 1;
  brush.soft = true;
  mask.paint(1, 0, brush);
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  filter.shape = FILTER_SHAPE::GAUSSIAN;
  filter.period = 3;
  FILTERED_FIELD filtered;
  filtered.update(spectrum, mask, filter);
  const FIELD_2D& g = filtered.filtered();

  // The extremes come from f and not from g, because the raw views below are stretched by the
  // unfiltered field.
  double low = f[0], high = f[0], largestF = 0, largestD = 0;
  for (int i = 0; i < w * h; i++) {
    low = std::min(low, static_cast<double>(f[i]));
    high = std::max(high, static_cast<double>(f[i]));
    largestF = std::max(largestF, std::fabs(static_cast<double>(f[i])));
    largestD = std::max(largestD, std::fabs(static_cast<double>(f[i]) - g[i]));
  }
  // Makes sure that the mask and filter really changed the field; otherwise the difference check
  // would divide by mere rounding.
  ASSERT_GT(largestD, 1e-3 * largestF);

  FIELD_2D view;
  VIEW_RANGE range;
  filteredView(g, true, f, view, range);
  for (int i = 0; i < w * h; i++) {
    // g may pass f's extremes and then leave the range 0 to 1. With extremes -7 and 33, a g of 13
    // shows as (13 + 7) / 40 = 0.5.
    EXPECT_NEAR(view[i], (g[i] - low) / (high - low), 1e-6) << "filtered " << i;
  }
  EXPECT_NEAR(range.low, low, 1e-6);
  EXPECT_NEAR(range.high, high, 1e-6);
  filteredView(g, false, f, view, range);
  for (int i = 0; i < w * h; i++) {
    // For a picture no stretch is applied, so the cells must be g's very values.
    EXPECT_EQ(view[i], g[i]) << "filtered picture " << i;
  }

  differenceView(filtered.difference(f), f, view, range);
  for (int i = 0; i < w * h; i++) {
    // Cells the filter left alone sit at 0.5, and the largest change in either direction reaches 0
    // or 1.
    EXPECT_NEAR(view[i], 0.5 + 0.5 * (f[i] - g[i]) / largestD, 1e-6) << "difference " << i;
  }

  weightsView(mask, filter, view, range);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The mask's weights are stored in the view's placement and read at (x, y) directly, while
      // the filter's radius needs the DFT indices behind that cell.
      const double expected =
          mask.weights()(x, y) *
          reference::filterWeight(
              filter, reference::radiusOf(shiftedSource(x, w), shiftedSource(y, h), w, h));
      EXPECT_NEAR(view(x, y), expected, 1e-7) << "mask " << x << "," << y;
    }
  }
}

// Odd and even lengths shift by different halves, so the sizes mix both, with fields wider than
// high and one higher than wide.
INSTANTIATE_TEST_SUITE_P(Sizes, FilterViewsTest,
                         testing::Values(Size{5, 3}, Size{6, 4}, Size{7, 9}, Size{8, 5}), sizeName);

TEST(AnalysisViews, WindowedPeriodicAndSmoothFollowTheirFormulas) {
  const int w = 9, h = 5;
  const FIELD_2D f = slopedField(w, h, 8);
  double mean = 0, largestF = 0;
  for (int i = 0; i < w * h; i++) {
    mean += f[i] / (w * h);
    largestF = std::max(largestF, std::fabs(static_cast<double>(f[i])));
  }
  FIELD_2D out;
  VIEW_RANGE range;
  // windowed without a window: f - mean f over its largest magnitude
  windowedView(f, ANALYSIS::periodicSmooth(), out, range);
  // The scale is the largest distance from the mean, not the largest value, so the mean itself
  // shows as 0.5.
  double largest = 0;
  for (int i = 0; i < w * h; i++) {
    largest = std::max(largest, std::fabs(f[i] - mean));
  }
  for (int i = 0; i < w * h; i++) {
    EXPECT_NEAR(out[i], 0.5 + 0.5 * (f[i] - mean) / largest, 1e-6) << i;
  }
  // with a Blackman window: its ends are 0 (up to rounding), so the corners sit at 0.5
  windowedView(f, ANALYSIS::windowed(DATA_WINDOW{WINDOW_KIND::BLACKMAN, 0}), out, range);
  EXPECT_NEAR(out(0, 0), 0.5, 1e-6);
  EXPECT_NEAR(out(w - 1, h - 1), 0.5, 1e-6);

  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(f);
  // Both parts are bound by reference, and their last reads come before the same object decomposes
  // the flat picture below.
  const std::vector<double>& s = decomposition.smooth();
  const std::vector<double>& p = decomposition.periodic();
  double low = f[0], high = f[0], largestS = 0;
  for (int i = 0; i < w * h; i++) {
    low = std::min(low, static_cast<double>(f[i]));
    high = std::max(high, static_cast<double>(f[i]));
    largestS = std::max(largestS, std::fabs(s[i]));
  }
  periodicView(decomposition, f, true, out, range);
  for (int i = 0; i < w * h; i++) {
    // Stretched by f's extremes and not the periodic part's own, so that it can be compared with
    // the picture cell for cell.
    EXPECT_NEAR(out[i], (p[i] - low) / (high - low), 1e-6) << i;
  }
  periodicView(decomposition, f, false, out, range);
  for (int i = 0; i < w * h; i++) {
    EXPECT_NEAR(out[i], p[i], 1e-6) << i;
  }
  smoothView(decomposition, f, out, range);
  for (int i = 0; i < w * h; i++) {
    // The smooth part takes either sign and is shown around 0.5, scaled by its own largest
    // magnitude.
    EXPECT_NEAR(out[i], 0.5 + 0.5 * s[i] / largestS, 1e-6) << i;
  }

  // a constant picture: nothing to show, 0.5 everywhere
  FIELD_2D flat(w, h);
  flat = 0.25f;
  windowedView(flat, ANALYSIS::none(), out, range);
  decomposition.decompose(flat);
  // A second output, so that the windowed and the smooth view can be checked in one loop.
  FIELD_2D smooth;
  smoothView(decomposition, flat, smooth, range);
  for (int i = 0; i < w * h; i++) {
    // With the mean removed every cell is 0 and so is the largest magnitude; the views must give
    // 0.5 here and not the NaN of 0 / 0.
    EXPECT_EQ(out[i], 0.5f) << i;
    EXPECT_EQ(smooth[i], 0.5f) << i;
  }
}

}  // namespace
