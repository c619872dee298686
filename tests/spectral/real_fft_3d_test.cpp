// The 3-D real transform against the naive 3-D DFT on small lopsided
// volumes (odd and even along every axis, extents of 1 too), on FFTW's
// whole-volume plan and on the planes and columns split by hand; its
// inverse against the naive inverse of a weighted Hermitian spectrum; sizes
// changing between calls; a moved transform.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_3D.h"
#include "REAL_FFT_3D.h"
#include "volume_reference.h"

namespace {

using volume_reference::COMPLEX;
using volume_reference::lopsidedVolume;
using volume_reference::naiveDFT3;
using volume_reference::naiveInverse3;

struct CASE {
  Volume size;
  bool split;
};

void PrintTo(const CASE& c, std::ostream* os) {
  PrintTo(c.size, os);
  *os << (c.split ? " split" : " whole");
}

std::string caseName(const testing::TestParamInfo<CASE>& info) {
  return volumeName(testing::TestParamInfo<Volume>(info.param.size, info.index)) +
         (info.param.split ? "_split" : "_whole");
}

// Makes transforms planned under it take the path of the case.
class SPLIT_SETTING {
 public:
  explicit SPLIT_SETTING(bool split)
      : _cells(REAL_FFT_3D::splitFrom()), _planes(REAL_FFT_3D::splitPlanes()) {
    REAL_FFT_3D::splitFrom(split ? 1 : LLONG_MAX, 2);
  }
  ~SPLIT_SETTING() { REAL_FFT_3D::splitFrom(_cells, _planes); }

 private:
  long long _cells;
  int _planes;
};

double largest(const std::vector<COMPLEX>& values) {
  double most = 0;
  for (const COMPLEX& c : values) {
    most = std::max(most, std::abs(c));
  }
  return most;
}

class RealFFT3DTest : public testing::TestWithParam<CASE> {};

TEST_P(RealFFT3DTest, EveryElementMatchesTheNaiveDFT) {
  const Volume s = GetParam().size;
  const SPLIT_SETTING setting(GetParam().split);
  const FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 3);
  const std::vector<COMPLEX> expected = naiveDFT3(f);
  const double tolerance = 1e-12 * std::max(1.0, largest(expected));
  REAL_FFT_3D transform;
  transform.forward(f);
  ASSERT_EQ(transform.xRes(), s.x);
  ASSERT_EQ(transform.yRes(), s.y);
  ASSERT_EQ(transform.zRes(), s.z);
  EXPECT_EQ(transform.split(), GetParam().split && s.z > 1);
  ASSERT_EQ(transform.halfWidth(), s.x / 2 + 1);
  for (int m = 0; m < s.z; m++) {
    for (int l = 0; l < s.y; l++) {
      for (int k = 0; k < s.x; k++) {
        const COMPLEX want = expected[k + s.x * (l + s.y * m)];
        EXPECT_NEAR(std::abs(transform.at(k, l, m) - want), 0, tolerance)
            << k << " " << l << " " << m;
        if (k < transform.halfWidth()) {
          const COMPLEX stored = transform.half()[transform.index(k, l, m)];
          EXPECT_NEAR(std::abs(stored - want), 0, tolerance) << k << " " << l << " " << m;
        }
      }
    }
  }
}

TEST_P(RealFFT3DTest, DoublesGiveTheSameSpectrumAndAreLeftAlone) {
  const Volume s = GetParam().size;
  const SPLIT_SETTING setting(GetParam().split);
  const FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 4);
  std::vector<double> cells(static_cast<size_t>(f.totalCells()));
  for (size_t i = 0; i < cells.size(); i++) {
    cells[i] = f[static_cast<long long>(i)];
  }
  const std::vector<double> before = cells;
  REAL_FFT_3D fromFloats, fromDoubles;
  fromFloats.forward(f);
  fromDoubles.forward(cells.data(), s.x, s.y, s.z);
  EXPECT_EQ(cells, before);
  for (long long i = 0; i < fromFloats.halfCells(); i++) {
    ASSERT_EQ(fromFloats.half()[i], fromDoubles.half()[i]) << i;
  }
}

// A Hermitian spectrum that is not the transform of f: f's times weights
// even along every axis (so equal at k and -k, the Nyquist elements, which
// are their own opposites along one axis, included), so that the inverse is
// real and unlike f.
TEST_P(RealFFT3DTest, InverseMatchesTheNaiveInverseOfAWeightedSpectrum) {
  const Volume s = GetParam().size;
  const SPLIT_SETTING setting(GetParam().split);
  const FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 5);
  std::vector<COMPLEX> spectrum = naiveDFT3(f);
  auto weight = [&](int k, int l, int m) {
    const int u = signedFrequency(k, s.x), v = signedFrequency(l, s.y), w = signedFrequency(m, s.z);
    return 1.0 / (1.0 + 0.7 * u * u + 0.2 * v * v + 1.3 * w * w + 0.1 * u * u * v * v * w * w);
  };
  REAL_FFT_3D transform;
  transform.forward(f);
  std::vector<COMPLEX> half(static_cast<size_t>(transform.halfCells()));
  for (int m = 0; m < s.z; m++) {
    for (int l = 0; l < s.y; l++) {
      for (int k = 0; k < s.x; k++) {
        spectrum[k + s.x * (l + s.y * m)] *= weight(k, l, m);
        if (k < transform.halfWidth()) {
          half[transform.index(k, l, m)] =
              transform.half()[transform.index(k, l, m)] * weight(k, l, m);
        }
      }
    }
  }
  const std::vector<COMPLEX> expected = naiveInverse3(spectrum, s.x, s.y, s.z);
  const std::vector<COMPLEX> halfBefore = half;
  std::vector<double> out(static_cast<size_t>(f.totalCells()), -99.0);
  transform.inverse(half.data(), out.data());
  EXPECT_EQ(half, halfBefore);
  for (size_t i = 0; i < out.size(); i++) {
    EXPECT_NEAR(expected[i].imag(), 0, 1e-12) << i;
    EXPECT_NEAR(out[i], expected[i].real(), 1e-12) << i;
  }
  // and the transform's own spectrum gives the cells back
  transform.inverse(transform.half(), out.data());
  for (size_t i = 0; i < out.size(); i++) {
    EXPECT_NEAR(out[i], f[static_cast<long long>(i)], 1e-12) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFFT3DTest, testing::ValuesIn([] {
                           std::vector<CASE> cases;
                           for (const Volume& v : std::vector<Volume>{{6, 5, 3},
                                                                      {7, 4, 5},
                                                                      {1, 1, 1},
                                                                      {1, 4, 3},
                                                                      {5, 1, 2},
                                                                      {4, 6, 1},
                                                                      {9, 2, 6},
                                                                      {20, 3, 4},
                                                                      {3, 3, 8}}) {
                             cases.push_back({v, false});
                             cases.push_back({v, true});
                           }
                           return cases;
                         }()),
                         caseName);

// One object through sizes that change, and back: every size gets buffers
// and plans of its own.
TEST(RealFFT3D, SizesChangingBetweenCallsEachGiveTheirOwnSpectrum) {
  REAL_FFT_3D transform;
  for (const Volume& s : std::vector<Volume>{{6, 5, 3}, {3, 7, 2}, {6, 5, 3}, {2, 2, 9}}) {
    const FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 7 + s.y);
    const std::vector<COMPLEX> expected = naiveDFT3(f);
    transform.forward(f);
    ASSERT_EQ(transform.xRes(), s.x);
    ASSERT_EQ(transform.zRes(), s.z);
    for (int m = 0; m < s.z; m++) {
      for (int l = 0; l < s.y; l++) {
        for (int k = 0; k < s.x; k++) {
          ASSERT_NEAR(std::abs(transform.at(k, l, m) - expected[k + s.x * (l + s.y * m)]), 0,
                      1e-11);
        }
      }
    }
  }
}

// The split needs a plane a thread: fewer planes take FFTW's whole plan.
TEST(RealFFT3D, TheSplitPathNeedsTheNumberOfPlanesAsked) {
  const long long cells = REAL_FFT_3D::splitFrom();
  const int planes = REAL_FFT_3D::splitPlanes();
  REAL_FFT_3D::splitFrom(1, 4);
  REAL_FFT_3D thin, deep, plane;
  thin.forward(lopsidedVolume(6, 5, 3, 1));
  deep.forward(lopsidedVolume(6, 5, 4, 1));
  REAL_FFT_3D::splitFrom(1, 1);
  plane.forward(lopsidedVolume(6, 5, 1, 1));  // one plane is never split
  REAL_FFT_3D::splitFrom(cells, planes);
  EXPECT_FALSE(thin.split());
  EXPECT_TRUE(deep.split());
  EXPECT_FALSE(plane.split());
}

TEST(RealFFT3D, AMovedTransformKeepsItsSpectrumAndTheOldOneStartsAfresh) {
  const FIELD_3D f = lopsidedVolume(5, 4, 3, 9);
  REAL_FFT_3D first;
  first.forward(f);
  const COMPLEX corner = first.at(2, 3, 1);
  REAL_FFT_3D second(std::move(first));
  EXPECT_EQ(second.xRes(), 5);
  EXPECT_EQ(second.at(2, 3, 1), corner);
  EXPECT_EQ(first.xRes(), 0);  // NOLINT: a moved-from transform is empty
  first.forward(lopsidedVolume(2, 3, 4, 10));
  EXPECT_EQ(first.zRes(), 4);
  std::vector<double> out(60);
  second.inverse(second.half(), out.data());
  EXPECT_NEAR(out[7], f[7], 1e-12);
}

}  // namespace
