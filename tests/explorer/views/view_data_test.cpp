// The values a data file gets for each spectrum view, against numpy's
// layout worked out here: the picture's array A as the file holds it (rows
// flipped for a file whose first row is the top), its naive DFT
// fft2(A)[p, q] = sum A[i, j] exp(-2 pi i (p i / H + q j / W)), and
// fftshift's placement S[i, j] = fft2(A)[(i - H // 2) mod H, (j - W // 2)
// mod W]; the written field's row y is the file's row H - 1 - y or y. On
// small lopsided fields of even, odd and non-square sizes; the weights are
// checked by what they do: the weighted spectrum is S of the filtered
// field's array, and the symmetrised mask times S of A gives it too.
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "EXPLORER_MODEL.h"
#include "VIEW_TABLE.h"
#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "VIEW_DATA.h"
#include "fft_reference.h"

namespace {

using COMPLEX = std::complex<double>;
const double kPi = 3.14159265358979323846;

// A[i][j] of the file, i from the file's first row.
std::vector<double> fileArray(const FIELD_2D& f, bool firstRowAtTop) {
  const int w = f.xRes();
  const int h = f.yRes();
  std::vector<double> a(static_cast<size_t>(w) * h);
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++) a[i * w + j] = f(j, firstRowAtTop ? h - 1 - i : i);
  return a;
}

// np.fft.fftshift(np.fft.fft2(A)), worked out naively.
std::vector<COMPLEX> shiftedDft(const std::vector<double>& a, int w, int h) {
  std::vector<COMPLEX> dft(a.size());
  for (int p = 0; p < h; p++) {
    for (int q = 0; q < w; q++) {
      COMPLEX sum = 0;
      for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++)
          sum += a[i * w + j] * std::polar(1.0, -2 * kPi *
                                                    (static_cast<double>(p) * i / h +
                                                     static_cast<double>(q) * j / w));
      dft[p * w + q] = sum;
    }
  }
  std::vector<COMPLEX> shifted(a.size());
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++)
      shifted[i * w + j] = dft[((i - h / 2) % h + h) % h * w + ((j - w / 2) % w + w) % w];
  return shifted;
}

// The written field's value at the file's row i, column j.
float atFileCell(const FIELD_2D& written, bool firstRowAtTop, int i, int j) {
  return written(j, firstRowAtTop ? written.yRes() - 1 - i : i);
}

// Angle difference around the circle, in (-pi, pi].
double angleBetween(double a, double b) {
  return std::remainder(a - b, 2 * kPi);
}

class ViewDataTest : public testing::TestWithParam<Size> {};

TEST_P(ViewDataTest, SpectrumPartsAreFftshiftOfTheFftOfTheFilesArray) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 21);
  REAL_FFT spectrum;
  spectrum.forward(f);
  for (bool top : {true, false}) {
    const std::vector<COMPLEX> s = shiftedDft(fileArray(f, top), w, h);
    double largest = 0;
    for (const COMPLEX& e : s) largest = std::max(largest, std::abs(e));
    FIELD_2D magnitude, phase, real, imaginary;
    spectrumData(spectrum, SPECTRUM_VIEW::MAGNITUDE, top, magnitude);
    spectrumData(spectrum, SPECTRUM_VIEW::PHASE, top, phase);
    spectrumData(spectrum, SPECTRUM_VIEW::REAL, top, real);
    spectrumData(spectrum, SPECTRUM_VIEW::IMAGINARY, top, imaginary);
    const double tolerance = 1e-5 * largest;
    for (int i = 0; i < h; i++) {
      for (int j = 0; j < w; j++) {
        const COMPLEX e = s[i * w + j];
        const std::string where =
            (top ? "top " : "bottom ") + std::to_string(i) + "," + std::to_string(j);
        EXPECT_NEAR(atFileCell(magnitude, top, i, j), std::abs(e), tolerance) << where;
        EXPECT_NEAR(atFileCell(real, top, i, j), e.real(), tolerance) << where;
        EXPECT_NEAR(atFileCell(imaginary, top, i, j), e.imag(), tolerance) << where;
        const double angle = atFileCell(phase, top, i, j);
        EXPECT_GT(angle, -kPi - 1e-6) << where;
        EXPECT_LE(angle, kPi + 1e-6) << where;
        if (std::abs(e) < 1e-6 * largest) {
          EXPECT_EQ(angle, 0.0f) << where;
        } else if (std::abs(e) > 1e-3 * largest) {
          EXPECT_NEAR(angleBetween(angle, std::arg(e)), 0, 1e-4) << where;
        }
      }
    }
  }
}

TEST_P(ViewDataTest, WeightedSpectrumIsTheShiftedDftOfTheFilteredFieldsArray) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  const FIELD_2D f = lopsidedField(w, h, 5);
  REAL_FFT spectrum;
  spectrum.forward(f);
  PASS_MASK mask;
  mask.reset(w, h);
  MASK_BRUSH brush;
  brush.radius = 1.2;
  mask.paintLine(w / 4, h - 1, w - 1, h / 3, brush);  // lopsided: not its own mirror
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  filter.period = 2.5;
  FIELD_2D filterWeights;
  filter.fill(w, h, filterWeights);
  FILTERED_FIELD filtered;
  filtered.update(spectrum, mask, filter);
  for (bool top : {true, false}) {
    const std::vector<COMPLEX> s = shiftedDft(fileArray(f, top), w, h);
    const std::vector<COMPLEX> sg = shiftedDft(fileArray(filtered.filtered(), top), w, h);
    double largest = 0;
    for (const COMPLEX& e : s) largest = std::max(largest, std::abs(e));
    FIELD_2D weighted, weights;
    weightedSpectrumData(spectrum, mask, filterWeights, top, weighted);
    weightsData(mask, filterWeights, top, weights);
    for (int i = 0; i < h; i++) {
      for (int j = 0; j < w; j++) {
        const std::string where =
            (top ? "top " : "bottom ") + std::to_string(i) + "," + std::to_string(j);
        EXPECT_NEAR(atFileCell(weighted, top, i, j), std::abs(sg[i * w + j]), 1e-5 * largest)
            << where;
        // the mirror frequency (-p, -q) in fftshift's placement
        const int p = ((i - h / 2) % h + h) % h, q = ((j - w / 2) % w + w) % w;
        const int mi = ((h - p) % h + h / 2) % h, mj = ((w - q) % w + w / 2) % w;
        const double weight =
            0.5 * (atFileCell(weights, top, i, j) + atFileCell(weights, top, mi, mj));
        EXPECT_NEAR(std::abs(weight * s[i * w + j] - sg[i * w + j]), 0, 1e-5 * largest) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewDataTest,
                         testing::Values(Size{7, 5}, Size{6, 4}, Size{5, 6}, Size{4, 7}, Size{1, 6},
                                         Size{8, 1}, Size{9, 9}),
                         sizeName);

TEST(ViewData, FitsKeepsTheFieldsRowsAndNpyAndTiffFlipThem) {
  EXPECT_TRUE(dataFileFirstRowAtTop(DATA_FILE_KIND::NPY));
  EXPECT_TRUE(dataFileFirstRowAtTop(DATA_FILE_KIND::TIFF));
  EXPECT_FALSE(dataFileFirstRowAtTop(DATA_FILE_KIND::FITS));
}

TEST(ViewData, SpaceViewsGiveTheirFieldsWithMissingCellsNaN) {
  FIELD_2D f = lopsidedField(7, 5, 8);
  f(2, 1) = std::numeric_limits<float>::quiet_NaN();
  f(6, 0) = std::numeric_limits<float>::infinity();
  LOADED_FIELD field;
  field.cells = f;
  field.info.missingCells = 2;  // as the reader counts them
  EXPLORER_MODEL model;
  model.adopt(std::move(field), "lopsided");
  FIELD_2D picture, filtered, difference, windowed;
  computeViewData(model, VIEW::PICTURE, true, picture);
  computeViewData(model, VIEW::FILTERED, true, filtered);
  computeViewData(model, VIEW::DIFFERENCE, false, difference);
  computeViewData(model, VIEW::WINDOWED, true, windowed);
  // the picture as it is, infinity too; no filter: g is the filled field
  double sum = 0;
  for (int i = 0; i < 35; i++)
    if (std::isfinite(f[i]))
      sum += f[i];
  const double mean = sum / 33;
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 7; x++) {
      const bool missing = !std::isfinite(f(x, y));
      if (std::isnan(f(x, y)))
        EXPECT_TRUE(std::isnan(picture(x, y)));
      else
        EXPECT_EQ(picture(x, y), f(x, y));
      if (missing) {
        EXPECT_TRUE(std::isnan(filtered(x, y)) && std::isnan(difference(x, y)) &&
                    std::isnan(windowed(x, y)))
            << x << "," << y;
        continue;
      }
      EXPECT_NEAR(filtered(x, y), f(x, y), 1e-5) << x << "," << y;
      EXPECT_NEAR(difference(x, y), 0, 1e-5) << x << "," << y;
      // no window: f - mean f of the filled field, whose mean is that of the finite cells
      EXPECT_NEAR(windowed(x, y), f(x, y) - mean, 1e-5) << x << "," << y;
    }
  }
  // the spectrum views of such a field are those of the filled field
  FIELD_2D filledField = f;
  filledField(2, 1) = filledField(6, 0) = static_cast<float>(mean);
  REAL_FFT filledSpectrum;
  filledSpectrum.forward(filledField);
  FIELD_2D magnitude, expected;
  computeViewData(model, VIEW::MAGNITUDE, true, magnitude);
  spectrumData(filledSpectrum, SPECTRUM_VIEW::MAGNITUDE, true, expected);
  for (int i = 0; i < 35; i++) EXPECT_NEAR(magnitude[i], expected[i], 1e-5) << i;
}

}  // namespace
