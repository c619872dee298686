// The space scale in a real window: the scale key (i) and the limits key
// (I), typed as X key events, redraw the space pane, and the pane's cells
// are then the saved picture of the same scale (--scale, --limits, --save
// of the headless program); the spectrum pane stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "explorer_feature_window.h"
#include "explorer_run.h"

namespace {

const int kW = 96;
const int kH = 64;

// A dim slope, brighter to the right than down, with one bright block near
// the top right: a linear scale shows the slope dark, a log one lifts it.
GREY_PICTURE dimSlope() {
  GREY_PICTURE picture{kW, kH, std::vector<double>(kW * kH)};
  for (int row = 0; row < kH; row++)
    for (int x = 0; x < kW; x++)
      picture.at(x, row) = 0.04 + 0.2 * x / (kW - 1) + 0.06 * row / (kH - 1);
  for (int row = 8; row < 12; row++)
    for (int x = 70; x < 75; x++) picture.at(x, row) = 1.0;
  return picture;
}

// The largest difference between the pane's cells and a grey PNG's bytes.
double largestCellDifference(const GREY_PICTURE& cells, const harness::Image& saved) {
  if (saved.width != cells.width || saved.height != cells.height)
    return 1000;
  double largest = 0;
  for (int row = 0; row < cells.height; row++)
    for (int x = 0; x < cells.width; x++)
      largest = std::max(largest, std::fabs(cells.at(x, row) - greyOf(saved, x, row)));
  return largest;
}

using ExplorerScaleWindow = ExplorerFeatureWindow;

TEST_F(ExplorerScaleWindow, ScaleKeysRedrawTheSpacePaneAsTheSavedPictureOfThatScale) {
  writePicture(dimSlope(), "slope.png");
  struct STEP {
    char key;
    const char* line;  // the console's line for it
    std::vector<std::string> options;
  };
  const STEP steps[] = {
      {'i', "Space scale: log, limits own", {"--scale", "log"}},
      {'I', "Space scale: log, limits minmax", {"--scale", "log", "--limits", "minmax"}},
      {'i', "Space scale: sqrt, limits minmax", {"--scale", "sqrt", "--limits", "minmax"}},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
    std::vector<std::string> arguments = steps[i].options;
    arguments.insert(arguments.end(),
                     {"--save", "picture=saved" + std::to_string(i) + ".png", "slope.png"});
    const RUN_RESULT run = runProgram(FIELDEXPLORER_PATH, arguments, folder.path());
    ASSERT_TRUE(run.exited && run.status == 0) << run.all();
  }
  launch({"slope.png"}, kW, kH);
  const harness::Image first = grab();
  const GREY_PICTURE spectrumBefore = paneCells(first, pane(1));
  GREY_PICTURE previous = paneCells(first, pane(0));
  // the linear pane is the picture as it is: far from the log one
  ASSERT_GT(largestCellDifference(previous, harness::readImagePng(folder.file("saved0.png"))), 40);
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
    const harness::Image saved =
        harness::readImagePng(folder.file("saved" + std::to_string(i) + ".png"));
    press(steps[i].key, steps[i].line);
    harness::Image shot;
    double difference = 0;
    const bool drawn = waitForGrab(
        [&](const harness::Image& image) {
          difference = largestCellDifference(paneCells(image, pane(0)), saved);
          return difference <= 2;
        },
        shot);
    if (!drawn)
      saveFailure(shot, std::string("scale step ") + steps[i].line);
    EXPECT_TRUE(drawn) << steps[i].line << ": the pane is off the saved picture by " << difference;
    const GREY_PICTURE cells = paneCells(shot, pane(0));
    // each step changed the pane
    double moved = 0;
    for (size_t c = 0; c < cells.values.size(); c++)
      moved = std::max(moved, std::fabs(cells.values[c] - previous.values[c]));
    EXPECT_GT(moved, 10) << steps[i].line;
    previous = cells;
    const GREY_PICTURE spectrum = paneCells(shot, pane(1));
    double spectrumMoved = 0;
    for (size_t c = 0; c < spectrum.values.size(); c++)
      spectrumMoved =
          std::max(spectrumMoved, std::fabs(spectrum.values[c] - spectrumBefore.values[c]));
    EXPECT_LE(spectrumMoved, 1) << steps[i].line << ": the spectrum pane changed";
  }
  quit();
}

}  // namespace
