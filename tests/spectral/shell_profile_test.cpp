// The shell profile against a direct loop over every cell of the naive 3-D
// DFT, each put into its shell by the definition written out here (bins,
// counts, radii, periods, means, anisotropies), with unit cells and with
// cells of three sizes; Parseval over the shells; a volume of depth 1
// against the 2-D radial profile; and the cell sizes refused.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FIELD_3D.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "REAL_FFT_3D.h"
#include "SHELL_PROFILE.h"
#include "VOLUME_FREQUENCY.h"
#include "volume_reference.h"

namespace {

using volume_reference::COMPLEX;
using volume_reference::longestSide;
using volume_reference::lopsidedVolume;
using volume_reference::naiveDFT3;

// The powers |F|^2 / (W H D) of every cell of the full naive DFT, shell by shell.
std::vector<std::vector<double>> referenceShells(const FIELD_3D& f, const CELL_SIZE& cell) {
  const int w = f.xRes(), h = f.yRes(), d = f.zRes();
  const std::vector<COMPLEX> dft = naiveDFT3(f);
  std::vector<std::vector<double>> shells;
  volume_reference::overShells(w, h, d, cell, shells,
                               [&](int, int, int, size_t i, std::vector<double>& shell) {
                                 shell.push_back(std::norm(dft[i]) / (w * h * d));
                               });
  return shells;
}

struct CASE {
  Volume size;
  CELL_SIZE cell;
};

void PrintTo(const CASE& c, std::ostream* os) {
  PrintTo(c.size, os);
  *os << " ";
  PrintTo(c.cell, os);
}

// What a shell of these powers must give: the population statistics of the
// powers and the anisotropy rule of the 2-D profile.
PROFILE_BIN expectedShell(int b, const std::vector<double>& powers, double longest) {
  PROFILE_BIN want;
  want.bin = b;
  want.radius = b / longest;
  want.period = b == 0 ? INFINITY : longest / b;
  want.cells = static_cast<long long>(powers.size());
  const double n = static_cast<double>(powers.size());
  double squares = 0;
  for (double p : powers) {
    want.meanPower += p / n;
  }
  for (double p : powers) {
    squares += (p - want.meanPower) * (p - want.meanPower);
  }
  const double mean = want.meanPower, variance = squares / n;
  want.hasAnisotropy = powers.size() > 1 && mean != 0 && variance > 1e-6 * mean * mean;
  want.anisotropyDb = want.hasAnisotropy ? 10 * std::log10(variance / (mean * mean)) : NAN;
  return want;
}

class ShellProfileTest : public testing::TestWithParam<CASE> {};

TEST_P(ShellProfileTest, EveryShellMatchesADirectLoopOverTheNaiveDFT) {
  const Volume s = GetParam().size;
  const CELL_SIZE cell = GetParam().cell;
  FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 17);
  // a plane wave on top, so that some shells are far from uniform
  for (int z = 0; z < s.z; z++) {
    for (int y = 0; y < s.y; y++) {
      for (int x = 0; x < s.x; x++) {
        f(x, y, z) +=
            static_cast<float>(0.8 * std::cos(2 * M_PI * (1.0 * x / s.x + 1.0 * z / s.z)));
      }
    }
  }
  const std::vector<std::vector<double>> expected = referenceShells(f, cell);
  REAL_FFT_3D spectrum;
  spectrum.forward(f);
  const std::vector<PROFILE_BIN> profile = shellProfile(spectrum, cell);
  const double longest = longestSide(s.x, s.y, s.z, cell);
  size_t next = 0;
  for (size_t b = 0; b < expected.size(); b++) {
    if (expected[b].empty()) {
      continue;
    }
    ASSERT_LT(next, profile.size()) << "shell " << b << " missing";
    const PROFILE_BIN& got = profile[next++];
    const PROFILE_BIN want = expectedShell(static_cast<int>(b), expected[b], longest);
    ASSERT_EQ(got.bin, want.bin);
    EXPECT_EQ(got.cells, want.cells) << b;
    EXPECT_DOUBLE_EQ(got.radius, want.radius) << b;
    EXPECT_DOUBLE_EQ(got.period, want.period) << b;
    EXPECT_NEAR(got.meanPower, want.meanPower, 1e-10 * std::max(want.meanPower, 1e-12)) << b;
    ASSERT_EQ(got.hasAnisotropy, want.hasAnisotropy) << b;
    EXPECT_EQ(std::isnan(got.anisotropyDb), !want.hasAnisotropy) << b;
    if (want.hasAnisotropy) {
      EXPECT_NEAR(got.anisotropyDb, want.anisotropyDb, 1e-6) << b;
    }
  }
  EXPECT_EQ(next, profile.size()) << "shells beyond the reference's";
}

// Parseval: the shells' cells times their mean powers add up to the sum of
// the squared cells.
TEST_P(ShellProfileTest, TheShellsPowersAddUpToTheSquaredCells) {
  const Volume s = GetParam().size;
  const FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 18);
  double squares = 0;
  long long total = 0;
  for (long long i = 0; i < f.totalCells(); i++) {
    squares += static_cast<double>(f[i]) * f[i];
  }
  REAL_FFT_3D spectrum;
  spectrum.forward(f);
  double sum = 0;
  for (const PROFILE_BIN& bin : shellProfile(spectrum, GetParam().cell)) {
    sum += bin.cells * bin.meanPower;
    total += bin.cells;
  }
  EXPECT_EQ(total, f.totalCells());
  EXPECT_NEAR(sum, squares, 1e-12 * squares);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShellProfileTest,
                         testing::Values(CASE{{6, 5, 3}, {}}, CASE{{7, 4, 5}, {}},
                                         CASE{{1, 1, 1}, {}}, CASE{{4, 6, 1}, {}},
                                         CASE{{2, 3, 8}, {}}, CASE{{9, 2, 2}, {}},
                                         CASE{{6, 5, 3}, {2.0, 1.0, 0.5}},
                                         CASE{{7, 4, 5}, {0.3, 1.7, 1.0}},
                                         CASE{{5, 8, 1}, {1.0, 0.25, 3.0}}));

// A plane is a volume of depth 1: the same bins, cells and powers as the 2-D
// profile of the same cells.
TEST(ShellProfile, APlaneGivesTheBinsOfTheRadialProfile) {
  for (const Volume& s : std::vector<Volume>{{48, 34, 1}, {17, 40, 1}, {1, 9, 1}}) {
    const FIELD_3D f = lopsidedVolume(s.x, s.y, 1, 21);
    const FIELD_2D picture = f.plane(0);
    REAL_FFT flat;
    flat.forward(picture);
    REAL_FFT_3D volume;
    volume.forward(f);
    const std::vector<PROFILE_BIN> expected = radialProfile(flat);
    const std::vector<PROFILE_BIN> got = shellProfile(volume);
    ASSERT_EQ(got.size(), expected.size()) << s.x << "x" << s.y;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].bin, expected[i].bin);
      EXPECT_EQ(got[i].cells, expected[i].cells);
      EXPECT_EQ(got[i].radius, expected[i].radius);
      EXPECT_EQ(got[i].period, expected[i].period);
      EXPECT_NEAR(got[i].meanPower, expected[i].meanPower, 1e-12 * expected[i].meanPower);
      EXPECT_EQ(got[i].hasAnisotropy, expected[i].hasAnisotropy) << got[i].bin;
    }
  }
}

TEST(ShellProfile, CellSizesThatAreNoLengthAreRefusedNamingTheAxis) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SIZE_CASE {
    CELL_SIZE cell;
    const char* axis;  // empty: accepted
  };
  const std::vector<SIZE_CASE> cases = {
      {{1, 1, 1}, ""},           {{0.5, 2, 1e-6}, ""},     {{0, 1, 1}, "along x"},
      {{1, -2, 1}, "along y"},   {{1, 1, nan}, "along z"}, {{inf, 1, 1}, "along x"},
      {{1, 1, -inf}, "along z"},
  };
  for (const SIZE_CASE& c : cases) {
    std::string message;
    EXPECT_EQ(checkCellSize(c.cell, message), std::string(c.axis).empty()) << c.axis;
    EXPECT_NE(message.find(c.axis), std::string::npos) << message;
  }
}

}  // namespace
