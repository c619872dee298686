// The forward transform as seen through real(), imaginary() and abs(),
// checked against a naive 2-D DFT of the grid, for even, odd and non-square
// sizes, for stripe pictures, for the 4 x 4 constant and impulse, and for
// objects that transform fields of changing sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "FIELD_2D_FFT.h"
#include "fft_reference.h"

namespace {

// real(), imaginary() and abs() of `transform` match the naive DFT of `f`,
// quadrant-shifted, with 1/N on the first two only.
void expectMatchesNaiveDFT(FIELD_2D_FFT& transform, const FIELD_2D& f) {
  const int X = f.xRes();
  const int Y = f.yRes();
  const double N = static_cast<double>(X) * Y;
  const auto F = naiveDFT(f);
  ASSERT_EQ(transform.xRes(), X);
  ASSERT_EQ(transform.yRes(), Y);
  const FIELD_2D re = transform.real();
  const FIELD_2D im = transform.imaginary();
  const FIELD_2D mag = transform.abs();
  ASSERT_EQ(re.xRes(), X);
  ASSERT_EQ(re.yRes(), Y);
  ASSERT_EQ(im.xRes(), X);
  ASSERT_EQ(im.yRes(), Y);
  ASSERT_EQ(mag.xRes(), X);
  ASSERT_EQ(mag.yRes(), Y);
  for (int y = 0; y < Y; y++)
    for (int x = 0; x < X; x++) {
      const auto& c = F[shiftedSource(y, Y) * X + shiftedSource(x, X)];
      EXPECT_NEAR(re(x, y), c.real() / N, 1e-5) << "real at (" << x << ", " << y << ")";
      EXPECT_NEAR(im(x, y), c.imag() / N, 1e-5) << "imaginary at (" << x << ", " << y << ")";
      EXPECT_NEAR(mag(x, y), std::abs(c), 1e-5 * N) << "abs at (" << x << ", " << y << ")";
    }
}

class NaiveDFTTest : public testing::TestWithParam<Size> {};

TEST_P(NaiveDFTTest, FieldConstructorMatchesNaiveDFT) {
  const FIELD_2D f = lopsidedField(GetParam().x, GetParam().y);
  FIELD_2D_FFT transform(f);
  expectMatchesNaiveDFT(transform, f);
}

TEST_P(NaiveDFTTest, FFTOnEmptyObjectMatchesNaiveDFTAndLeavesInputAlone) {
  const FIELD_2D f = lopsidedField(GetParam().x, GetParam().y, 7);
  const FIELD_2D before(f);
  FIELD_2D_FFT transform;
  EXPECT_EQ(transform.xRes(), -1);
  EXPECT_EQ(transform.yRes(), -1);
  transform.FFT(f);
  expectMatchesNaiveDFT(transform, f);
  for (int i = 0; i < f.totalCells(); i++) ASSERT_EQ(f[i], before[i]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NaiveDFTTest,
                         testing::Values(Size{1, 1}, Size{2, 2}, Size{4, 4}, Size{3, 3}, Size{5, 5},
                                         Size{3, 5}, Size{5, 3}, Size{6, 4}, Size{4, 6}, Size{7, 2},
                                         Size{2, 7}, Size{8, 3}, Size{1, 6}, Size{6, 1},
                                         // wide enough for padded rows and for
                                         // several column blocks with a tail
                                         Size{16, 3}, Size{17, 5}, Size{33, 9}, Size{40, 24},
                                         Size{100, 7}, Size{7, 100}),
                         sizeName);

// A picture that varies along one axis only has its whole spectrum on the
// frequency axis of that direction: after the shift, the column holding
// horizontal frequency 0 for horizontal stripes, the row holding vertical
// frequency 0 for vertical ones.
struct StripeCase {
  const char* name;
  int x;
  int y;
  bool horizontal;
};

void PrintTo(const StripeCase& c, std::ostream* os) {
  *os << c.name;
}

class StripeTest : public testing::TestWithParam<StripeCase> {};

TEST_P(StripeTest, SpectrumLiesOnOneAxis) {
  const StripeCase& c = GetParam();
  FIELD_2D f(c.x, c.y);
  for (int y = 0; y < c.y; y++)
    for (int x = 0; x < c.x; x++) {
      const int along = c.horizontal ? y : x;
      f(x, y) = static_cast<float>((along * along + 1) % 5);
    }
  FIELD_2D_FFT transform(f);
  const FIELD_2D mag = transform.abs();
  double onAxis = 0.0;
  int onAxisNonZero = 0;
  for (int y = 0; y < c.y; y++)
    for (int x = 0; x < c.x; x++) {
      const bool axis = c.horizontal ? x == shiftedPosition(0, c.x) : y == shiftedPosition(0, c.y);
      if (axis) {
        onAxis += mag(x, y);
        if (mag(x, y) > 1e-3)
          onAxisNonZero++;
      } else {
        EXPECT_NEAR(mag(x, y), 0.0, 1e-4) << "off-axis energy at (" << x << ", " << y << ")";
      }
    }
  EXPECT_GT(onAxis, 1.0);
  // the stripes carry more than the mean: some non-zero frequency is present
  EXPECT_GE(onAxisNonZero, 2);
  expectMatchesNaiveDFT(transform, f);
}

INSTANTIATE_TEST_SUITE_P(Pictures, StripeTest,
                         testing::Values(StripeCase{"Horizontal6x4", 6, 4, true},
                                         StripeCase{"Vertical6x4", 6, 4, false},
                                         StripeCase{"Horizontal3x7", 3, 7, true},
                                         StripeCase{"Vertical8x5", 8, 5, false}),
                         [](const testing::TestParamInfo<StripeCase>& info) {
                           return std::string(info.param.name);
                         });

// The closed-form cases: a constant has only the zero frequency, a unit
// impulse at the origin has a flat spectrum.
TEST(FixedSpectra, ConstantFourByFour) {
  FIELD_2D f(4, 4);
  f = 1.0f;
  FIELD_2D_FFT transform(f);
  const FIELD_2D re = transform.real();
  const FIELD_2D im = transform.imaginary();
  const FIELD_2D mag = transform.abs();
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      const bool centre = x == 2 && y == 2;
      EXPECT_NEAR(re(x, y), centre ? 1.0 : 0.0, 1e-6) << x << ", " << y;
      EXPECT_NEAR(im(x, y), 0.0, 1e-6) << x << ", " << y;
      EXPECT_NEAR(mag(x, y), centre ? 16.0 : 0.0, 1e-5) << x << ", " << y;
    }
}

TEST(FixedSpectra, ImpulseFourByFour) {
  FIELD_2D_FFT transform(impulseField(4, 4, 0, 0));
  const FIELD_2D re = transform.real();
  const FIELD_2D im = transform.imaginary();
  const FIELD_2D mag = transform.abs();
  for (int i = 0; i < 16; i++) {
    EXPECT_FLOAT_EQ(re[i], 1.0f / 16.0f) << i;
    EXPECT_FLOAT_EQ(im[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(mag[i], 1.0f) << i;
  }
}

// An object handed fields of several sizes, and the same size again, keeps
// transforming (and inverting) each one correctly.
TEST(ChangingSizes, EachTransformAndInverseMatchesItsOwnField) {
  const Size sizes[] = {{4, 4}, {6, 3}, {3, 7}, {6, 3}, {4, 4}, {9, 2}};
  FIELD_2D_FFT transform;
  unsigned seed = 1;
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.x) + "x" + std::to_string(s.y));
    const FIELD_2D f = lopsidedField(s.x, s.y, seed++);
    transform.FFT(f);
    expectMatchesNaiveDFT(transform, f);
    FIELD_2D g(s.x, s.y);
    transform.inverseFFT(g);
    for (int i = 0; i < f.totalCells(); i++) ASSERT_NEAR(g[i], f[i], 1e-5) << i;
  }
}

TEST(ChangingSizes, LaterFFTOfSameSizeReplacesTheEarlierSpectrum) {
  const FIELD_2D first = lopsidedField(5, 4, 3);
  const FIELD_2D second = lopsidedField(5, 4, 4);
  FIELD_2D_FFT transform(first);
  FIELD_2D g(5, 4);
  transform.inverseFFT(g);
  transform.FFT(second);
  expectMatchesNaiveDFT(transform, second);
  transform.inverseFFT(g);
  for (int i = 0; i < g.totalCells(); i++) ASSERT_NEAR(g[i], second[i], 1e-5) << i;
}

}  // namespace
