// The radial profile with cells of a size: every bin against a direct loop
// over the naive DFT's cells, binned by the physical radius
// |(u / (W dx), v / (H dy))| and the longest side L = max(W dx, H dy);
// unit cells against the profile without a size, to the last bit; and a
// profiler's kept counts across changes of the cell size.
#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "fft_reference.h"
#include "spectral_fixtures.h"

namespace {

struct CASE {
  Size size;
  CELL_SIZE cell;
};

void PrintTo(const CASE& c, std::ostream* os) {
  *os << c.size.x << "x" << c.size.y << " cells " << c.cell.x << " x " << c.cell.y;
}

int signedOf(int k, int n) {
  return 2 * k <= n ? k : k - n;
}

class PhysicalProfileTest : public testing::TestWithParam<CASE> {};

TEST_P(PhysicalProfileTest, EveryBinMatchesADirectLoopInPhysicalFrequency) {
  const int w = GetParam().size.x, h = GetParam().size.y;
  const double dx = GetParam().cell.x, dy = GetParam().cell.y;
  FIELD_2D f = lopsidedField(w, h, 17);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) += 0.5f * std::cos(2 * M_PI * (3.0 * x / w - 1.0 * y / h));
    }
  }
  const double longest = std::max(w * dx, h * dy);
  const std::vector<std::complex<double>> dft = naiveDFT(f);
  std::map<int, std::pair<long long, double>> want;  // bin: its cells, their summed power
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      const double fu = signedOf(k, w) / (w * dx), fv = signedOf(l, h) / (h * dy);
      auto& bin = want[static_cast<int>(std::floor(std::hypot(fu, fv) * longest + 0.5))];
      bin.first++;
      bin.second += std::norm(dft[l * w + k]) / (static_cast<double>(w) * h);
    }
  }
  REAL_FFT spectrum;
  spectrum.forward(f);
  const std::vector<PROFILE_BIN> profile = radialProfile(spectrum, GetParam().cell);
  ASSERT_EQ(profile.size(), want.size());
  auto expected = want.begin();
  for (const PROFILE_BIN& got : profile) {
    const int b = expected->first;
    const double mean = expected->second.second / expected->second.first;
    ASSERT_EQ(got.bin, b);
    EXPECT_EQ(got.cells, expected->second.first) << b;
    EXPECT_DOUBLE_EQ(got.radius, b / longest) << b;
    EXPECT_DOUBLE_EQ(got.period, b == 0 ? INFINITY : longest / b) << b;
    EXPECT_NEAR(got.meanPower, mean, 1e-9 * std::max(mean, 1e-12)) << b;
    ++expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, PhysicalProfileTest,
                         testing::Values(CASE{{7, 5}, {0.5, 2, 1}}, CASE{{6, 9}, {3, 0.25, 1}},
                                         CASE{{48, 34}, {0.5, 2, 1}}, CASE{{48, 34}, {1.7, 1.1, 1}},
                                         CASE{{34, 48}, {1, 1, 1}}, CASE{{20, 12}, {2, 2, 1}},
                                         CASE{{1, 6}, {4, 0.5, 1}}, CASE{{9, 1}, {0.1, 30, 1}}));

// Unit cells: the bins of profileBinOf and the radii and periods of
// N = max(W, H) in integers, to the last bit, as before cells had a size.
TEST(PhysicalProfile, UnitCellsGiveTheBinsOfPixelFrequencies) {
  for (const Size& size : {Size{7, 5}, Size{64, 33}, Size{33, 64}, Size{301, 100}}) {
    const int w = size.x, h = size.y, n = std::max(w, h);
    std::vector<long long> cells;
    for (int l = 0; l < h; l++) {
      for (int k = 0; k < w; k++) {
        const int b = profileBinOf(signedOf(k, w), signedOf(l, h), w, h);
        cells.resize(std::max<size_t>(cells.size(), b + 1), 0);
        cells[b]++;
      }
    }
    REAL_FFT spectrum;
    spectrum.forward(lopsidedField(w, h, 8));
    const std::vector<PROFILE_BIN> profile = radialProfile(spectrum, CELL_SIZE());
    EXPECT_TRUE(sameBins(profile, RADIAL_PROFILER().profile(spectrum)));
    size_t next = 0;
    for (int b = 0; b < static_cast<int>(cells.size()); b++) {
      if (cells[b] == 0) {
        continue;
      }
      ASSERT_LT(next, profile.size());
      const PROFILE_BIN& got = profile[next++];
      ASSERT_EQ(got.bin, b) << w << "x" << h;
      EXPECT_EQ(got.cells, cells[b]) << w << "x" << h << " bin " << b;
      EXPECT_EQ(got.radius, static_cast<double>(b) / n);
      if (b > 0) {
        EXPECT_EQ(got.period, static_cast<double>(n) / b);
      }
    }
    EXPECT_EQ(next, profile.size());
  }
}

TEST(PhysicalProfile, AProfilerCountsAgainWhenTheCellSizeChanges) {
  REAL_FFT spectrum;
  spectrum.forward(lopsidedField(40, 27, 2));
  const CELL_SIZE cells[] = {{1, 1, 1}, {0.5, 2, 1}, {0.5, 2, 1}, {2, 0.5, 1}, {1, 1, 1}};
  RADIAL_PROFILER profiler;
  for (const CELL_SIZE& cell : cells) {
    const std::vector<PROFILE_BIN> fresh = radialProfile(spectrum, cell);
    EXPECT_TRUE(sameBins(profiler.profile(spectrum, cell), fresh)) << cell.x << " x " << cell.y;
  }
  // the same sides in other units: the same bins, radii in those units
  const std::vector<PROFILE_BIN> unit = radialProfile(spectrum);
  const std::vector<PROFILE_BIN> doubled = radialProfile(spectrum, CELL_SIZE{2, 2, 1});
  ASSERT_EQ(unit.size(), doubled.size());
  for (size_t i = 0; i < unit.size(); i++) {
    EXPECT_EQ(unit[i].bin, doubled[i].bin);
    EXPECT_EQ(unit[i].cells, doubled[i].cells);
    EXPECT_EQ(unit[i].meanPower, doubled[i].meanPower);
    EXPECT_DOUBLE_EQ(doubled[i].radius, unit[i].radius / 2);
  }
}

}  // namespace
