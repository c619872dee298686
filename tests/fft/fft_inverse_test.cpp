// The two inverse transforms and the spectrum product: round trips for every
// size, the inverse of a hand-made spectrum, and products with impulse
// transforms and general fields against a naive circular convolution.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "FIELD_2D_FFT.h"
#include "fft_reference.h"

namespace {

void expectFieldsNear(const FIELD_2D& actual, const FIELD_2D& expected, double tolerance) {
  ASSERT_EQ(actual.xRes(), expected.xRes());
  ASSERT_EQ(actual.yRes(), expected.yRes());
  for (int y = 0; y < expected.yRes(); y++)
    for (int x = 0; x < expected.xRes(); x++)
      EXPECT_NEAR(actual(x, y), expected(x, y), tolerance) << "at (" << x << ", " << y << ")";
}

class RoundTripTest : public testing::TestWithParam<Size> {};

TEST_P(RoundTripTest, InverseIntoFieldReturnsTheField) {
  const FIELD_2D f = lopsidedField(GetParam().x, GetParam().y, 11);
  const FIELD_2D before(f);
  FIELD_2D_FFT transform(f);
  FIELD_2D g(f.xRes(), f.yRes());
  g = 7.0f;  // overwritten, not added to
  transform.inverseFFT(g);
  expectFieldsNear(g, f, 1e-5);
  for (int i = 0; i < f.totalCells(); i++) ASSERT_EQ(f[i], before[i]);
  // the inverse plan, once made, serves a second call
  FIELD_2D h(f.xRes(), f.yRes());
  transform.inverseFFT(h);
  expectFieldsNear(h, f, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest,
                         testing::Values(Size{1, 1}, Size{4, 4}, Size{5, 5}, Size{3, 5}, Size{5, 3},
                                         Size{6, 4}, Size{4, 6}, Size{7, 2}, Size{1, 5},
                                         Size{8, 1}),
                         sizeName);

class RealImaginaryRoundTripTest : public testing::TestWithParam<Size> {};

TEST_P(RealImaginaryRoundTripTest, ReturnsTheFieldForEvenSizes) {
  const FIELD_2D f = lopsidedField(GetParam().x, GetParam().y, 12);
  FIELD_2D_FFT transform(f);
  const FIELD_2D re = transform.real();
  const FIELD_2D im = transform.imaginary();
  const FIELD_2D reBefore(re);
  const FIELD_2D imBefore(im);
  const FIELD_2D result = transform.inverseFFT(re, im);
  expectFieldsNear(result, f, 1e-5);
  for (int i = 0; i < re.totalCells(); i++) {
    ASSERT_EQ(re[i], reBefore[i]);
    ASSERT_EQ(im[i], imBefore[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(EvenSizes, RealImaginaryRoundTripTest,
                         testing::Values(Size{2, 2}, Size{4, 4}, Size{6, 4}, Size{4, 6}, Size{8, 2},
                                         Size{2, 8}),
                         sizeName);

// A spectrum written by hand in the shifted, scaled form of real(): a single
// coefficient a at frequency (u, v) and its mirror make the cosine wave
// 2a cos(2 pi (u x / X + v y / Y)); with the imaginary part it becomes a sine.
struct WaveCase {
  const char* name;
  int x;
  int y;
  int u;
  int v;
  bool sine;
};

void PrintTo(const WaveCase& c, std::ostream* os) {
  *os << c.name;
}

class HandMadeSpectrumTest : public testing::TestWithParam<WaveCase> {};

TEST_P(HandMadeSpectrumTest, InverseIsTheWave) {
  const WaveCase& c = GetParam();
  const float a = 0.25f;
  FIELD_2D_FFT transform(FIELD_2D(c.x, c.y));
  FIELD_2D re(c.x, c.y);
  FIELD_2D im(c.x, c.y);
  // shifted position of frequency (u, v) and of its mirror (-u, -v)
  const int px = shiftedPosition(c.u, c.x), py = shiftedPosition(c.v, c.y);
  const int mx = shiftedPosition((c.x - c.u) % c.x, c.x);
  const int my = shiftedPosition((c.y - c.v) % c.y, c.y);
  if (c.sine) {
    // F(u, v) = -i a N, F(-u, -v) = +i a N gives 2a sin(...)
    im(px, py) = -a;
    im(mx, my) = a;
  } else {
    re(px, py) = a;
    re(mx, my) = a;
  }
  const FIELD_2D result = transform.inverseFFT(re, im);
  const double twoPi = 2.0 * std::acos(-1.0);
  FIELD_2D expected(c.x, c.y);
  for (int y = 0; y < c.y; y++)
    for (int x = 0; x < c.x; x++) {
      const double phase =
          twoPi * (static_cast<double>(c.u * x) / c.x + static_cast<double>(c.v * y) / c.y);
      expected(x, y) = static_cast<float>(2.0 * a * (c.sine ? std::sin(phase) : std::cos(phase)));
    }
  expectFieldsNear(result, expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Waves, HandMadeSpectrumTest,
                         testing::Values(WaveCase{"CosineAcross6x4", 6, 4, 1, 0, false},
                                         WaveCase{"CosineUp6x4", 6, 4, 0, 1, false},
                                         WaveCase{"SineAcross8x2", 8, 2, 1, 0, true},
                                         WaveCase{"SineDiagonal4x8", 4, 8, 1, 3, true}),
                         [](const testing::TestParamInfo<WaveCase>& info) {
                           return std::string(info.param.name);
                         });

// Multiplying by the transform of an impulse at (dx, dy) moves the field
// cyclically by (dx, dy): result(x, y) = f((x - dx) mod X, (y - dy) mod Y).
struct MoveCase {
  const char* name;
  int x;
  int y;
  int dx;
  int dy;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class ImpulseProductTest : public testing::TestWithParam<MoveCase> {};

TEST_P(ImpulseProductTest, MovesTheField) {
  const MoveCase& c = GetParam();
  const FIELD_2D f = lopsidedField(c.x, c.y, 21);
  FIELD_2D_FFT transform(f);
  const FIELD_2D_FFT impulse(impulseField(c.x, c.y, c.dx, c.dy));
  FIELD_2D_FFT& returned = (transform *= impulse);
  EXPECT_EQ(&returned, &transform);
  FIELD_2D result(c.x, c.y);
  transform.inverseFFT(result);
  FIELD_2D expected(c.x, c.y);
  for (int y = 0; y < c.y; y++)
    for (int x = 0; x < c.x; x++)
      expected(x, y) = f((x - c.dx + c.x) % c.x, (y - c.dy + c.y) % c.y);
  expectFieldsNear(result, expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Impulses, ImpulseProductTest,
    testing::Values(MoveCase{"OriginLeavesSquare", 4, 4, 0, 0},
                    MoveCase{"OneColumnSquare", 4, 4, 1, 0}, MoveCase{"OneColumnWide", 6, 4, 1, 0},
                    MoveCase{"OneColumnOdd", 5, 3, 1, 0}, MoveCase{"OneRowTall", 3, 5, 0, 1},
                    MoveCase{"Diagonal", 7, 4, 2, 3}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(SpectrumProduct, OriginImpulseLeavesTheSpectrum) {
  const FIELD_2D f = lopsidedField(5, 4, 22);
  FIELD_2D_FFT transform(f);
  const FIELD_2D re = transform.real();
  const FIELD_2D im = transform.imaginary();
  transform *= FIELD_2D_FFT(impulseField(5, 4, 0, 0));
  expectFieldsNear(transform.real(), re, 1e-6);
  expectFieldsNear(transform.imaginary(), im, 1e-6);
}

TEST(SpectrumProduct, InverseIsTheCircularConvolution) {
  const FIELD_2D a = lopsidedField(5, 4, 23);
  const FIELD_2D b = lopsidedField(5, 4, 24);
  FIELD_2D_FFT transform(a);
  transform *= FIELD_2D_FFT(b);
  FIELD_2D result(5, 4);
  transform.inverseFFT(result);
  expectFieldsNear(result, naiveCircularConvolution(a, b), 1e-4);
}

TEST(SpectrumProduct, ProductWithItselfIsTheSelfConvolution) {
  const FIELD_2D a = lopsidedField(3, 6, 25);
  FIELD_2D_FFT transform(a);
  transform *= transform;
  FIELD_2D result(3, 6);
  transform.inverseFFT(result);
  expectFieldsNear(result, naiveCircularConvolution(a, a), 1e-4);
}

}  // namespace
