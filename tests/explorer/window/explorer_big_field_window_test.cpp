// The explorer in a real Xvfb window on a field wider than the renderer's
// largest texture (17000 x 1200 cells against llvmpipe's 16384): both panes
// drawn; a period-2 grating seen zoomed out an even grey in the picture
// pane (each pixel the mean of the cells under it, no moire); its spectrum
// peaks bright where the transform puts them (each pixel the largest value
// under it); and zoomed in past the 16384th column, the cells themselves,
// checked against the readout of the cell under the pointer; a broad stroke
// painted on the field seen whole shows in the picture pane. And the
// window open at once while its file is still being read (a pipe no one has
// written yet), drawing the reading's progress and ending on `q`, or naming
// the file when what comes through the pipe cannot be read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "COLORMAP.h"
#include "PANE_LAYOUT.h"
#include "file_bytes.h"
#include "png_pictures.h"
#include "window_harness.h"
#include "window_resize.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(60000);
const Milliseconds kWait(20000);
const std::string kProgram = FIELDEXPLORER_PATH;
const double kPi = 3.14159265358979323846;

const int kW = 17000, kH = 1200;
// the second grating's element: a period of 4 cells across and up
const int kU = kW / 4, kV = kH / 4;
const int kWindowWidth = 1400, kWindowHeight = 600;

// 0.5 + 0.3 cos(pi x) + 0.15 cos(2 pi (U x / W + V y / H)) in bytes, rows
// from the top as the PNG holds them.
std::vector<unsigned> gratingSamples() {
  std::vector<unsigned> samples(static_cast<size_t>(kW) * kH);
  for (int r = 0; r < kH; r++) {
    const int y = kH - 1 - r;
    for (int x = 0; x < kW; x++) {
      const double v = 0.5 + 0.3 * (x % 2 == 0 ? 1 : -1) +
                       0.15 * std::cos(2 * kPi * (double(kU) * x / kW + double(kV) * y / kH));
      samples[static_cast<size_t>(r) * kW + x] = static_cast<unsigned>(std::lround(v * 255));
    }
  }
  return samples;
}

// The byte of cell (x, y) (y up) of the samples.
unsigned cellByte(const std::vector<unsigned>& samples, int x, int y) {
  return samples[static_cast<size_t>(kH - 1 - y) * kW + x];
}

int viridisByte(const uint8_t* p) {
  const RGB8* table = colormapTable(COLORMAP::VIRIDIS);
  for (int b = 0; b < 256; b++)
    if (table[b].r == p[0] && table[b].g == p[1] && table[b].b == p[2])
      return b;
  return -1;
}

class ExplorerBigField : public harness::WindowSuite {
 protected:
  void SetUp() override {
    harness::WindowSuite::SetUp();
    samples = gratingSamples();
    writeBytes(folder.file("grating.png"), pngPicture(kW, kH, 8, 0, samples));
    frames = std::make_unique<harness::SwapCount>(counterFolder.file("swaps"));
    ASSERT_TRUE(frames->ok());
    auto environment = frames->environment();
    environment.emplace_back("DISPLAY", server->display());
    app = std::make_unique<harness::ChildProcess>(kProgram, std::vector<std::string>{"grating.png"},
                                                  folder.path(), environment);
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(app->waitForLineContaining(" Field Explorer: grating.png", kStart));
    window = x->waitForWindow("Field Explorer", kStart);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(placeWindow(*x, server->display(), window, kWindowWidth, kWindowHeight, kWait));
    x->focus(window);
  }

  void TearDown() override {
    if (app && !app->exited()) {
      x->typeCharacter('q');
      EXPECT_TRUE(app->waitForExit(kWait));
    }
  }

  // Pixel of continuous cell coordinates in a pane at zoom 1.
  void pixelAt(int pane, double cx, double cy, int& px, int& py) const {
    const PANE_RECT rect = paneRect(kWindowWidth, kWindowHeight, true, pane);
    double fx, fy;
    pixelOfCell(rect, kW, kH, CAMERA(), cx, cy, fx, fy);
    px = static_cast<int>(std::floor(fx));
    py = static_cast<int>(std::floor(fy));
  }

  // The readout's cell and value under window pixel (px, py) of the
  // picture pane; false when none was printed.
  bool readCell(int px, int py, int& cx, int& cy, double& value) {
    x->movePointer(window, px, py);
    if (!x->typeCharacter('v') || !app->waitForLineContaining(" Readout: ", kWait))
      return false;
    std::smatch m;
    const std::string line = app->lines().back();
    if (!std::regex_search(line, m, std::regex("cell \\(([0-9]+), ([0-9]+)\\) value ([-0-9.e+]+)")))
      return false;
    cx = std::stoi(m[1]);
    cy = std::stoi(m[2]);
    value = std::stod(m[3]);
    return true;
  }

  std::vector<unsigned> samples;
  std::unique_ptr<harness::ChildProcess> app;
  unsigned long window = 0;
};

TEST_F(ExplorerBigField, ZoomedOutAGratingIsEvenGreyAndItsPeaksStayBright) {
  // the field's inside in the picture pane, a pixel in from its edges
  int left, top, right, bottom;
  pixelAt(0, 0, kH, left, top);
  pixelAt(0, kW, 0, right, bottom);
  ASSERT_GT(bottom - top, 20) << "the field is too thin in this window to test";
  // the peaks: the grating of period 2 at element (W/2, 0), the other at
  // (U, V) and its conjugate (W - U, H - V), in the shifted layout at cell
  // (k + W/2) mod W, (l + H/2) mod H
  const int peaks[][2] = {{(kW / 2 + kW / 2) % kW, kH / 2},
                          {(kU + kW / 2) % kW, (kV + kH / 2) % kH},
                          {(kW - kU + kW / 2) % kW, (kH - kV + kH / 2) % kH}};
  int lightest = 0, darkest = 255, greyPixels = 0;
  int peakBytes[3] = {-1, -1, -1};
  std::vector<int> spectrumBytes;
  int unknown = 0;
  const bool drawn = harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        if (image.width != kWindowWidth || image.height != kWindowHeight)
          return false;
        lightest = 0, darkest = 255, greyPixels = 0;
        for (int py = top + 1; py < bottom - 1; py++)
          for (int px = left + 1; px < right - 1; px++) {
            const uint8_t* p = image.pixel(px, py);
            if (p[0] != p[1] || p[1] != p[2])
              return false;  // not the grey map's yet
            lightest = std::max<int>(lightest, p[0]);
            darkest = std::min<int>(darkest, p[0]);
            greyPixels++;
          }
        // the spectrum pane: every pixel of the field a colour of viridis
        spectrumBytes.clear();
        unknown = 0;
        const int shift = paneRect(kWindowWidth, kWindowHeight, true, 1).x -
                          paneRect(kWindowWidth, kWindowHeight, true, 0).x;
        for (int py = top + 1; py < bottom - 1; py++)
          for (int px = left + 1; px < right - 1; px++) {
            const int b = viridisByte(image.pixel(px + shift, py));
            unknown += b < 0;
            spectrumBytes.push_back(b);
          }
        for (int i = 0; i < 3; i++) {
          int px, py;
          pixelAt(1, peaks[i][0] + 0.5, peaks[i][1] + 0.5, px, py);
          peakBytes[i] = -1;
          // the pixel over the peak's cell, or one beside it where the
          // cell lies on a pixel's edge
          for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
              peakBytes[i] = std::max(peakBytes[i], viridisByte(image.pixel(px + dx, py + dy)));
        }
        return unknown == 0 && lightest - darkest <= 3 && peakBytes[2] >= 200;
      },
      kWait, Milliseconds(50));
  EXPECT_TRUE(drawn) << "grey from " << darkest << " to " << lightest << ", " << unknown
                     << " spectrum pixels not viridis, peaks " << peakBytes[0] << " "
                     << peakBytes[1] << " " << peakBytes[2];
  EXPECT_GT(greyPixels, 1000);
  // the mean of the grating's cells, not white, black or one cell's byte
  EXPECT_NEAR((lightest + darkest) / 2.0, 127.5, 3);
  for (int b : peakBytes) EXPECT_GE(b, 200) << "a peak is not bright";
  std::sort(spectrumBytes.begin(), spectrumBytes.end());
  ASSERT_FALSE(spectrumBytes.empty());
  EXPECT_LE(spectrumBytes[spectrumBytes.size() / 2], 80) << "the spectrum's floor is not dark";
}

TEST_F(ExplorerBigField, AStrokeOnTheFieldSeenWholeShowsInThePicturePane) {
  // a brush of about 111 cells (2 x 1.25^18): some pixels tall at this zoom
  for (int i = 0; i < 18; i++) ASSERT_TRUE(x->typeCharacter(']'));
  ASSERT_TRUE(app->waitForLine(" Brush radius 111 cells", kWait));
  int x0, y0, x1, y1;
  pixelAt(0, 1000, kH / 2.0, x0, y0);
  pixelAt(0, 16000, kH / 2.0, x1, y1);
  x->drag(window, 1, x0, y0, x1, y1, 60, {"Shift_L"});
  // the stroke's middle painted white (paint value 1), the rows far from it
  // still the grating's even grey
  int farX = 0, farY = 0;
  pixelAt(0, 8500, 150, farX, farY);  // a cell 450 rows under the stroke
  int middle = 0, farByte = 0;
  const bool shown = harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        if (image.width != kWindowWidth)
          return false;
        middle = image.pixel((x0 + x1) / 2, y0)[0];
        farByte = image.pixel(farX, farY)[0];
        return middle >= 250 && std::abs(farByte - 127) <= 3;
      },
      kWait, Milliseconds(50));
  EXPECT_TRUE(shown) << "the stroke's middle is byte " << middle << ", far from it " << farByte;
}

TEST_F(ExplorerBigField, ZoomedInBeyondTheLargestTextureShowsTheCellsThemselves) {
  // the field moved left so that column 16800 comes to the pane's centre,
  // then zoomed in about it with the right button (down zooms in)
  const PANE_RECT pane = paneRect(kWindowWidth, kWindowHeight, true, 0);
  const int centreX = pane.x + pane.width / 2, centreY = pane.height / 2;
  int px, py;
  pixelAt(0, 16800, kH / 2.0, px, py);
  x->drag(window, 1, centreX + 100, centreY, centreX + 100 - (px - centreX), centreY, 10);
  x->drag(window, 3, centreX, 100, centreX, 500, 10);  // 1.4 a step: about 29 times
  x->drag(window, 3, centreX, 100, centreX, 300, 10);  // 1.2 a step: about 6 times more
  int cx = 0, cy = 0;
  double value = 0;
  ASSERT_TRUE(readCell(centreX, centreY, cx, cy, value)) << "no readout at the centre";
  ASSERT_GT(cx, 16384) << "not past the largest texture";
  // a frame begun after the zoom's last event, which another readout asks for
  // (the frames of the readout's may all be drawn already; the finer
  // levels the zoom needs may take one more: the pixels below are waited
  // for)
  const long long since = frames->swaps();
  ASSERT_TRUE(readCell(centreX, centreY, cx, cy, value));
  ASSERT_TRUE(frames->waitForSwaps(since, 1, kWait));
  // the cells under a grid of pointer positions, against the pixels there
  int checked = 0;
  for (int gy = -2; gy <= 2; gy++) {
    for (int gx = -2; gx <= 2; gx++) {
      const int qx = centreX + gx * 37, qy = centreY + gy * 41;
      ASSERT_TRUE(readCell(qx, qy, cx, cy, value)) << qx << "," << qy;
      ASSERT_TRUE(cx >= 0 && cx < kW && cy >= 0 && cy < kH);
      EXPECT_NEAR(value, cellByte(samples, cx, cy) / 255.0, 1e-5) << cx << "," << cy;
      const unsigned expected = cellByte(samples, cx, cy);
      bool shown = false;
      harness::waitUntil(
          [&] {
            const harness::Image image = x->grab(window);
            shown = image.width == kWindowWidth && image.pixel(qx, qy)[0] == expected &&
                    image.pixel(qx, qy)[1] == expected && image.pixel(qx, qy)[2] == expected;
            return shown;
          },
          Milliseconds(3000), Milliseconds(50));
      EXPECT_TRUE(shown) << "cell " << cx << "," << cy << " at pixel " << qx << "," << qy
                         << " is not byte " << expected;
      checked++;
    }
  }
  EXPECT_EQ(checked, 25);
}

// The explorer started on a pipe: its reading waits for a writer.
class ExplorerLoading : public harness::WindowSuite {
 protected:
  void SetUp() override {
    harness::WindowSuite::SetUp();
    pipe = folder.file("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    frames = std::make_unique<harness::SwapCount>(counterFolder.file("swaps"));
    ASSERT_TRUE(frames->ok());
    auto environment = frames->environment();
    environment.emplace_back("DISPLAY", server->display());
    app = std::make_unique<harness::ChildProcess>(kProgram, std::vector<std::string>{"pipe.png"},
                                                  folder.path(), environment);
    ASSERT_TRUE(app->started());
    window = x->waitForWindow("Field Explorer", kStart);
    ASSERT_NE(window, 0u) << "no window while the file is read";
  }

  // Pixels of the window's middle that are not its background: the box
  // with the progress bar.
  int progressPixels() {
    const harness::Image image = x->grab(window);
    int drawn = 0;
    for (int y = image.height / 2 - 30; y < image.height / 2 + 30; y++)
      for (int px = image.width / 2 - 200; px < image.width / 2 + 200; px++) {
        if (px < 0 || y < 0 || px >= image.width || y >= image.height)
          continue;
        const uint8_t* p = image.pixel(px, y);
        drawn += !(p[0] == 31 && p[1] == 31 && p[2] == 31);
      }
    return drawn;
  }

  bool printedAny(const std::string& part) {
    for (const std::string& line : app->lines())
      if (line.find(part) != std::string::npos)
        return true;
    return false;
  }

  std::string pipe;
  std::unique_ptr<harness::ChildProcess> app;
  unsigned long window = 0;
};

TEST_F(ExplorerLoading, WindowOpensAtOnceShowingTheReadingAndEndsOnQ) {
  ASSERT_TRUE(harness::waitUntil([&] { return progressPixels() > 2000; }, kWait))
      << "no progress drawn";
  // the window keeps drawing (the elapsed time) while the reading waits
  ASSERT_TRUE(frames->waitForFrames(5, kWait)) << "no frames while loading";
  EXPECT_FALSE(printedAny(" Read ")) << "the file cannot have been read yet";
  EXPECT_FALSE(printedAny(" Field Explorer: "));
  x->focus(window);
  ASSERT_TRUE(x->typeCharacter('q'));
  ASSERT_TRUE(app->waitForExit(kWait)) << "q did not end the loading window";
  EXPECT_TRUE(app->exitedNormally());
  EXPECT_EQ(app->exitStatus(), 0);
}

TEST_F(ExplorerLoading, WhatCannotBeReadEndsTheWindowNamingTheFile) {
  ASSERT_TRUE(harness::waitUntil([&] { return progressPixels() > 2000; }, kWait))
      << "no progress drawn";
  {
    // a pipe cannot be sought in: the reader refuses it once it has its bytes
    std::ofstream writer(pipe, std::ios::binary);
    const std::vector<unsigned char> bytes = pngPicture(5, 3, 8, 0, std::vector<unsigned>(15, 9));
    writer.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ASSERT_TRUE(app->waitForLineContaining(" Cannot read pipe.png: ", kWait));
  ASSERT_TRUE(app->waitForExit(kWait));
  EXPECT_TRUE(app->exitedNormally());
  EXPECT_EQ(app->exitStatus(), 1);
  EXPECT_FALSE(printedAny(" Field Explorer: "));
}

}  // namespace
