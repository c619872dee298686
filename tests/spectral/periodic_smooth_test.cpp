// The periodic plus smooth decomposition against its definition, checked
// here without a transform: the boundary field v built from the edges, the
// periodic 5-point Laplacian of s summed cell by cell equal to v, s of mean
// 0 (together these fix s), and p + s = f; on small lopsided fields of even,
// odd and unit sizes and on one tall enough to run over several threads.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "PERIODIC_SMOOTH.h"
#include "fft_reference.h"

namespace {

// v = v1 + v2 as its definition reads.
std::vector<double> boundaryOf(const FIELD_2D& f) {
  const int w = f.xRes(), h = f.yRes();
  std::vector<double> v(w * h, 0.0);
  for (int x = 0; x < w; x++) {
    v[x + 0 * w] += static_cast<double>(f(x, h - 1)) - f(x, 0);
    v[x + (h - 1) * w] += static_cast<double>(f(x, 0)) - f(x, h - 1);
  }
  for (int y = 0; y < h; y++) {
    v[0 + y * w] += static_cast<double>(f(w - 1, y)) - f(0, y);
    v[(w - 1) + y * w] += static_cast<double>(f(0, y)) - f(w - 1, y);
  }
  return v;
}

class PeriodicSmoothTest : public testing::TestWithParam<Size> {};

TEST_P(PeriodicSmoothTest, SmoothPartSolvesItsDefinitionAndThePartsAddUp) {
  const int w = GetParam().x, h = GetParam().y;
  // a slope under the noise, so the edges differ by much more than noise
  FIELD_2D f = lopsidedField(w, h, 9);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) += 2.0f * x / w - 1.5f * y / h;
    }
  }
  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(f);
  ASSERT_EQ(decomposition.xRes(), w);
  ASSERT_EQ(decomposition.yRes(), h);
  const std::vector<double>& s = decomposition.smooth();
  const std::vector<double>& p = decomposition.periodic();
  const std::vector<double> v = boundaryOf(f);
  auto cell = [&](int x, int y) { return s[((x + w) % w) + ((y + h) % h) * w]; };
  double mean = 0;
  double largest = 0;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const double laplacian =
          cell(x + 1, y) + cell(x - 1, y) + cell(x, y + 1) + cell(x, y - 1) - 4 * cell(x, y);
      EXPECT_NEAR(laplacian, v[x + y * w], 1e-9) << x << "," << y;
      EXPECT_NEAR(decomposition.boundary()[x + y * w], v[x + y * w], 1e-12) << x << "," << y;
      EXPECT_NEAR(p[x + y * w] + s[x + y * w], f(x, y), 1e-12) << x << "," << y;
      mean += s[x + y * w];
      largest = std::max(largest, std::fabs(s[x + y * w]));
    }
  }
  EXPECT_NEAR(mean / (w * h), 0.0, 1e-12);
  if (w > 1 || h > 1) {
    EXPECT_GT(largest, 1e-3) << "the edges differ, so s is not 0";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PeriodicSmoothTest,
                         testing::Values(Size{7, 5}, Size{6, 9}, Size{8, 4}, Size{2, 3}, Size{1, 6},
                                         Size{5, 1}, Size{1, 1}, Size{96, 70}),
                         sizeName);

TEST(PeriodicSmooth, FieldWithEqualOppositeEdgesIsItsOwnPeriodicPart) {
  // v = 0 when every row and column starts and ends on the same value
  FIELD_2D f = lopsidedField(9, 6, 4);
  for (int y = 0; y < 6; y++) {
    f(8, y) = f(0, y);
  }
  for (int x = 0; x < 9; x++) {
    f(x, 5) = f(x, 0);
  }
  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(f);
  for (int i = 0; i < 9 * 6; i++) {
    EXPECT_NEAR(decomposition.smooth()[i], 0.0, 1e-15) << i;
    EXPECT_NEAR(decomposition.periodic()[i], f[i], 1e-15) << i;
  }
}

TEST(PeriodicSmooth, ANewSizeAndNewCellsReplaceTheLastDecomposition) {
  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(lopsidedField(12, 8, 1));
  const FIELD_2D second = lopsidedField(5, 7, 2);
  decomposition.decompose(second);
  PERIODIC_SMOOTH fresh;
  fresh.decompose(second);
  ASSERT_EQ(decomposition.smooth().size(), 35u);
  for (int i = 0; i < 35; i++) {
    EXPECT_NEAR(decomposition.smooth()[i], fresh.smooth()[i], 1e-14) << i;
  }
  // same size, other cells: the edges of the last field leave nothing behind
  const FIELD_2D third = lopsidedField(5, 7, 3);
  decomposition.decompose(third);
  fresh.decompose(third);
  for (int i = 0; i < 35; i++) {
    EXPECT_NEAR(decomposition.smooth()[i], fresh.smooth()[i], 1e-14) << i;
    EXPECT_NEAR(decomposition.boundary()[i], boundaryOf(third)[i], 1e-12) << i;
  }
  const FIELD_2D asField = decomposition.periodicField();
  ASSERT_EQ(asField.xRes(), 5);
  ASSERT_EQ(asField.yRes(), 7);
  for (int i = 0; i < 35; i++) {
    EXPECT_FLOAT_EQ(asField[i], static_cast<float>(decomposition.periodic()[i])) << i;
  }
}

}  // namespace
