// The explorer's mask and filters in a real window: a stop stroke over one
// peak of a cosine grating removes the grating from the filtered pane (its
// conjugate stopped by the same stroke), a low pass blurs the filtered pane
// from its key and from its slider dragged with the mouse, and `w` writes
// the filtered field and the weights as the headless --save does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "explorer_feature_window.h"
#include "explorer_run.h"

namespace {

const int kW = 128;
const int kH = 96;
const double kPi = 3.14159265358979323846;

// A cosine of period 8 pixels along x on a smooth periodic background: its
// peaks lie at u = +-W / 8, on the row v = 0.
GREY_PICTURE grating() {
  GREY_PICTURE picture{kW, kH, std::vector<double>(kW * kH)};
  for (int row = 0; row < kH; row++)
    for (int x = 0; x < kW; x++)
      picture.at(x, row) = 0.5 + 0.2 * std::cos(2 * kPi * x / 8) +
                           0.08 * std::cos(2 * kPi * x / kW) +
                           0.06 * std::cos(2 * kPi * row / kH + 0.4);
  return picture;
}

// Fine pseudo-random texture on a smooth background: plenty of high
// frequencies for a low pass to take away.
GREY_PICTURE texture() {
  GREY_PICTURE picture{kW, kH, std::vector<double>(kW * kH)};
  unsigned state = 12345;
  for (int row = 0; row < kH; row++)
    for (int x = 0; x < kW; x++) {
      state = state * 1103515245u + 12345u;
      const double noise = ((state >> 16) & 0x7fff) / 32767.0 - 0.5;
      picture.at(x, row) = 0.5 + 0.5 * noise + 0.1 * std::cos(2 * kPi * x / kW) +
                           0.08 * std::sin(2 * kPi * row / kH);
    }
  return picture;
}

class ExplorerFilterWindow : public ExplorerFeatureWindow {
 protected:
  // The most recent console line holding `part`.
  std::string lastLineWith(const std::string& part) {
    const std::vector<std::string>& lines = explorer->lines();
    for (size_t i = lines.size(); i-- > 0;)
      if (lines[i].find(part) != std::string::npos)
        return lines[i];
    return "";
  }
  // The file name a " Wrote NAME" line names, for the name's prefix.
  std::string written(const std::string& prefix) {
    const std::string line = lastLineWith(" Wrote " + prefix);
    return line.empty() ? "" : line.substr(std::string(" Wrote ").size());
  }
};

// Largest difference of the first channel of two same-sized pictures, or
// 1000 when their sizes differ.
int largestDifference(const harness::Image& a, const harness::Image& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0)
    return 1000;
  int largest = 0;
  for (size_t i = 0; i < a.rgb.size(); i++)
    largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
  return largest;
}

TEST_F(ExplorerFilterWindow, StopStrokeOverOneGratingPeakRemovesTheGratingFromTheFilteredPane) {
  writePicture(grating(), "grating.png");
  launch({"grating.png"}, kW, kH);
  const PANE_PLACE spectrum = pane(1);
  // shifted layout: u = 0 at column W / 2, v = 0 at row H / 2 from the bottom
  const int peakColumn = kW / 2 + kW / 8, conjugateColumn = kW / 2 - kW / 8;
  const int axisRow = kH - 1 - kH / 2;  // counted from the top
  harness::Image image = grab();
  // the magnitude pane shows both peaks where this test will paint
  const double peak = greyOf(image, spectrum.pixelX(peakColumn), spectrum.pixelY(axisRow));
  const double conjugate =
      greyOf(image, spectrum.pixelX(conjugateColumn), spectrum.pixelY(axisRow));
  const double away = greyOf(image, spectrum.pixelX(peakColumn), spectrum.pixelY(axisRow - 12));
  EXPECT_GT(peak, away + 60) << "no peak where expected";
  EXPECT_GT(conjugate, away + 60) << "no conjugate peak where expected";
  if (peak <= away + 60 || conjugate <= away + 60)
    saveFailure(image, "magnitude");

  pressUntil('s', " Space pane: filtered");
  const PANE_PLACE space = pane(0);
  image = grab();
  const double before = amplitudeAlongX(paneCells(image, space), 8);
  // the filtered field of a PNG picture is shown as its greys are: 0.2 of
  // full scale, 51 grey levels
  EXPECT_GT(before, 45) << "the filtered pane shows no grating before the stroke";

  // one short stroke over one peak only, with the mask brush of 4 cells
  slowDrag(spectrum.pixelX(peakColumn - 1), spectrum.pixelY(axisRow),
           spectrum.pixelX(peakColumn + 1), spectrum.pixelY(axisRow), 4, {"Shift_L"});
  double after = before;
  // stopping one peak alone would leave half the amplitude
  const bool gone = waitForGrab(
      [&](const harness::Image& shot) {
        after = amplitudeAlongX(paneCells(shot, space), 8);
        return after < 0.1 * before;
      },
      image);
  if (!gone)
    saveFailure(image, "after stroke");
  EXPECT_TRUE(gone) << "grating amplitude " << before << " grey levels before, " << after
                    << " after";
  // the background stays: the filtered pane is not just flat
  EXPECT_GT(neighbourEnergy(paneCells(image, space)), 100);

  // the weights show both peaks stopped and the rest passed
  pressUntil('f', " Spectrum pane: mask");
  const bool shown = waitForGrab(
      [&](const harness::Image& shot) {
        return greyOf(shot, spectrum.pixelX(peakColumn), spectrum.pixelY(axisRow)) < 20 &&
               greyOf(shot, spectrum.pixelX(conjugateColumn), spectrum.pixelY(axisRow)) < 20 &&
               greyOf(shot, spectrum.pixelX(kW / 2), spectrum.pixelY(axisRow)) > 235 &&
               greyOf(shot, spectrum.pixelX(peakColumn), spectrum.pixelY(axisRow - 12)) > 235;
      },
      image);
  if (!shown)
    saveFailure(image, "mask view");
  EXPECT_TRUE(shown) << "the mask view does not show the stroke and its conjugate stopped";
  quit();
}

// The grab colour of ImGui's dark style, (0.24, 0.52, 0.88): slider handles.
bool sliderHandle(const uint8_t* p) {
  return std::abs(p[0] - 61) <= 12 && std::abs(p[1] - 133) <= 12 && std::abs(p[2] - 224) <= 12;
}

// The handles of the panel's sliders, top to bottom: their centres.
std::vector<std::pair<int, int>> sliderHandles(const harness::Image& image, int panelWidth) {
  std::vector<std::pair<int, int>> handles;
  int runStart = -1, sumX = 0, count = 0;
  for (int y = 0; y <= image.height; y++) {
    int rowCount = 0, rowSum = 0;
    if (y < image.height)
      for (int x = 0; x < panelWidth; x++)
        if (sliderHandle(image.pixel(x, y))) {
          rowCount++;
          rowSum += x;
        }
    if (rowCount > 0) {
      if (runStart < 0)
        runStart = y;
      sumX += rowSum;
      count += rowCount;
    } else if (runStart >= 0) {
      if (count >= 20)
        handles.emplace_back(sumX / count, (runStart + y - 1) / 2);
      runStart = -1;
      sumX = count = 0;
    }
  }
  return handles;
}

TEST_F(ExplorerFilterWindow, LowPassFromItsKeysAndItsSliderBlursTheFilteredPane) {
  writePicture(texture(), "texture.png");
  launch({"texture.png"}, kW, kH);
  pressUntil('s', " Space pane: filtered");
  const PANE_PLACE space = pane(0);
  harness::Image image = grab();
  const double sharp = neighbourEnergy(paneCells(image, space));

  press('p', " Filter: low pass gaussian, structures larger than 8 pixels");
  double period8 = sharp;
  bool blurred = waitForGrab(
      [&](const harness::Image& shot) {
        period8 = neighbourEnergy(paneCells(shot, space));
        return period8 < sharp / 20;
      },
      image);
  EXPECT_TRUE(blurred) << "low pass at 8 pixels: " << sharp << " -> " << period8;

  press('=', " Filter: low pass gaussian, structures larger than 10 pixels");
  press('=', " Filter: low pass gaussian, structures larger than 12.5 pixels");
  double period12 = period8;
  blurred = waitForGrab(
      [&](const harness::Image& shot) {
        period12 = neighbourEnergy(paneCells(shot, space));
        return period12 < period8 / 2.5;
      },
      image);
  EXPECT_TRUE(blurred) << "low pass at 12.5 pixels: " << period8 << " -> " << period12;
  press('-', " Filter: low pass gaussian, structures larger than 10 pixels");
  double period10 = period12;
  const bool sharper = waitForGrab(
      [&](const harness::Image& shot) {
        period10 = neighbourEnergy(paneCells(shot, space));
        return period10 > period12 * 1.5;
      },
      image);
  EXPECT_TRUE(sharper) << "back to 10 pixels: " << period12 << " -> " << period10;

  // The panel's sliders top to bottom: brush radius, paint value, mask
  // brush, and (for a low pass of a Gaussian) the period.
  image = grab();
  const std::vector<std::pair<int, int>> handles = sliderHandles(image, panelWidth);
  ASSERT_EQ(handles.size(), 4u) << "slider handles in the panel";
  const std::pair<int, int> period = handles[3];
  // pressed on its handle, the slider keeps its value; dragged right, the
  // period grows (a logarithmic scale of 1 to 512 pixels)
  slowDrag(period.first, period.second, period.first + 60, period.second, 6, {});
  ASSERT_TRUE(
      explorer->waitForLineContaining(" Filter: low pass gaussian, structures larger than", kWait))
      << "no message when the slider was let go";
  const std::string line = lastLineWith(" Filter: low pass gaussian, structures larger than");
  const double dragged = std::atof(line.substr(line.find("than ") + 5).c_str());
  EXPECT_GT(dragged, 20) << line;
  double slider = period10;
  blurred = waitForGrab(
      [&](const harness::Image& shot) {
        slider = neighbourEnergy(paneCells(shot, space));
        return slider < period10 / 5;
      },
      image);
  if (!blurred)
    saveFailure(image, "after slider");
  EXPECT_TRUE(blurred) << "slider to " << dragged << " pixels: " << period10 << " -> " << slider;
  quit();
}

TEST_F(ExplorerFilterWindow, SavedFilteredFieldAndWeightsEqualTheHeadlessSaves) {
  writePicture(texture(), "texture.png");
  launch({"texture.png"}, kW, kH);
  const PANE_PLACE spectrum = pane(1);
  // a stroke off the axes, so that its conjugate lies elsewhere
  const int column = kW / 2 + 10, rowFromTop = kH - 1 - (kH / 2 + 5);
  slowDrag(spectrum.pixelX(column), spectrum.pixelY(rowFromTop), spectrum.pixelX(column + 3),
           spectrum.pixelY(rowFromTop), 3, {"Shift_L"});
  press('w', " Wrote explorer_profile_");
  const std::string filteredA = written("explorer_filtered_");
  const std::string weightsA = written("explorer_weights_");
  ASSERT_FALSE(filteredA.empty());
  ASSERT_FALSE(weightsA.empty());
  const harness::Image weights = harness::readImagePng(folder.file(weightsA));
  ASSERT_EQ(weights.width, kW);
  ASSERT_EQ(weights.height, kH);
  // stopped under the stroke and at its conjugate (-u, -v), passed elsewhere
  // (rows from the top: v = 0 lies on row H - 1 - H / 2, -v on 2 (H - 1 - H / 2) - row)
  const int conjugateRow = kH - 2 - rowFromTop;
  EXPECT_EQ(weights.pixel(column + 1, rowFromTop)[0], 0);
  EXPECT_EQ(weights.pixel(kW - column - 1, conjugateRow)[0], 0);
  // mirrored in one axis only: passed
  EXPECT_EQ(weights.pixel(column + 1, conjugateRow)[0], 255);
  EXPECT_EQ(weights.pixel(kW - column - 1, rowFromTop)[0], 255);
  EXPECT_EQ(weights.pixel(kW / 2, kH - 1 - kH / 2)[0], 255);

  press('p', " Filter: low pass gaussian, structures larger than 8 pixels");
  press('w', " Wrote explorer_profile_");
  const std::string filteredB = written("explorer_filtered_");
  const std::string weightsB = written("explorer_weights_");
  EXPECT_NE(filteredB, filteredA);
  EXPECT_NE(weightsB, weightsA);
  quit();

  struct CASE {
    std::vector<std::string> arguments;
    std::string filtered;  // the window's, to compare with
    std::string weights;
  };
  const CASE cases[] = {
      // the painted mask alone: its hard weights load back exactly
      {{"--mask", weightsA}, filteredA, weightsA},
      // the same mask with the low pass the window had
      {{"--mask", weightsA, "--lowpass", "8", "--shape", "gaussian"}, filteredB, weightsB},
  };
  for (const CASE& c : cases) {
    std::vector<std::string> arguments = {"texture.png"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"--save", "filtered=headless_filtered.png", "--save",
                                       "mask=headless_mask.png"});
    const RUN_RESULT run = runProgram(FIELDEXPLORER_PATH, arguments, folder.path());
    ASSERT_TRUE(run.exited && run.status == 0) << run.all();
    EXPECT_EQ(fileContent(folder.file("headless_mask.png")).empty(), false);
    EXPECT_EQ(largestDifference(harness::readImagePng(folder.file("headless_mask.png")),
                                harness::readImagePng(folder.file(c.weights))),
              0)
        << c.weights;
    EXPECT_LE(largestDifference(harness::readImagePng(folder.file("headless_filtered.png")),
                                harness::readImagePng(folder.file(c.filtered))),
              1)
        << c.filtered;
  }
  // the saved weights (mask times filter), loaded with no filter, give the
  // window's filtered field again
  const RUN_RESULT run = runProgram(
      FIELDEXPLORER_PATH,
      {"texture.png", "--mask", weightsB, "--save", "filtered=from_weights.png"}, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << run.all();
  EXPECT_LE(largestDifference(harness::readImagePng(folder.file("from_weights.png")),
                              harness::readImagePng(folder.file(filteredB))),
            1);
}

}  // namespace
