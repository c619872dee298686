// The analysed spectra against the naive DFT of the fields built here from
// their definitions (the centred windowed field; p = f - s with S = V / the
// Laplacian's symbol), and the
// edge cross: on a smooth picture whose edges differ, periodic-smooth takes
// the power off the two axes.
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FREQUENCY.h"
#include "FOURIER_ANALYSIS.h"
#include "slope_picture.h"
#include "fft_reference.h"
#include "spectral_fixtures.h"

namespace {

// Compares the spectrum of each analysis setting with a naive DFT: of the field itself, of the
// field centred and windowed here, or, for periodic-smooth, of the field less a boundary term. One
// analyser and one REAL_FFT serve all settings in turn, so each call has to replace the previous
// result completely. On a large picture the spectra are judged by a ratio of mean powers instead,
// which tells how much of the edge cross is left.
const double kPi = 3.14159265358979323846;

// The modulus of the complex difference catches phase errors as well as wrong magnitudes. k covers
// the full width, so at() has to answer for the upper half of the frequencies too.
void expectSpectrum(const REAL_FFT& got, const std::vector<std::complex<double>>& expected, int w,
                    int h, const char* what) {
  ASSERT_EQ(got.xRes(), w);
  ASSERT_EQ(got.yRes(), h);
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      EXPECT_NEAR(std::abs(got.at(k, l) - expected[l * w + k]), 0.0, 1e-5)
          << what << " " << k << "," << l;
    }
  }
}

TEST(FourierAnalysis, EachSettingTransformsItsField) {
  const int w = 7, h = 6;
  const FIELD_2D f = slopedField(w, h, 3);
  FOURIER_ANALYSER analyser;
  REAL_FFT g;

  analyser.analyse(f, ANALYSIS::none(), g);
  const std::vector<std::complex<double>> plain = naiveDFT(f);
  expectSpectrum(g, plain, w, h, "none");

  // A default DATA_WINDOW is a Hann window, which the product written out below relies on.
  DATA_WINDOW hann;
  analyser.analyse(f, ANALYSIS::windowed(hann), g);
  double mean = 0;
  for (int i = 0; i < w * h; i++) {
    mean += f[i] / (w * h);
  }
  FIELD_2D windowed(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      windowed(x, y) =
          static_cast<float>((f(x, y) - mean) * (0.5 - 0.5 * std::cos(2 * kPi * x / (w - 1))) *
                             (0.5 - 0.5 * std::cos(2 * kPi * y / (h - 1))));
    }
  }
  expectSpectrum(g, naiveDFT(windowed), w, h, "hann");

  // P = F - V / (2 cos(2 pi k / W) + 2 cos(2 pi l / H) - 4), P(0, 0) = F(0, 0)
  analyser.analyse(f, ANALYSIS::periodicSmooth(), g);
  // The += below needs a new field to start at zero. Each corner collects two jumps, one from the
  // row loop and one from the column loop. Opposite cells get opposite values, so v sums to zero.
  FIELD_2D v(w, h);
  for (int x = 0; x < w; x++) {
    v(x, 0) += f(x, h - 1) - f(x, 0);
    v(x, h - 1) += f(x, 0) - f(x, h - 1);
  }
  for (int y = 0; y < h; y++) {
    v(0, y) += f(w - 1, y) - f(0, y);
    v(w - 1, y) += f(0, y) - f(w - 1, y);
  }
  const std::vector<std::complex<double>> boundary = naiveDFT(v);
  std::vector<std::complex<double>> periodic = plain;
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      // At (0, 0) the divisor is 2 + 2 - 4 = 0, so that element keeps the plain value and with it
      // the mean. Elsewhere the divisor is negative, for instance -4 at k = 0, l = 3 of height 6.
      if (k != 0 || l != 0) {
        periodic[l * w + k] -= boundary[l * w + k] /
                               (2 * std::cos(2 * kPi * k / w) + 2 * std::cos(2 * kPi * l / h) - 4);
      }
    }
  }
  expectSpectrum(g, periodic, w, h, "periodic-smooth");
}

// A windowed analysis goes by the name of its window, and two of them are equal only if their
// windows are.
TEST(FourierAnalysis, NamesAndEquality) {
  DATA_WINDOW tukey;
  std::string message;
  ASSERT_TRUE(parseDataWindow("tukey:0.25", tukey, message));
  EXPECT_EQ(ANALYSIS::none().name(), "none");
  EXPECT_EQ(ANALYSIS::periodicSmooth().name(), "periodic-smooth");
  EXPECT_EQ(ANALYSIS::windowed(tukey).name(), "tukey:0.25");
  EXPECT_EQ(ANALYSIS::windowed(tukey), ANALYSIS::windowed(tukey));
  EXPECT_NE(ANALYSIS::windowed(tukey), ANALYSIS::windowed(DATA_WINDOW()));
  EXPECT_NE(ANALYSIS::none(), ANALYSIS::periodicSmooth());
}

// Mean power on the axes over mean power 30 to 60 degrees off them, both
// at radii 0.1 to 0.4 cycles per pixel.
double axesOverDiagonals(const REAL_FFT& g) {
  const int w = g.xRes(), h = g.yRes();
  double axes = 0, diagonals = 0;
  long long axisCells = 0, diagonalCells = 0;
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      const int u = signedFrequency(k, w), v = signedFrequency(l, h);
      const double r = frequencyRadius(u, v, w, h);
      // The ring leaves out zero frequency, which lies on both axes and whose power would swamp
      // the axis mean.
      if (r < 0.1 || r > 0.4) {
        continue;
      }
      const double power = std::norm(g.at(k, l));
      // Dividing by the sides measures the angle in cycles per pixel: at 256 x 192, u = 64 and v =
      // 48 are both 0.25, which is 45 degrees. The absolute values fold all four quadrants into 0
      // to 90.
      const double angle =
          std::atan2(std::fabs(static_cast<double>(v) / h), std::fabs(static_cast<double>(u) / w)) *
          180 / kPi;
      if (u == 0 || v == 0) {
        axes += power;
        axisCells++;
      } else if (angle >= 30 && angle <= 60) {
        diagonals += power;
        diagonalCells++;
      }
    }
  }
  // Both counts are divisors below, and a mean over few cells would be noise. A 256 x 192 spectrum
  // has 268 axis cells in the ring.
  EXPECT_GT(axisCells, 50);
  EXPECT_GT(diagonalCells, 1000);
  return (axes / axisCells) / (diagonals / diagonalCells);
}

// The DFT treats the picture as repeating, so a jump between opposite edges spreads power along
// the axes. The Hann ratio is printed for comparison but not checked.
TEST(FourierAnalysis, PeriodicSmoothTakesTheEdgeCrossAway) {
  const FIELD_2D f = softShapesOnASlope(256, 192);
  FOURIER_ANALYSER analyser;
  REAL_FFT g;
  analyser.analyse(f, ANALYSIS::none(), g);
  const double plain = axesOverDiagonals(g);
  analyser.analyse(f, ANALYSIS::periodicSmooth(), g);
  const double periodic = axesOverDiagonals(g);
  analyser.analyse(f, ANALYSIS::windowed(DATA_WINDOW()), g);
  const double hann = axesOverDiagonals(g);
  std::printf(
      "edge cross, 256x192 soft shapes on a slope: axes/diagonals %.1f without analysis, %.2f "
      "with periodic-smooth (%.0f times less), %.2f with hann\n",
      plain, periodic, plain / periodic, hann);
  // Without a clear cross to begin with, the improvement asked for next would say nothing.
  EXPECT_GT(plain, 10) << "the picture has a cross to remove";
  EXPECT_GE(plain / periodic, 10);
}

}  // namespace
