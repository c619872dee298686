// The spectrum and picture views against the naive DFT and the formulas,
// evaluated here cell by cell, on small even, odd and non-square fields;
// the magnitude view made a row at a time against the whole view, and its
// picture written from rows against the picture of the whole view.
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "REAL_FFT.h"
#include "VIEW_MAPS.h"
#include "VIEW_PNG.h"
#include "fft_reference.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

const double kPi = 3.14159265358979323846;

// Each TEST_P below runs once for every Size in the Sizes list, so an edge case such as a single
// row or column is added there and reaches all of them.
class ViewMapsTest : public testing::TestWithParam<Size> {};

// The element of the naive DFT that shifted cell (x, y) shows.
std::complex<double> shownElement(const std::vector<std::complex<double>>& dft, int w, int h, int x,
                                  int y) {
  // The DFT is stored row by row, w elements to a row, so the source row is multiplied by w before
  // the source column is added.
  return dft[shiftedSource(y, h) * w + shiftedSource(x, w)];
}

TEST_P(ViewMapsTest, HalfSpectrumGivesEveryElementOfTheNaiveDft) {
  const Size size = GetParam();
  const FIELD_2D f = lopsidedField(size.x, size.y, 7);
  const std::vector<std::complex<double>> dft = naiveDFT(f);
  REAL_FFT spectrum;
  spectrum.forward(f);
  for (int l = 0; l < size.y; l++) {
    // k runs over the full width, so the columns past size.x / 2 are checked too; a real field
    // makes them conjugates of others. At 6 x 5, element (5, 1) is the conjugate of (1, 4).
    for (int k = 0; k < size.x; k++) {
      const std::complex<double> expected = dft[l * size.x + k];
      EXPECT_NEAR(spectrum.at(k, l).real(), expected.real(), 1e-9) << k << "," << l;
      EXPECT_NEAR(spectrum.at(k, l).imag(), expected.imag(), 1e-9) << k << "," << l;
    }
  }
}

TEST_P(ViewMapsTest, InverseOfTheHalfSpectrumGivesTheCellsBack) {
  const Size size = GetParam();
  const FIELD_2D f = lopsidedField(size.x, size.y, 3);
  REAL_FFT spectrum;
  spectrum.forward(f);
  std::vector<double> back(size.x * size.y);
  spectrum.inverse(spectrum.half(), back.data());
  for (int i = 0; i < size.x * size.y; i++) {
    // The cells are compared without any scaling here, so forward and inverse together must
    // already carry the 1 / (width * height) factor.
    EXPECT_NEAR(back[i], f[i], 1e-6) << i;
  }
}

TEST_P(ViewMapsTest, SpectrumViewsFollowTheirFormulas) {
  const Size size = GetParam();
  const int w = size.x;
  const int h = size.y;
  const FIELD_2D f = lopsidedField(w, h, 11);
  const std::vector<std::complex<double>> dft = naiveDFT(f);
  double largestAbs = 0, largestRe = 0, largestIm = 0;
  // Compresses the size but keeps the sign: 3 gives log 4, about 1.386, and -3 gives about -1.386.
  // The logarithm's argument is at least 1, so 0 maps to 0.
  auto signedLog = [](double v) { return (v < 0 ? -1 : 1) * std::log(1 + std::fabs(v)); };
  for (const std::complex<double>& e : dft) {
    largestAbs = std::max(largestAbs, std::abs(e));
    largestRe = std::max(largestRe, std::fabs(signedLog(e.real())));
    largestIm = std::max(largestIm, std::fabs(signedLog(e.imag())));
  }
  REAL_FFT spectrum;
  spectrum.forward(f);
  FIELD_2D magnitude, phase, real, imaginary;
  VIEW_RANGE range;
  spectrumView(spectrum, SPECTRUM_VIEW::MAGNITUDE, magnitude, range);
  // Checked before the next call, because the later views write into the same range. The high end
  // is the logarithm itself, not the 0 to 1 value the cells hold.
  EXPECT_NEAR(range.high, std::log(1 + largestAbs), 1e-9);
  spectrumView(spectrum, SPECTRUM_VIEW::PHASE, phase, range);
  spectrumView(spectrum, SPECTRUM_VIEW::REAL, real, range);
  spectrumView(spectrum, SPECTRUM_VIEW::IMAGINARY, imaginary, range);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const std::complex<double> e = shownElement(dft, w, h, x, y);
      EXPECT_NEAR(magnitude(x, y), std::log(1 + std::abs(e)) / std::log(1 + largestAbs), 1e-6);
      // An element that is zero but for rounding has a meaningless angle, so anything below a
      // millionth of the largest counts as angle 0, which is shown as 0.5.
      double angle = std::abs(e) < 1e-6 * largestAbs ? 0 : std::atan2(e.imag(), e.real());
      // compared around the circle: a negative real element is at pi or,
      // by a rounding sign, -pi
      const double turn = phase(x, y) - (angle + kPi) / (2 * kPi);
      // Taking off the nearest whole turn makes 0 and 1 the same phase: a view cell of 1 against
      // an expected 0 leaves 1 - 1 = 0.
      EXPECT_NEAR(turn - std::round(turn), 0, 1e-6) << x << "," << y;
      // Zero lands on 0.5 and the largest size on 0 or 1 by its sign: with largestRe 2, the values
      // -2, 0 and 2 show as 0, 0.5 and 1.
      EXPECT_NEAR(real(x, y), 0.5 + 0.5 * signedLog(e.real()) / largestRe, 1e-6);
      EXPECT_NEAR(imaginary(x, y), 0.5 + 0.5 * signedLog(e.imag()) / largestIm, 1e-6);
    }
  }
}

// Even, odd and mixed sides, a single column and a single row. The list also applies to the TEST_P
// that follows it.
INSTANTIATE_TEST_SUITE_P(Sizes, ViewMapsTest,
                         testing::Values(Size{4, 4}, Size{5, 3}, Size{6, 5}, Size{7, 9}, Size{1, 6},
                                         Size{8, 1}),
                         sizeName);

TEST_P(ViewMapsTest, MagnitudeRowsAreTheRowsOfTheWholeView) {
  const Size size = GetParam();
  const FIELD_2D f = lopsidedField(size.x, size.y, 13);
  REAL_FFT spectrum;
  spectrum.forward(f);
  FIELD_2D whole;
  VIEW_RANGE range;
  spectrumView(spectrum, SPECTRUM_VIEW::MAGNITUDE, whole, range);
  const MAGNITUDE_ROWS rows(spectrum);
  // Equality is exact here and for the cells, with no tolerance: the row path has to reach the
  // same floating-point results as the whole view. The range is read before any row is made.
  EXPECT_EQ(rows.range().high, range.high);
  EXPECT_EQ(rows.range().unit, range.unit);
  std::vector<float> row(static_cast<size_t>(size.x));
  for (int y = 0; y < size.y; y++) {
    rows.row(y, row.data());
    for (int x = 0; x < size.x; x++) ASSERT_EQ(row[x], whole(x, y)) << x << "," << y;
  }
}

TEST(ViewMaps, APictureWrittenFromRowsIsThePictureOfTheWholeView) {
  // lopsided, with a missing cell and values outside [0, 1]
  FIELD_2D view(7, 4);
  // Runs from -0.2 to 3.31, so the first two cells fall below 0 and those from index 10 on lie
  // above 1.
  for (int i = 0; i < view.totalCells(); i++) view[i] = 0.13f * i - 0.2f;
  view(5, 1) = std::numeric_limits<float>::quiet_NaN();
  TempDir folder;
  for (COLORMAP map : {COLORMAP::GREY, COLORMAP::VIRIDIS}) {
    const std::string whole = folder.file("whole.png"), fromRows = folder.file("rows.png");
    std::string reason;
    FILE* file = std::fopen(whole.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeViewPng(file, view, map, reason)) << reason;
    // Closing flushes the buffered bytes, which must be on disk before readBytes compares the two
    // files.
    std::fclose(file);
    file = std::fopen(fromRows.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeViewPngRows(
        file, view.xRes(), view.yRes(),
        [&](int y, float* out) {
          for (int x = 0; x < view.xRes(); x++) out[x] = view(x, y);
        },
        map, reason))
        << reason;
    std::fclose(file);
    EXPECT_EQ(readBytes(fromRows), readBytes(whole)) << static_cast<int>(map);
  }
}

TEST(ViewMaps, ZeroElementSitsAtTheCentreForEvenAndOneCellPastItForOdd) {
  for (const Size size : {Size{6, 4}, Size{5, 7}}) {
    FIELD_2D f(size.x, size.y);
    f = 0.25f;  // only element 0 is non-zero
    REAL_FFT spectrum;
    spectrum.forward(f);
    FIELD_2D magnitude;
    VIEW_RANGE range;
    spectrumView(spectrum, SPECTRUM_VIEW::MAGNITUDE, magnitude, range);
    for (int y = 0; y < size.y; y++) {
      for (int x = 0; x < size.x; x++) {
        // Width 6 gives column 3 and width 5 gives column 5 - 2 = 3, one past its middle column 2.
        const bool centre = x == size.x - size.x / 2 && y == size.y - size.y / 2;
        EXPECT_NEAR(magnitude(x, y), centre ? 1.0 : 0.0, 1e-6) << size.x << "x" << size.y;
      }
    }
  }
}

TEST(ViewMaps, FlatAndZeroFieldsGiveTheirDefinedValues) {
  // No cell is assigned, so the test relies on a new FIELD_2D holding zeros. Every element is then
  // 0 and there is no largest value to divide by.
  FIELD_2D zero(3, 2);
  REAL_FFT spectrum;
  spectrum.forward(zero);
  FIELD_2D out;
  VIEW_RANGE range;
  spectrumView(spectrum, SPECTRUM_VIEW::MAGNITUDE, out, range);
  EXPECT_EQ(out.max(), 0.0f);
  spectrumView(spectrum, SPECTRUM_VIEW::REAL, out, range);
  EXPECT_EQ(out.min(), 0.5f);
  EXPECT_EQ(out.max(), 0.5f);
  spectrumView(spectrum, SPECTRUM_VIEW::PHASE, out, range);
  EXPECT_EQ(out.min(), 0.5f);  // phase 0 everywhere

  FIELD_2D flat(3, 2);
  flat = 7.0f;
  // The reference range has no width, so stretching onto it would divide by zero; the defined
  // result is 0.
  pictureView(flat, true, flat, out, range);
  EXPECT_EQ(out.max(), 0.0f);
  signedView(zero, 1.0, out, range);
  EXPECT_EQ(out.min(), 0.5f);
}

TEST(ViewMaps, RawFieldsAreStretchedOntoTheirReferenceRange) {
  FIELD_2D f(3, 2);
  const float cells[] = {-2, 0, 2, 4, 6, 1};
  for (int i = 0; i < 6; i++) {
    f[i] = cells[i];
  }
  FIELD_2D out;
  VIEW_RANGE range;
  pictureView(f, true, f, out, range);
  EXPECT_EQ(range.low, -2);
  EXPECT_EQ(range.high, 6);
  for (int i = 0; i < 6; i++) {
    // The range -2 to 6 is 8 wide: -2 goes to 0, 6 to 1 and the last cell, 1, to 0.375.
    EXPECT_FLOAT_EQ(out[i], (cells[i] + 2) / 8);
  }
  FIELD_2D half = f * 0.5f;
  pictureView(half, true, f, out, range);  // compared against f's range
  // The halved cell 0.5 gives 0.3125 on f's range; on its own range, -1 to 3, it would give 0.375,
  // so the two cannot be confused.
  EXPECT_FLOAT_EQ(out[5], (0.5f + 2) / 8);
  pictureView(f, false, f, out, range);  // picture cells as they are
  // With the flag false, 6 stays 6: it is neither stretched nor clamped to 1.
  EXPECT_FLOAT_EQ(out[4], 6);
}

}  // namespace
