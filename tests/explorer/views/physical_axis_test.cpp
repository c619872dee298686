// The profile plot's marker under cells of a size: every signed frequency
// of lopsided spectra (odd and even sides) falls, by profileBinUnder, into
// the bin the spectral library counts it in (each bin's cells counted over
// the whole spectrum must be the library's), and its radius rounds to that
// bin; without a cell size both are the cycles-per-pixel ones. The
// spectrogram's readout names the unit its profiles are binned in.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "FIELD_2D.h"
#include "FREQUENCY.h"
#include "PHYSICAL_READOUT.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "SPECTROGRAM_VIEW.h"

namespace {

TEST(ProfileAxis, TheBinUnderTheMarkerIsTheLibrarysRing) {
  struct CASE {
    int w;
    int h;
    double dx;
    double dy;
  };
  const CASE cases[] = {{12, 8, 2.5, 1}, {9, 14, 0.1, 0.35}, {16, 5, 1, 7}, {7, 7, 3, 3}};
  for (const CASE& c : cases) {
    FIELD_2D field(c.w, c.h);
    for (int y = 0; y < c.h; y++) {
      for (int x = 0; x < c.w; x++) {
        field(x, y) = static_cast<float>(std::sin(1.3 * x + 0.7 * y * y) + 0.1 * x);
      }
    }
    REAL_FFT spectrum;
    spectrum.forward(field);
    const CELL_GEOMETRY geometry = cellsOfSize(c.dx, c.dy, "km", "--cell-size");
    CELL_SIZE cell;
    cell.x = c.dx;
    cell.y = c.dy;
    const std::vector<PROFILE_BIN> bins = radialProfile(spectrum, cell);
    std::map<int, long long> counted;
    const double longest = std::fmax(c.w * c.dx, c.h * c.dy);
    for (int k = 0; k < c.w; k++) {
      for (int l = 0; l < c.h; l++) {
        const int u = signedFrequency(k, c.w);
        const int v = signedFrequency(l, c.h);
        const int bin = profileBinUnder(geometry, u, v, c.w, c.h);
        counted[bin]++;
        EXPECT_EQ(
            static_cast<int>(std::floor(profileRadiusOf(geometry, u, v, c.w, c.h) * longest + 0.5)),
            bin)
            << c.w << " x " << c.h << " at " << u << ", " << v;
        EXPECT_EQ(profileBinUnder(CELL_GEOMETRY(), u, v, c.w, c.h), profileBinOf(u, v, c.w, c.h));
        EXPECT_EQ(profileRadiusOf(CELL_GEOMETRY(), u, v, c.w, c.h),
                  frequencyRadius(u, v, c.w, c.h));
      }
    }
    ASSERT_EQ(counted.size(), bins.size()) << c.w << " x " << c.h;
    for (const PROFILE_BIN& bin : bins) {
      EXPECT_EQ(counted[bin.bin], bin.cells) << c.w << " x " << c.h << " bin " << bin.bin;
    }
  }
  EXPECT_EQ(profileAxisUnit(CELL_GEOMETRY()), "pixel");
  EXPECT_EQ(profileAxisUnit(cellsOfSize(1, 2, "um", "x")), "um");
  EXPECT_EQ(periodTickStep(cellsOfSize(1, 2, "um", "x")), 2);
}

TEST(ProfileAxis, TheSpectrogramReadoutNamesTheProfilesUnit) {
  PROFILE_HISTORY_READOUT r;
  r.inside = true;
  r.known = true;
  r.frame = 2;
  r.bin.bin = 3;
  r.bin.radius = 0.1;
  r.bin.period = 10;
  r.bin.meanPower = 5;
  EXPECT_EQ(describeSpectrogramReadout(r, profileAxisUnit(cellsOfSize(2.5, 1, "km", "x"))),
            "frame 2 bin 3, radius 0.1 cycles/km, period 10 km, power 5");
  EXPECT_EQ(describeSpectrogramReadout(r, profileAxisUnit(CELL_GEOMETRY())),
            "frame 2 bin 3, radius 0.1 cycles/pixel, period 10 pixels, power 5");
}

}  // namespace
