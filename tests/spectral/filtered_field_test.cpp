// The filtered field against the naive DFT and a naive complex inverse in
// the test, for every filter, for painted and loaded (asymmetric) masks, on
// small even, odd and non-square fields;
// a band pass against cosine gratings inside and outside the band.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "FREQUENCY_FILTER.h"
#include "fft_reference.h"
#include "spectral_fixtures.h"
#include "filter_reference.h"
#include "temp_dir.h"

namespace {

using reference::COMPLEX;

// Runs a field through its forward transform, a pass mask and a radial filter, and compares the
// filtered field with the real part of a complex inverse that weightedInverse builds from weights
// computed here. Each field is transformed once, and update then combines that spectrum with the
// mask and filter it is given. The expected weight is filterWeight at the element's radius, times
// maskWeight where a mask was painted or loaded. The band-pass test measures the amplitude left of
// single gratings instead. This helper loops over g's cells, so expected must hold at least as
// many values, in the same row order.
void expectRealPartOf(const std::vector<COMPLEX>& expected, const FIELD_2D& g, double tolerance,
                      const std::string& what) {
  for (int i = 0; i < g.totalCells(); i++) {
    EXPECT_NEAR(g[i], expected[i].real(), tolerance) << what << " at cell " << i;
  }
}

// The sizes cover odd by odd, even by even and even by odd, none of them square. They stay small
// because a naive inverse takes (w h) squared steps.
class FilteredFieldTest : public testing::TestWithParam<Size> {};

TEST_P(FilteredFieldTest, EveryFilterGivesTheRealPartOfTheNaiveInverse) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 5);
  REAL_FFT spectrum;
  spectrum.forward(f);
  // A new mask lets everything through, so the expected weights below leave it out.
  const PASS_MASK mask(w, h);
  FILTERED_FIELD filtered;
  for (const FREQUENCY_FILTER& filter : reference::everyFilter()) {
    filtered.update(spectrum, mask, filter);
    // k and l count DFT elements from zero frequency, not shifted cells. radiusOf folds the upper
    // half back: element 4 of 5 stands for frequency -1, which is 0.2 cycles per pixel.
    const std::vector<COMPLEX> expected = weightedInverse(f, [&](int k, int l) {
      return reference::filterWeight(filter, reference::radiusOf(k, l, w, h));
    });
    expectRealPartOf(expected, filtered.filtered(), 1e-5, reference::filterName(filter));
  }
}

TEST_P(FilteredFieldTest, AllPassGivesThePictureBackAndAFlatDifference) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 9);
  REAL_FFT spectrum;
  spectrum.forward(f);
  FILTERED_FIELD filtered;
  // A default filter is of the kind that passes everything, and so does a new mask, which makes
  // the whole path an identity up to rounding.
  filtered.update(spectrum, PASS_MASK(w, h), FREQUENCY_FILTER());
  const FIELD_2D& g = filtered.filtered();
  ASSERT_EQ(g.xRes(), w);
  ASSERT_EQ(g.yRes(), h);
  for (int i = 0; i < w * h; i++) {
    EXPECT_NEAR(g[i], f[i], 1e-6) << i;
  }
  const FIELD_2D& d = filtered.difference(f);
  for (int i = 0; i < w * h; i++) {
    EXPECT_NEAR(d[i], 0.0f, 1e-6) << i;
  }
}

TEST_P(FilteredFieldTest, PaintedStrokeOffTheCentreKeepsTheFieldReal) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 13);
  REAL_FFT spectrum;
  spectrum.forward(f);
  FILTERED_FIELD filtered;
  for (bool soft : {false, true}) {
    PASS_MASK mask(w, h);
    MASK_BRUSH brush;
    brush.radius = 1.5;
    brush.soft = soft;
    mask.paintLine(0, 0, w / 2 - 1, h - 1, brush);  // wholly on one side of the centre
    // The inverse is real only if each element and its conjugate get the same weight, so a stroke
    // on one side must also have written the mirrored cells.
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        EXPECT_EQ(mask.weights()(x, y),
                  mask.weights()(reference::conjugateCell(x, w), reference::conjugateCell(y, h)))
            << "cell " << x << "," << y;
      }
    }
    FREQUENCY_FILTER filter;
    filter.kind = FILTER_KIND::LOW;
    filter.period = 2.5;
    filtered.update(spectrum, mask, filter);
    const std::vector<COMPLEX> expected = weightedInverse(f, [&](int k, int l) {
      // maskWeight takes DFT indices like the filter does, while mask.weights() above is indexed
      // by shifted cells. The two weights multiply.
      return maskWeight(mask, k, l) *
             reference::filterWeight(filter, reference::radiusOf(k, l, w, h));
    });
    double largest = 0;
    for (const COMPLEX& c : expected) {
      largest = std::max(largest, std::abs(c));
    }
    // This checks the expected values themselves: with a symmetric mask their imaginary parts
    // vanish, so comparing only real parts below hides nothing. The bound follows the largest
    // value but never drops below 1e-12.
    for (const COMPLEX& c : expected) {
      EXPECT_LT(std::fabs(c.imag()), 1e-12 * std::max(1.0, largest));
    }
    expectRealPartOf(expected, filtered.filtered(), 1e-5, soft ? "soft" : "hard");
  }
}

// With unequal weights on a conjugate pair the inverse is complex. Its real part is what the
// average of the two weights would give: 1 and 0 on a pair act like 0.5 on both.
TEST_P(FilteredFieldTest, AsymmetricLoadedMaskGivesTheRealPartOfTheInverse) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 17);
  REAL_FFT spectrum;
  spectrum.forward(f);
  TempDir folder;
  PASS_MASK mask;
  std::string error;
  ASSERT_TRUE(loadLopsidedMask(w, h, folder, mask, error)) << error;
  // Makes sure the loaded mask really differs from its mirror image; with a symmetric one the test
  // would pass without trying the case it is for.
  bool asymmetric = false;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      asymmetric =
          asymmetric || mask.weights()(x, y) != mask.weights()(reference::conjugateCell(x, w),
                                                               reference::conjugateCell(y, h));
    }
  }
  ASSERT_TRUE(asymmetric);
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::HIGH;
  filter.shape = FILTER_SHAPE::BUTTERWORTH;
  filter.period = 3;
  FILTERED_FIELD filtered;
  filtered.update(spectrum, mask, filter);
  const std::vector<COMPLEX> expected = weightedInverse(f, [&](int k, int l) {
    return maskWeight(mask, k, l) *
           reference::filterWeight(filter, reference::radiusOf(k, l, w, h));
  });
  expectRealPartOf(expected, filtered.filtered(), 1e-5, "asymmetric mask");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilteredFieldTest,
                         testing::Values(Size{5, 3}, Size{6, 4}, Size{7, 9}, Size{8, 5}), sizeName);

TEST(FilteredField, FollowsEveryChangeOfMaskFilterAndSize) {
  // One object through changes, as the explorer keeps it: a stale filter
  // table or size would show here.
  FILTERED_FIELD filtered;
  // Goes from 24 cells to 35 and back to 24, so storage has to follow the size both up and down.
  for (Size size : {Size{6, 4}, Size{5, 7}, Size{6, 4}}) {
    const FIELD_2D f = lopsidedField(size.x, size.y, size.x);
    REAL_FFT spectrum;
    spectrum.forward(f);
    PASS_MASK mask(size.x, size.y);
    for (const FREQUENCY_FILTER& filter : reference::everyFilter()) {
      MASK_BRUSH brush;
      brush.radius = 0;
      // The mask outlives the filter loop, so strokes pile up while the filters change. The order
      // picks the column, 1 or 3 for the first twelve filters.
      mask.paint(filter.order % size.x, 1, brush);
      filtered.update(spectrum, mask, filter);
      const std::vector<COMPLEX> expected = weightedInverse(f, [&](int k, int l) {
        return maskWeight(mask, k, l) *
               reference::filterWeight(filter, reference::radiusOf(k, l, size.x, size.y));
      });
      expectRealPartOf(expected, filtered.filtered(), 1e-5, reference::filterName(filter));
    }
  }
}

// Amplitude of f's cosine at (k, l) cycles over the field, through the naive
// DFT: 1 for cos(2 pi (k x / w + l y / h)).
double amplitude(const FIELD_2D& f, int k, int l) {
  const std::vector<COMPLEX> dft = naiveDFT(f);
  // A cosine splits evenly between an element and its conjugate, w h / 2 each: 960 in a 48 x 40
  // field. This does not hold at zero frequency or at half the sampling rate, where a single
  // element holds it all.
  return 2 * std::abs(dft[l * f.xRes() + k]) / f.totalCells();
}

TEST(FilteredField, BandPassKeepsPeriodsBetweenItsTwoPeriods) {
  // 48 x 40: gratings along x of periods 3, 6, 12, 24 and 48 pixels
  const int w = 48, h = 40;
  const double pi = 3.14159265358979323846;
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::BAND;
  filter.bandShort = 5;
  filter.bandLong = 20;
  for (FILTER_SHAPE shape :
       {FILTER_SHAPE::IDEAL, FILTER_SHAPE::GAUSSIAN, FILTER_SHAPE::BUTTERWORTH}) {
    filter.shape = shape;
    filter.order = 4;
    for (int period : {3, 6, 12, 24, 48}) {
      FIELD_2D f(w, h);
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          // The phase of 0.3 has no effect on the result, since amplitude takes the modulus.
          f(x, y) = static_cast<float>(std::cos(2 * pi * x / period + 0.3));
        }
      }
      REAL_FFT spectrum;
      spectrum.forward(f);
      FILTERED_FIELD filtered;
      filtered.update(spectrum, PASS_MASK(w, h), filter);
      const double kept = amplitude(filtered.filtered(), w / period, 0);
      const double expected = reference::filterWeight(filter, 1.0 / period);
      EXPECT_NEAR(kept, expected, 1e-5) << shapeName(shape) << " period " << period;
      const bool inside = period > 5 && period < 20;
      if (shape == FILTER_SHAPE::IDEAL) {
        EXPECT_NEAR(kept, inside ? 1 : 0, 1e-5) << "ideal, period " << period;
      } else if (inside) {
        // The soft shapes dip inside the band too, so only half is asked for. Gaussian at period 6
        // keeps exp(-0.347), about 0.71, from the short cutoff and nearly all from the long one,
        // about 0.70 together.
        EXPECT_GT(kept, 0.5) << shapeName(shape) << " period " << period;
      } else {
        EXPECT_LT(kept, 0.5) << shapeName(shape) << " period " << period;
      }
    }
  }
}

}  // namespace
