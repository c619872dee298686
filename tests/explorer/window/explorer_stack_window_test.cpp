// The real explorer playing a stack of frames in an Xvfb window, driven by
// XTest keys: space plays (the space pane shows frame after frame, in
// order, going round after the last) and pauses on the frame shown, `>` and
// `<` step one frame, and the spectrogram draws a column a frame that
// differs between frames of different spectra, with the readout over it
// naming the frame; cells painted on a frame are there when it comes back,
// and a recording made while playing holds the frames played; the
// spectrogram has ticks of its frames and radii where their columns and
// bins are. Every wait is for a sign (a console line, a pixel) with a
// deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "COLORMAP.h"
#include "PANE_LAYOUT.h"
#include "explorer_reference.h"
#include "explorer_run.h"
#include "file_bytes.h"
#include "window_harness.h"
#include "window_resize.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(20000);
const Milliseconds kWait(10000);
const std::string kProgram = FIELDEXPLORER_PATH;
const int kFrames = 4;
const int kWidth = 16;
const int kHeight = 9;

// Frame k: a slanted grating of k + 1 cycles across, whole bytes as a PNG
// holds them; every frame has its own radial spectrum.
FIELD_2D frameCells(int k) {
  FIELD_2D f(kWidth, kHeight);
  const double pi = 3.14159265358979323846;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      f(x, y) = static_cast<float>(
          std::lround(255 * (0.5 + 0.4 * std::sin(2 * pi * (k + 1) * x / kWidth + 0.7 * y))) /
          255.0);
  return f;
}

void writeGreyPng(const std::string& name, const FIELD_2D& cells) {
  std::vector<unsigned> samples;
  for (int r = 0; r < cells.yRes(); r++)
    for (int x = 0; x < cells.xRes(); x++)
      samples.push_back(static_cast<unsigned>(std::lround(cells(x, cells.yRes() - 1 - r) * 255)));
  writeBytes(name, pngPicture(cells.xRes(), cells.yRes(), 8, 0, samples));
}

class StackWindow : public harness::WindowSuite {
 protected:
  void launch(const std::vector<std::string>& options, int width = 930, int height = 400) {
    std::vector<std::string> arguments;
    for (int k = 0; k < kFrames; k++) {
      const std::string name = "f_" + std::to_string(k) + ".png";
      writeGreyPng(folder.file(name), frameCells(k));
      arguments.push_back(name);
      models.push_back(modelBytes(frameCells(k), false, MODEL_VIEW::PICTURE));
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    frames = std::make_unique<harness::SwapCount>(counterFolder.file("swaps"));
    ASSERT_TRUE(frames->ok());
    auto environment = frames->environment();
    environment.emplace_back("DISPLAY", server->display());
    app = std::make_unique<harness::ChildProcess>(kProgram, arguments, folder.path(), environment);
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(app->waitForLineContaining(" Field Explorer: f_", kStart)) << printed();
    window = x->waitForWindow("Field Explorer", kStart);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(placeWindow(*x, server->display(), window, width, height, kWait));
    windowWidth = width;
    windowHeight = height;
    x->focus(window);
  }

  void cellCentre(int pane, double cx, double cy, int& px, int& py) const {
    const PANE_RECT rect = paneRect(windowWidth, windowHeight, true, pane);
    double fx, fy;
    pixelOfCell(rect, kWidth, kHeight, CAMERA(), cx, cy, fx, fy);
    px = static_cast<int>(std::floor(fx));
    py = static_cast<int>(std::floor(fy));
  }

  // The frame the space pane shows in this grab, -1 for none of them.
  int shownFrame(const harness::Image& image) const {
    if (image.width != windowWidth || image.height != windowHeight)
      return -1;
    for (int k = 0; k < kFrames; k++) {
      bool all = true;
      for (int cy = 0; cy < kHeight && all; cy++)
        for (int cx = 0; cx < kWidth && all; cx++) {
          int px, py;
          cellCentre(0, cx + 0.5, cy + 0.5, px, py);
          all = models[k].acceptsColor(cx, cy, COLORMAP::GREY, image.pixel(px, py));
        }
      if (all)
        return k;
    }
    return -1;
  }

  bool waitForFrameShown(int k) {
    return harness::waitUntil([&] { return shownFrame(x->grab(window)) == k; }, kWait,
                              Milliseconds(20));
  }

  std::string printed() {
    std::string all;
    if (app)
      for (const std::string& line : app->lines()) all += line + "\n";
    return all;
  }

  void press(char key) { ASSERT_TRUE(x->typeCharacter(key)) << key; }

  void quit() {
    press('q');
    ASSERT_TRUE(app->waitForExit(kWait));
    EXPECT_TRUE(app->exitedNormally());
    EXPECT_EQ(app->exitStatus(), 0);
  }

  // The colours of the space pane at every cell's centre.
  std::vector<int> paneColours(const harness::Image& image) const {
    std::vector<int> colours;
    if (image.width != windowWidth || image.height != windowHeight)
      return colours;
    for (int cy = 0; cy < kHeight; cy++)
      for (int cx = 0; cx < kWidth; cx++) {
        int px, py;
        cellCentre(0, cx + 0.5, cy + 0.5, px, py);
        const uint8_t* p = image.pixel(px, py);
        colours.push_back(p[0] << 16 | p[1] << 8 | p[2]);
      }
    return colours;
  }

  // The colours down the middle of frame t's column of the spectrogram, the
  // marker strip last.
  std::vector<int> spectrogramColumn(const harness::Image& image, int t) const {
    std::vector<int> colours;
    const double cx = (t + 0.5) * kWidth / kFrames;
    for (double cy = 0.25; cy < kHeight; cy += 0.5) {
      int px, py;
      cellCentre(1, cx, cy, px, py);
      const uint8_t* p = image.pixel(px, py);
      colours.push_back(p[0] << 16 | p[1] << 8 | p[2]);
    }
    return colours;
  }

  // True when every frame's column differs from every other, none is of the
  // missing colour (a frame not yet known), and the marker is over `marked`.
  bool spectrogramColumnsDiffer(const harness::Image& image, int marked, std::string& why) const {
    if (image.width != windowWidth || image.height != windowHeight) {
      why = "no grab";
      return false;
    }
    std::vector<std::vector<int>> columns;
    for (int t = 0; t < kFrames; t++) columns.push_back(spectrogramColumn(image, t));
    const RGB8 top = colormapTable(COLORMAP::VIRIDIS)[255];
    const int topColour = top.r << 16 | top.g << 8 | top.b;
    const int missing = kMissingColour.r << 16 | kMissingColour.g << 8 | kMissingColour.b;
    for (int t = 0; t < kFrames; t++) {
      if ((columns[t].back() == topColour) != (t == marked)) {
        why = "marker over frame " + std::to_string(t);
        return false;
      }
      if (std::find(columns[t].begin(), columns[t].end(), missing) != columns[t].end()) {
        why = "frame " + std::to_string(t) + " not yet known";
        return false;
      }
      for (int u = 0; u < t; u++)
        if (columns[t] == columns[u]) {
          why = "columns " + std::to_string(u) + " and " + std::to_string(t) + " are alike";
          return false;
        }
    }
    return true;
  }

  std::unique_ptr<harness::ChildProcess> app;
  std::vector<MODEL_BYTES> models;
  unsigned long window = 0;
  int windowWidth = 0, windowHeight = 0;
};

TEST_F(StackWindow, SpacePlaysTheFramesInOrderGoingRoundAndPausesOnTheFrameShown) {
  launch({"--fps", "4"});
  ASSERT_TRUE(waitForFrameShown(0)) << printed();
  press(' ');
  ASSERT_TRUE(app->waitForLine(" Playing at 4 frames a second", kWait)) << printed();
  // every frame in turn, round to frame 0 and on to frame 1 again
  std::vector<int> seen = {0};
  const bool round = harness::waitUntil(
      [&] {
        const int k = shownFrame(x->grab(window));
        if (k >= 0 && k != seen.back())
          seen.push_back(k);
        return seen.size() >= static_cast<size_t>(kFrames + 2);
      },
      Milliseconds(20000), Milliseconds(15));
  std::string order;
  for (int k : seen) order += std::to_string(k) + " ";
  ASSERT_TRUE(round) << "frames seen: " << order << "\n" << printed();
  for (size_t i = 1; i < seen.size(); i++)
    EXPECT_EQ(seen[i], (seen[i - 1] + 1) % kFrames) << "frames seen: " << order;
  press(' ');
  ASSERT_TRUE(app->waitForLineContaining(" Paused at frame ", kWait)) << printed();
  std::smatch match;
  const std::string paused = app->lines().back();
  ASSERT_TRUE(std::regex_search(paused, match, std::regex("Paused at frame (\\d+)"))) << paused;
  const int at = std::stoi(match[1]);
  EXPECT_TRUE(waitForFrameShown(at)) << "paused at " << at;
  // and it stays there
  const long long swapsNow = frames->swaps();
  frames->waitForSwaps(swapsNow, 3, Milliseconds(1500));
  EXPECT_EQ(shownFrame(x->grab(window)), at);
  quit();
}

TEST_F(StackWindow, GreaterAndLessStepOneFrameGoingRoundAtTheEnds) {
  launch({"--frame", "2"});
  ASSERT_TRUE(waitForFrameShown(2)) << printed();
  const struct {
    char key;
    int frame;
  } steps[] = {{'>', 3}, {'>', 0}, {'<', 3}, {'<', 2}, {'<', 1}};
  for (const auto& step : steps) {
    press(step.key);
    const std::string line =
        " Frame " + std::to_string(step.frame) + " of 4: f_" + std::to_string(step.frame) + ".png";
    ASSERT_TRUE(app->waitForLine(line, kWait)) << line << "\n" << printed();
    EXPECT_TRUE(waitForFrameShown(step.frame)) << step.key << " to " << step.frame;
  }
  quit();
}

TEST_F(StackWindow, SpectrogramHasAColumnAFrameThatDiffersBetweenFramesAndAReadoutOfTheFrame) {
  launch({"--spectrum", "spectrogram"});
  ASSERT_TRUE(waitForFrameShown(0)) << printed();
  for (int k = 1; k < kFrames; k++) {
    press('>');
    ASSERT_TRUE(app->waitForLineContaining(" Frame " + std::to_string(k) + " of 4", kWait))
        << printed();
  }
  ASSERT_TRUE(waitForFrameShown(kFrames - 1));
  // the colours down the middle of each frame's column, the marker strip on top
  std::string why;
  const bool differ = harness::waitUntil(
      [&] { return spectrogramColumnsDiffer(x->grab(window), kFrames - 1, why); }, kWait,
      Milliseconds(30));
  EXPECT_TRUE(differ) << why;
  int px, py;
  cellCentre(1, 2.5 * kWidth / kFrames, kHeight * 0.3, px, py);
  x->movePointer(window, px, py);
  press('v');
  ASSERT_TRUE(app->waitForLineContaining(" Readout: frame 2 bin ", kWait)) << printed();
  EXPECT_NE(app->lines().back().find("power"), std::string::npos) << app->lines().back();
  quit();
}

TEST_F(StackWindow, SpectrogramFillsInWhilePausedWithoutAFrameShown) {
  launch({"--spectrum", "spectrogram", "--frame", "1"});
  ASSERT_TRUE(waitForFrameShown(1)) << printed();
  std::string why;
  EXPECT_TRUE(harness::waitUntil([&] { return spectrogramColumnsDiffer(x->grab(window), 1, why); },
                                 kWait, Milliseconds(30)))
      << why;
  EXPECT_EQ(shownFrame(x->grab(window)), 1);  // filled in, not stepped through
  quit();
}

// True when a pixel of [x0, x1] x [y0, y1] is white-ish (the axes' ticks;
// no colour map reaches it and the pane's background is dark grey).
bool whiteWithin(const harness::Image& image, int x0, int x1, int y0, int y1) {
  for (int y = std::max(0, y0); y <= y1 && y < image.height; y++)
    for (int x = std::max(0, x0); x <= x1 && x < image.width; x++) {
      const uint8_t* p = image.pixel(x, y);
      if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200)
        return true;
    }
  return false;
}

TEST_F(StackWindow, SpectrogramHasFrameAndRadiusTicksWhereTheirColumnsAndBinsAre) {
  launch({"--spectrum", "spectrogram"});
  ASSERT_TRUE(waitForFrameShown(0)) << printed();
  // 16 x 9 cells in a 285 x 400 pane: a margin below the image, none beside
  // it. Frames 0 .. 3 below the bottom edge at their columns' centres; radii
  // 0, 0.2, 0.4, 0.6 of 1 / 16 a bin (12 rows of bins and a marker row over
  // 9 cells) just inside the left edge.
  int left, bottom;
  cellCentre(1, 0, 0, left, bottom);
  const auto ticksShown = [&](const harness::Image& image, std::string& why) {
    for (int k = 0; k < kFrames; k++) {
      int px, py;
      cellCentre(1, (k + 0.5) * kWidth / kFrames, 0, px, py);
      if (!whiteWithin(image, px - 1, px + 1, bottom + 1, bottom + 4)) {
        why = "no tick of frame " + std::to_string(k);
        return false;
      }
      // halfway to the next: none
      cellCentre(1, (k + 1.0) * kWidth / kFrames, 0, px, py);
      if (whiteWithin(image, px - 1, px + 1, bottom + 1, bottom + 4)) {
        why = "a tick between frames " + std::to_string(k) + " and " + std::to_string(k + 1);
        return false;
      }
    }
    for (double radius : {0.0, 0.2, 0.4, 0.6}) {
      int px, py;
      cellCentre(1, 0, (radius * 16 + 0.5) * kHeight / 13, px, py);
      if (!whiteWithin(image, left + 1, left + 4, py - 1, py + 1)) {
        why = "no tick of radius " + std::to_string(radius);
        return false;
      }
    }
    return true;
  };
  std::string why;
  EXPECT_TRUE(
      harness::waitUntil([&] { return ticksShown(x->grab(window), why); }, kWait, Milliseconds(30)))
      << why;
  // the magnitude has no such axes
  press('f');
  ASSERT_TRUE(app->waitForLine(" Spectrum pane: magnitude", kWait)) << printed();
  EXPECT_TRUE(harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        int px, py;
        cellCentre(1, 0.5 * kWidth / kFrames, 0, px, py);
        return image.width == windowWidth &&
               !whiteWithin(image, px - 1, px + 1, bottom + 1, bottom + 4);
      },
      kWait, Milliseconds(30)))
      << "the frames' ticks stay under the magnitude";
  quit();
}

TEST_F(StackWindow, CellsPaintedOnAFrameAreThereWhenItComesBackAndNowhereElse) {
  launch({});
  ASSERT_TRUE(waitForFrameShown(0)) << printed();
  // a stroke along row 4 with the brush (radius 2, value 1)
  int x0, y0, x1, y1;
  cellCentre(0, 2.5, 4.5, x0, y0);
  cellCentre(0, 12.5, 4.5, x1, y1);
  x->drag(window, 1, x0, y0, x1, y1, 12, {"Shift_L"});
  // the whole stroke: frame 0 no longer as read, and the pane the same after
  // a few more frames drawn (a stroke still coming in changes it between them)
  std::vector<int> painted;
  ASSERT_TRUE(harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        painted = paneColours(image);
        if (painted.empty() || shownFrame(image) != -1) {
          return false;
        }
        frames->waitForSwaps(frames->swaps(), 3, Milliseconds(500));
        return paneColours(x->grab(window)) == painted;
      },
      kWait, Milliseconds(30)))
      << "the stroke did not show";
  press('>');
  ASSERT_TRUE(app->waitForLine(" Frame 1 of 4: f_1.png", kWait)) << printed();
  EXPECT_TRUE(waitForFrameShown(1)) << "frame 1 is not as read";
  press('<');
  ASSERT_TRUE(app->waitForLine(" Frame 0 of 4: f_0.png", kWait)) << printed();
  EXPECT_TRUE(harness::waitUntil([&] { return paneColours(x->grab(window)) == painted; }, kWait,
                                 Milliseconds(30)))
      << "frame 0 came back without its painted cells";
  quit();
}

TEST_F(StackWindow, RecordingWhilePlayingHoldsTheFramesPlayed) {
  launch({"--fps", "6"});
  ASSERT_TRUE(waitForFrameShown(0)) << printed();
  press(' ');
  ASSERT_TRUE(app->waitForLine(" Playing at 6 frames a second", kWait)) << printed();
  press('m');
  ASSERT_TRUE(app->waitForLineContaining(" Recording the window", kWait)) << printed();
  // a whole round of the frames played while recording
  std::vector<int> seen;
  ASSERT_TRUE(harness::waitUntil(
      [&] {
        const int k = shownFrame(x->grab(window));
        if (k >= 0 && (seen.empty() || k != seen.back()))
          seen.push_back(k);
        return seen.size() >= static_cast<size_t>(kFrames + 1);
      },
      Milliseconds(20000), Milliseconds(20)));
  press('m');
  ASSERT_TRUE(app->waitForLineContaining(" Recording written to ./recording_", kWait)) << printed();
  const std::string line = app->lines().back();
  const size_t at = line.find("./");
  const size_t end = line.find(".mov", at);
  ASSERT_NE(end, std::string::npos) << line;
  const std::string movie = line.substr(at + 2, end + 4 - at - 2);
  // the space pane's cells in every frame of the movie, as checksums
  int left, top, right, bottom;
  cellCentre(0, 1, kHeight - 1, left, top);
  cellCentre(0, kWidth - 1, 1, right, bottom);
  const std::string crop = "crop=" + std::to_string(right - left) + ":" +
                           std::to_string(bottom - top) + ":" + std::to_string(left) + ":" +
                           std::to_string(top);
  const RUN_RESULT sums =
      runProgram("/usr/bin/ffmpeg",
                 {"-v", "error", "-i", movie, "-vf", crop, "-f", "framemd5", "-"}, folder.path());
  ASSERT_EQ(sums.status, 0) << sums.all();
  std::vector<std::string> distinct;
  int movieFrames = 0;
  std::istringstream lines(sums.out);
  for (std::string row; std::getline(lines, row);) {
    if (row.empty() || row[0] == '#')
      continue;
    movieFrames++;
    const std::string sum = row.substr(row.rfind(',') + 1);
    if (std::find(distinct.begin(), distinct.end(), sum) == distinct.end())
      distinct.push_back(sum);
  }
  EXPECT_GT(movieFrames, 10) << sums.out;
  EXPECT_GE(distinct.size(), static_cast<size_t>(kFrames))
      << "the recording's space pane shows " << distinct.size() << " pictures";
  quit();
}

}  // namespace
