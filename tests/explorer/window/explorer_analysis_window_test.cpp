// The explorer's analysis in a real window: the radial power profile plot
// is drawn in the panel and follows a stroke painted on the picture, and
// the analysis key changes the spectrum pane, periodic-smooth taking the
// edge cross out of the magnitude of a smooth picture whose edges differ.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "explorer_feature_window.h"

namespace {

const int kW = 128;
const int kH = 96;
const double kPi = 3.14159265358979323846;

// Soft blobs on a slope in both directions: smooth inside, its left edge
// unlike its right and its top unlike its bottom.
GREY_PICTURE slope() {
  GREY_PICTURE picture{kW, kH, std::vector<double>(kW * kH)};
  for (int row = 0; row < kH; row++)
    for (int x = 0; x < kW; x++) {
      const double blob1 = std::exp(-(std::pow(x - 40, 2) + std::pow(row - 30, 2)) / (2 * 64.0));
      const double blob2 = std::exp(-(std::pow(x - 90, 2) + std::pow(row - 60, 2)) / (2 * 100.0));
      picture.at(x, row) =
          0.15 + 0.35 * x / (kW - 1) + 0.25 * row / (kH - 1) + 0.15 * blob1 + 0.1 * blob2;
    }
  return picture;
}

// The plot's rectangle: the pixels of its background colour (20, 20, 24)
// in the panel, and how many of its yellow line's pixels lie inside.
struct PLOT {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  int yellow = 0;
  bool found() const { return right > left + 100 && bottom > top + 60; }
};

PLOT findPlot(const harness::Image& image, int panelWidth) {
  PLOT plot;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < panelWidth; x++) {
      const uint8_t* p = image.pixel(x, y);
      if (p[0] == 20 && p[1] == 20 && p[2] == 24) {
        plot.left = std::min(plot.left, x);
        plot.right = std::max(plot.right, x);
        plot.top = std::min(plot.top, y);
        plot.bottom = std::max(plot.bottom, y);
      }
    }
  for (int y = plot.top; y <= plot.bottom; y++)
    for (int x = plot.left; x <= plot.right; x++) {
      const uint8_t* p = image.pixel(x, y);
      if (p[0] > 180 && p[1] > 130 && p[1] < 230 && p[2] < 120 && p[0] > p[1] && p[1] > p[2])
        plot.yellow++;
    }
  return plot;
}

int differingPixels(const harness::Image& a, const harness::Image& b, const PLOT& area) {
  int count = 0;
  for (int y = area.top; y <= area.bottom; y++)
    for (int x = area.left; x <= area.right; x++)
      if (std::abs(a.pixel(x, y)[0] - b.pixel(x, y)[0]) +
              std::abs(a.pixel(x, y)[1] - b.pixel(x, y)[1]) +
              std::abs(a.pixel(x, y)[2] - b.pixel(x, y)[2]) >
          30)
        count++;
  return count;
}

using ExplorerAnalysisWindow = ExplorerFeatureWindow;

TEST_F(ExplorerAnalysisWindow, ProfilePlotIsDrawnAndFollowsAPaintedStroke) {
  writePicture(slope(), "slope.png");
  launch({"slope.png"}, kW, kH);
  harness::Image before = grab();
  const PLOT plot = findPlot(before, panelWidth);
  if (!plot.found())
    saveFailure(before, "no plot");
  ASSERT_TRUE(plot.found()) << "no plot background in the panel";
  EXPECT_GT(plot.yellow, 40) << "no profile line in the plot";

  // a white stroke across the smooth picture adds power at every radius
  const PANE_PLACE space = pane(0);
  slowDrag(space.pixelX(20), space.pixelY(70), space.pixelX(110), space.pixelY(66), 8, {"Shift_L"});
  harness::Image after;
  int changed = 0;
  const bool followed = waitForGrab(
      [&](const harness::Image& shot) {
        changed = differingPixels(before, shot, plot);
        return changed > 100 && findPlot(shot, panelWidth).yellow > 40;
      },
      after);
  if (!followed)
    saveFailure(after, "after stroke");
  EXPECT_TRUE(followed) << changed << " pixels of the plot changed";
  // the stroke was painted where the test put it
  EXPECT_GT(greyOf(after, space.pixelX(65), space.pixelY(68)), 250);
  quit();
}

// Mean grey of the magnitude pane's cells on the axes (u = 0 or v = 0) and
// at 30 to 60 degrees from them, both at radii of 0.1 to 0.4 cycles per
// pixel; in the shifted layout u = 0 is column W / 2, v = 0 row H / 2 from
// the bottom.
struct CROSS {
  double axes = 0;
  double diagonals = 0;
};

CROSS crossOf(const GREY_PICTURE& cells) {
  double axes = 0, diagonals = 0;
  int axisCount = 0, diagonalCount = 0;
  for (int row = 0; row < kH; row++)
    for (int column = 0; column < kW; column++) {
      const int u = column - kW / 2, v = (kH - 1 - row) - kH / 2;
      const double fu = static_cast<double>(u) / kW, fv = static_cast<double>(v) / kH;
      const double radius = std::hypot(fu, fv);
      if (radius < 0.1 || radius > 0.4)
        continue;
      const double angle = std::atan2(std::fabs(fv), std::fabs(fu)) * 180 / kPi;
      if (u == 0 || v == 0) {
        axes += cells.at(column, row);
        axisCount++;
      } else if (angle >= 30 && angle <= 60) {
        diagonals += cells.at(column, row);
        diagonalCount++;
      }
    }
  return {axes / axisCount, diagonals / diagonalCount};
}

TEST_F(ExplorerAnalysisWindow, AnalysisKeyChangesTheSpectrumAndPeriodicSmoothTakesTheCrossAway) {
  writePicture(slope(), "slope.png");
  launch({"slope.png"}, kW, kH);
  press('c', " Colour map: grey");
  const PANE_PLACE spectrum = pane(1);
  harness::Image image = grab();
  GREY_PICTURE shown = paneCells(image, spectrum);
  const CROSS plain = crossOf(shown);
  EXPECT_GT(plain.axes - plain.diagonals, 40) << "no edge cross without an analysis";

  const char* const cycle[] = {" Analysis: hann", " Analysis: blackman", " Analysis: tukey",
                               " Analysis: kaiser", " Analysis: periodic-smooth"};
  for (const char* line : cycle) {
    const GREY_PICTURE previous = shown;
    press('a', line);
    int differing = 0;
    const bool changed = waitForGrab(
        [&](const harness::Image& shot) {
          shown = paneCells(shot, spectrum);
          differing = 0;
          for (size_t i = 0; i < shown.values.size(); i++)
            differing += std::fabs(shown.values[i] - previous.values[i]) > 3;
          // an unchanged pane shows the same bytes: none differ
          return differing > 50;
        },
        image);
    EXPECT_TRUE(changed) << line << ": " << differing << " cells changed";
  }
  const CROSS periodic = crossOf(shown);
  const double before = plain.axes - plain.diagonals;
  const double after = periodic.axes - periodic.diagonals;
  if (!(after < 0.15 * before))
    saveFailure(image, "periodic-smooth");
  EXPECT_LT(after, 0.15 * before) << "cross " << before << " grey levels without, " << after
                                  << " with periodic-smooth";
  press('a', " Analysis: none");
  const bool back = waitForGrab(
      [&](const harness::Image& shot) {
        const CROSS again = crossOf(paneCells(shot, spectrum));
        return std::fabs(again.axes - plain.axes) < 1 &&
               std::fabs(again.diagonals - plain.diagonals) < 1;
      },
      image);
  EXPECT_TRUE(back) << "the cross does not come back with no analysis";
  quit();
}

}  // namespace
