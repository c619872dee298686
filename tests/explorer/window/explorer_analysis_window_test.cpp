// The explorer's analysis in a real window: the radial power profile plot
// is drawn in the panel and follows a stroke painted on the picture, and
// the analysis key changes the spectrum pane, periodic-smooth taking the
// edge cross out of the magnitude of a smooth picture whose edges differ.
// The plot is on log-log axes (a power law is a straight line), a drag
// across it fits a power law over the periods it spans, and a compensated
// plot of a power law by its own slope reads flat; a range of too few bins
// is refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// The profile plot on log-log axes and its power law fit, on a field whose
// spectrum goes exactly as k^-3 (made by numpy in the test's folder, 192 x
// 128 so that a swapped axis would move the bins).
class ExplorerProfileFitWindow : public ExplorerAnalysisWindow {
 protected:
  static constexpr int kFieldW = 192;
  static constexpr int kFieldH = 128;
  void SetUp() override {
    ExplorerAnalysisWindow::SetUp();
    const SHELL_RESULT made =
        runShell(std::string("/usr/bin/python3 ") + FIT_FIELDS_SCRIPT + " steep.npy " +
                     std::to_string(kFieldH) + " " + std::to_string(kFieldW) + " 3",
                 folder.path());
    ASSERT_EQ(made.status, 0) << made.output;
    // the plot's radius axis runs from the first bin past 0 to the last: read
    // from the headless profile of the same field
    const SHELL_RESULT profile =
        runShell(std::string(FIELDEXPLORER_PATH) + " --profile p.csv steep.npy && " +
                     "/usr/bin/python3 -c \"import csv; r = [float(x['radius']) for x in "
                     "csv.DictReader(open('p.csv')) if float(x['radius']) > 0 and "
                     "float(x['mean_power']) > 0]; print(min(r), max(r))\"",
                 folder.path());
    ASSERT_EQ(profile.status, 0) << profile.output;
    const size_t last = profile.output.rfind('\n', profile.output.size() - 2);
    ASSERT_EQ(std::sscanf(profile.output.c_str() + (last == std::string::npos ? 0 : last + 1),
                          "%lf %lf", &lowestRadius, &highestRadius),
              2)
        << profile.output;
  }

  // The mean row of the yellow line's pixels in each column of the plot
  // (-1 where it has none).
  std::vector<double> lineRows(const harness::Image& image, const PLOT& plot) {
    std::vector<double> rows;
    for (int column = plot.left; column <= plot.right; column++) {
      double sum = 0;
      int count = 0;
      for (int y = plot.top; y <= plot.bottom; y++) {
        const uint8_t* p = image.pixel(column, y);
        if (p[0] > 180 && p[1] > 130 && p[1] < 230 && p[2] < 120 && p[0] > p[1] && p[1] > p[2]) {
          sum += y;
          count++;
        }
      }
      rows.push_back(count > 0 ? sum / count : -1);
    }
    return rows;
  }

  // The period under a pixel column of the plot.
  double periodAt(const PLOT& plot, int x) const {
    const double t = static_cast<double>(x - plot.left) / (plot.right + 1 - plot.left);
    return 1 / (lowestRadius * std::pow(highestRadius / lowestRadius, t));
  }

  double lowestRadius = 0;
  double highestRadius = 0;
};

// Least squares line through (i, rows[i]) of the columns that have one, past
// the first `skip` tenths; the largest distance from it.
double largestResidual(const std::vector<double>& rows, double skip) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  const size_t first = static_cast<size_t>(skip * rows.size());
  for (size_t i = first; i < rows.size(); i++)
    if (rows[i] >= 0) {
      n++;
      sx += i;
      sy += rows[i];
      sxx += 1.0 * i * i;
      sxy += i * rows[i];
    }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  double largest = 0;
  for (size_t i = first; i < rows.size(); i++)
    if (rows[i] >= 0)
      largest = std::fmax(largest, std::fabs(rows[i] - (intercept + slope * i)));
  return largest;
}

double verticalExtent(const std::vector<double>& rows, double skip) {
  double low = 1e9, high = -1e9;
  for (size_t i = static_cast<size_t>(skip * rows.size()); i < rows.size(); i++)
    if (rows[i] >= 0) {
      low = std::fmin(low, rows[i]);
      high = std::fmax(high, rows[i]);
    }
  return high - low;
}

TEST_F(ExplorerProfileFitWindow, PowerLawIsAStraightLineAndADragFitsItsSlope) {
  launch({"steep.npy"}, kFieldW, kFieldH);
  harness::Image image = grab();
  const PLOT plot = findPlot(image, panelWidth);
  if (!plot.found())
    saveFailure(image, "no plot");
  ASSERT_TRUE(plot.found());
  const std::vector<double> rows = lineRows(image, plot);
  int drawn = 0;
  for (double row : rows) drawn += row >= 0;
  EXPECT_GT(drawn, 0.5 * rows.size()) << "the line does not span the plot";
  // on log-log axes k^-3 is straight (bar the few first bins, whose cells
  // are too few to average k^-3 over their ring), and spans the height;
  // against a linear radius it would bend by tens of pixels
  const double residual = largestResidual(rows, 0.1);
  if (!(residual < 3))
    saveFailure(image, "bent");
  EXPECT_LT(residual, 3) << "pixels off the straight line";
  EXPECT_GT(verticalExtent(rows, 0), 0.8 * (plot.bottom - plot.top));

  // a drag across the middle half of the plot fits over the periods it spans
  const int x0 = plot.left + (plot.right - plot.left) / 4;
  const int x1 = plot.left + 3 * (plot.right - plot.left) / 4;
  const int y = (plot.top + plot.bottom) / 2;
  slowDrag(x1, y, x0, y, 6, {});
  ASSERT_TRUE(explorer->waitForLineContaining(" Fit: slope ", kWait));
  std::string said;
  for (const std::string& line : explorer->lines())
    if (line.find(" Fit: slope ") != std::string::npos)
      said = line;
  double slope = 0, error = 0, shortest = 0, longest = 0;
  ASSERT_EQ(std::sscanf(said.c_str(), " Fit: slope %lf +- %lf over periods %lf to %lf", &slope,
                        &error, &shortest, &longest),
            4)
      << said;
  EXPECT_NEAR(slope, -3, 0.1) << said;
  EXPECT_LT(error, 0.05) << said;
  EXPECT_NEAR(shortest / periodAt(plot, x1), 1, 0.04) << said;
  EXPECT_NEAR(longest / periodAt(plot, x0), 1, 0.04) << said;
  // the fitted line is drawn over the range, and only there
  int inside = 0, outside = 0;
  const bool shown = waitForGrab(
      [&](const harness::Image& shot) {
        inside = outside = 0;
        for (int py = plot.top; py <= plot.bottom; py++)
          for (int px = plot.left; px <= plot.right; px++) {
            const uint8_t* p = shot.pixel(px, py);
            if (p[2] > 200 && p[1] > 150 && p[0] < 140) {
              (px >= x0 - 2 && px <= x1 + 2 ? inside : outside)++;
            }
          }
        return inside > (x1 - x0) / 2;
      },
      image);
  if (!shown)
    saveFailure(image, "no fit line");
  EXPECT_TRUE(shown) << inside << " fit pixels in the range";
  EXPECT_EQ(outside, 0);

  // a right click takes the fit away
  long long before = frames->swaps();
  x->movePointer(window, (x0 + x1) / 2, y);
  ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait));
  before = frames->swaps();
  x->buttonDown(3);
  ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait));
  x->buttonUp(3);
  EXPECT_TRUE(explorer->waitForLineContaining(" Fit: none", kWait));

  // a short drag between the first bins holds none: the window says so
  // (bin 2 lies a seventh of the way across, log 2 / log(0.707 * 192))
  slowDrag(plot.left + 8, y, plot.left + 14, y, 3, {});
  EXPECT_TRUE(explorer->waitForLineContaining(" Fit: no fit over periods ", kWait));
  std::string refused;
  for (const std::string& line : explorer->lines())
    if (line.find(" Fit: no fit over periods ") != std::string::npos)
      refused = line;
  EXPECT_NE(refused.find("it needs at least 2 bins of power above 0 there, and there are 0"),
            std::string::npos)
      << refused;
  quit();
}

TEST_F(ExplorerProfileFitWindow, CompensatedByItsSlopeReadsFlat) {
  launch({"--compensate", "3", "--fit", "4:48", "steep.npy"}, kFieldW, kFieldH);
  harness::Image image = grab();
  const PLOT plot = findPlot(image, panelWidth);
  ASSERT_TRUE(plot.found());
  const std::vector<double> rows = lineRows(image, plot);
  // power * k^3 of k^-3: flat past the first bins, within a plot of a
  // decade at least; the fitted line drawn flat over its range too
  const double extent = verticalExtent(rows, 0.15);
  if (!(extent < 0.25 * (plot.bottom - plot.top)))
    saveFailure(image, "not flat");
  EXPECT_LT(extent, 0.25 * (plot.bottom - plot.top));
  int fitTop = 1 << 20, fitBottom = -1, fitPixels = 0;
  for (int py = plot.top; py <= plot.bottom; py++)
    for (int px = plot.left; px <= plot.right; px++) {
      const uint8_t* p = image.pixel(px, py);
      if (p[2] > 200 && p[1] > 150 && p[0] < 140) {
        fitPixels++;
        fitTop = std::min(fitTop, py);
        fitBottom = std::max(fitBottom, py);
      }
    }
  EXPECT_GT(fitPixels, 40);
  EXPECT_LE(fitBottom - fitTop, 5) << "the compensated fit is not flat";
  quit();
}
