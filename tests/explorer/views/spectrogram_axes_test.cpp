// The spectrogram's axes: the frames' ticks at the centres of their
// columns, the radii's ticks at the rows of their bins (in the profile's own
// unit, whatever it is), the frame axis's name, and no radius ticks before
// any profile is known; worked out here by hand for a lopsided 96 x 60 pane
// of 12 frames and 29 bins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SPECTROGRAM_AXES.h"

namespace {

std::vector<PROFILE_BIN> profileOf(double radiusPerBin) {
  std::vector<PROFILE_BIN> bins;
  for (int b = 0; b <= 28; b++) {
    PROFILE_BIN bin;
    bin.bin = b;
    bin.radius = b * radiusPerBin;
    bin.period = b == 0 ? INFINITY : 1 / bin.radius;
    bin.cells = 1 + 4 * b;
    bin.meanPower = 1.0 / (1 + b);
    bins.push_back(bin);
  }
  return bins;
}

TEST(SpectrogramAxes, FramesAcrossAndRadiiUpAtTheirCells) {
  PROFILE_HISTORY history;
  history.reset(12);
  SPECTROGRAM_AXES axes = spectrogramAxes(history, 96, 60, "", 6, 4);
  EXPECT_EQ(axes.acrossTitle, "frame");
  ASSERT_EQ(axes.across.size(), 6u);
  EXPECT_TRUE(axes.up.empty()) << "radius ticks before any profile is known";

  history.setProfile(3, profileOf(1 / 40.0));
  axes = spectrogramAxes(history, 96, 60, "", 6, 4);
  // frames 0, 2, ..., 10, each column 96 / 12 = 8 cells wide
  for (size_t i = 0; i < axes.across.size(); i++) {
    EXPECT_DOUBLE_EQ(axes.across[i].at, (2.0 * i + 0.5) * 8) << i;
    EXPECT_EQ(axes.across[i].label, std::to_string(2 * i)) << i;
  }
  // 29 rows of bins and 1 of markers over 60 cells: 2 cells a row; radii 0,
  // 0.2, 0.4, 0.6 at bins 0, 8, 16, 24
  const double rows[] = {0, 8, 16, 24};
  const char* labels[] = {"0", "0.2", "0.4", "0.6"};
  ASSERT_EQ(axes.up.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_NEAR(axes.up[i].at, (rows[i] + 0.5) * 2, 1e-9) << i;
    EXPECT_EQ(axes.up[i].label, labels[i]);
  }
}

TEST(SpectrogramAxes, RadiiInTheProfilesOwnUnitAndTheFrameAxisNamed) {
  PROFILE_HISTORY history;
  history.reset(3);
  history.setProfile(2, profileOf(1 / 400.0));  // a cell 10 units long
  const SPECTROGRAM_AXES axes = spectrogramAxes(history, 30, 90, "time (days)", 10, 4);
  EXPECT_EQ(axes.acrossTitle, "time (days): frame");
  ASSERT_EQ(axes.across.size(), 3u);
  EXPECT_DOUBLE_EQ(axes.across[2].at, 2.5 * 10);
  const char* labels[] = {"0", "0.02", "0.04", "0.06"};
  ASSERT_EQ(axes.up.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(axes.up[i].label, labels[i]);
    EXPECT_NEAR(axes.up[i].at, (8.0 * i + 0.5) * 3, 1e-9);
  }
}

}  // namespace
