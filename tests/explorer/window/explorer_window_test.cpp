// End-to-end tests of the fieldexplorer program in a real X window under
// Xvfb, driven by XTest keys and pointer drags: both panes against the
// independent model of the views, a painted stroke followed by the
// spectrum, the readout over a grating's peak, square cells after a
// resize, `w` writing what --save writes, the readout of cells of a size in
// their unit, and missing cells of a raw field
// drawn in the missing colour, read as NaN and painted over. Every wait is for a sign (a
// console line, a frame counted, a pixel changed) with a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>

#include "COLORMAP.h"
#include "PANE_LAYOUT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "explorer_reference.h"
#include "explorer_run.h"
#include "file_bytes.h"
#include "robust_support.h"
#include "window_harness.h"
#include "window_resize.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(20000);
const Milliseconds kWait(10000);
const std::string kProgram = FIELDEXPLORER_PATH;

// A grey PNG of `cells` (row 0 at the bottom), every cell a whole byte.
void writeGreyPng(const std::string& name, const FIELD_2D& cells) {
  std::vector<unsigned> samples;
  for (int r = 0; r < cells.yRes(); r++)
    for (int x = 0; x < cells.xRes(); x++)
      samples.push_back(static_cast<unsigned>(std::lround(cells(x, cells.yRes() - 1 - r) * 255)));
  writeBytes(name, pngPicture(cells.xRes(), cells.yRes(), 8, 0, samples));
}

// Cells that differ from every neighbour, in a pattern no flip, transpose
// or shift maps onto itself; whole bytes, as a PNG holds them.
FIELD_2D lopsided(int w, int h) {
  FIELD_2D f(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      f(x, y) = static_cast<float>(((x * 37 + y * 101) % 211 + 30) / 255.0);
  return f;
}

class ExplorerWindow : public harness::WindowSuite {
 protected:
  // Starts the explorer on `file` and brings its window to width x height
  // at the screen's corner (it opens wider than the test screen).
  void launch(const std::string& file, const FIELD_2D& cells, int width = 930, int height = 400) {
    frames = std::make_unique<harness::SwapCount>(counterFolder.file("swaps"));
    ASSERT_TRUE(frames->ok());
    auto environment = frames->environment();
    environment.emplace_back("DISPLAY", server->display());
    app = std::make_unique<harness::ChildProcess>(kProgram, std::vector<std::string>{file},
                                                  folder.path(), environment);
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(app->waitForLineContaining(" Field Explorer: " + file, kStart)) << "no start line";
    window = x->waitForWindow("Field Explorer", kStart);
    ASSERT_NE(window, 0u) << "no window titled Field Explorer";
    picture = cells;
    resize(width, height);
    x->focus(window);
  }

  void resize(int width, int height) {
    ASSERT_TRUE(moveAndResizeWindow(server->display(), window, width, height));
    ASSERT_TRUE(harness::waitUntil(
        [&] {
          int left, top, w, h;
          return x->geometry(window, left, top, w, h) && w == width && h == height;
        },
        kWait))
        << "the window was not resized to " << width << " x " << height;
    windowWidth = width;
    windowHeight = height;
  }

  // Window pixel at the centre of cell (cx, cy) of a pane, at zoom 1.
  void cellCentre(int pane, int cx, int cy, int& px, int& py) const {
    const PANE_RECT rect = paneRect(windowWidth, windowHeight, true, pane);
    double fx, fy;
    pixelOfCell(rect, picture.xRes(), picture.yRes(), CAMERA(), cx + 0.5, cy + 0.5, fx, fy);
    px = static_cast<int>(std::floor(fx));
    py = static_cast<int>(std::floor(fy));
  }

  // Cells of a pane whose colour the model rejects in this grab.
  int paneMismatches(const harness::Image& image, int pane, const MODEL_BYTES& model, COLORMAP map,
                     std::string& first) const {
    if (image.width != windowWidth || image.height != windowHeight) {
      first = "grab of " + std::to_string(image.width) + " x " + std::to_string(image.height);
      return model.width * model.height;
    }
    int bad = 0;
    for (int cy = 0; cy < model.height; cy++) {
      for (int cx = 0; cx < model.width; cx++) {
        int px, py;
        cellCentre(pane, cx, cy, px, py);
        const uint8_t* p = image.pixel(px, py);
        if (!model.acceptsColor(cx, cy, map, p) && bad++ == 0) {
          first = "pane " + std::to_string(pane) + " cell " + std::to_string(cx) + "," +
                  std::to_string(cy) + " at pixel " + std::to_string(px) + "," +
                  std::to_string(py) + ": " + std::to_string(p[0]) + " " + std::to_string(p[1]) +
                  " " + std::to_string(p[2]);
        }
      }
    }
    return bad;
  }

  // Waits until the panes show these views of `cells`.
  void expectPanes(const FIELD_2D& cells, MODEL_VIEW spectrumView, COLORMAP spectrumMap,
                   const std::string& what) {
    const MODEL_BYTES space = modelBytes(cells, false, MODEL_VIEW::PICTURE);
    const MODEL_BYTES spectrum = modelBytes(cells, false, spectrumView);
    std::string first;
    int bad = -1;
    const bool shown = harness::waitUntil(
        [&] {
          const harness::Image image = x->grab(window);
          first.clear();
          bad = paneMismatches(image, 0, space, COLORMAP::GREY, first);
          if (bad == 0)
            bad = paneMismatches(image, 1, spectrum, spectrumMap, first);
          return bad == 0;
        },
        kWait, Milliseconds(30));
    EXPECT_TRUE(shown) << what << ": " << bad << " cells differ, first " << first;
  }

  // Everything the program printed, for failure messages.
  std::string printed() {
    std::string all;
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

  // The readout line printed for `v` with the pointer at (px, py).
  std::string readoutAt(int px, int py) {
    x->movePointer(window, px, py);
    press('v');
    if (!app->waitForLineContaining(" Readout: ", kWait))
      return "";
    return app->lines().back();
  }

  std::unique_ptr<harness::ChildProcess> app;
  unsigned long window = 0;
  int windowWidth = 0, windowHeight = 0;
  FIELD_2D picture;
};

TEST_F(ExplorerWindow, PanesShowThePictureAndEverySpectrumViewOfTheModel) {
  const FIELD_2D cells = lopsided(12, 7);
  writeGreyPng(folder.file("lopsided.png"), cells);
  launch("lopsided.png", cells);
  expectPanes(cells, MODEL_VIEW::MAGNITUDE, COLORMAP::VIRIDIS, "magnitude");
  const struct {
    const char* line;
    MODEL_VIEW view;
    COLORMAP map;
  } steps[] = {{" Spectrum pane: phase", MODEL_VIEW::PHASE, COLORMAP::TWILIGHT},
               {" Spectrum pane: real", MODEL_VIEW::REAL, COLORMAP::DIVERGING},
               {" Spectrum pane: imaginary", MODEL_VIEW::IMAGINARY, COLORMAP::DIVERGING}};
  for (const auto& step : steps) {
    press('f');
    ASSERT_TRUE(app->waitForLine(step.line, kWait)) << step.line << "\n" << printed();
    expectPanes(cells, step.view, step.map, step.line);
  }
  quit();
}

// The spectrum pane as bytes of the map: -1 where the colour is none of it.
int byteOfColour(COLORMAP map, const uint8_t* p) {
  const RGB8* table = colormapTable(map);
  for (int b = 0; b < 256; b++)
    if (table[b].r == p[0] && table[b].g == p[1] && table[b].b == p[2])
      return b;
  return -1;
}

TEST_F(ExplorerWindow, PaintedLineGivesAStreakAcrossTheSpectrumAtOnce) {
  const int w = 32, h = 24;
  FIELD_2D black(w, h);  // all 0: its spectrum is 0 everywhere
  writeGreyPng(folder.file("black.png"), black);
  launch("black.png", black);
  expectPanes(black, MODEL_VIEW::MAGNITUDE, COLORMAP::VIRIDIS, "black");
  // a horizontal stroke along row 10, from beyond the left edge to beyond the right
  int x0, y0, x1, y1;
  cellCentre(0, 0, 10, x0, y0);
  cellCentre(0, w - 1, 10, x1, y1);
  x->drag(window, 1, x0 - 3, y0, x1 + 3, y1, 4 * w, {"Shift_L"});
  // every event of the stroke is handled before the readout's line, and
  // every frame still to come began after it; another readout asks for one
  // (the frames of the first may all be drawn already)
  ASSERT_NE(readoutAt(x1, y1), "");
  const long long since = frames->swaps();
  ASSERT_NE(readoutAt(x1, y1), "");
  ASSERT_TRUE(frames->waitForSwaps(since, 1, kWait)) << "no frame after the stroke";
  const harness::Image image = x->grab(window);
  // the energy lies on the vertical axis through element 0 (u = 0)
  long onAxis = 0, offAxis = 0;
  int unknown = 0;
  for (int cy = 0; cy < h; cy++) {
    for (int cx = 0; cx < w; cx++) {
      int px, py;
      cellCentre(1, cx, cy, px, py);
      const int b = byteOfColour(COLORMAP::VIRIDIS, image.pixel(px, py));
      unknown += b < 0;
      (cx == w / 2 ? onAxis : offAxis) += std::max(b, 0);
    }
  }
  EXPECT_EQ(unknown, 0);
  EXPECT_GT(onAxis, 0) << "the spectrum did not follow the stroke";
  EXPECT_GT(onAxis, 20 * offAxis) << "no streak along the vertical axis";
  // and exactly the model's spectrum of the painted picture, saved by `w`
  press('w');
  ASSERT_TRUE(app->waitForLine(" Wrote explorer_picture_1.png", kWait));
  const FIELD_2D painted = cellsOfDecodedPng(folder.file("explorer_picture_1.png"));
  int paintedCells = 0;
  for (int i = 0; i < painted.totalCells(); i++) paintedCells += painted[i] == 1.0f;
  EXPECT_GE(paintedCells, w * 3) << "the stroke did not paint a band";
  expectPanes(painted, MODEL_VIEW::MAGNITUDE, COLORMAP::VIRIDIS, "after the stroke");
  quit();
}

TEST_F(ExplorerWindow, ReadoutOverAGratingsPeakGivesItsPeriodAndAngle) {
  const int w = 64, h = 48, u = 3, v = 2;
  const double kPi = 3.14159265358979323846;
  FIELD_2D grating(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      grating(x, y) = static_cast<float>(
          std::lround((0.5 + 0.45 * std::cos(2 * kPi * (u * x / double(w) + v * y / double(h)))) *
                      255) /
          255.0);
  writeGreyPng(folder.file("grating.png"), grating);
  launch("grating.png", grating, 930, 400);
  expectPanes(grating, MODEL_VIEW::MAGNITUDE, COLORMAP::VIRIDIS, "grating");
  // the peak: element (u, v), at shifted cell (u + w/2, v + h/2)
  int px, py;
  cellCentre(1, u + w / 2, v + h / 2, px, py);
  const std::string line = readoutAt(px, py);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line, m,
                                std::regex("u (-?[0-9]+) v (-?[0-9]+) cycles.*period ([0-9.e+]+) "
                                           "pixels, angle (-?[0-9.]+) degrees")))
      << line;
  EXPECT_EQ(std::stoi(m[1]), u) << line;
  EXPECT_EQ(std::stoi(m[2]), v) << line;
  const double fu = double(u) / w, fv = double(v) / h;
  EXPECT_NEAR(std::stod(m[3]), 1 / std::sqrt(fu * fu + fv * fv), 1e-3) << line;
  EXPECT_NEAR(std::stod(m[4]), std::atan2(fv, fu) * 180 / kPi, 0.01) << line;
  // its conjugate, mirrored through element 0
  cellCentre(1, -u + w / 2, -v + h / 2, px, py);
  const std::string mirror = readoutAt(px, py);
  ASSERT_TRUE(std::regex_search(
      mirror, m, std::regex("u (-?[0-9]+) v (-?[0-9]+) cycles.*angle (-?[0-9.]+) degrees")))
      << mirror;
  EXPECT_EQ(std::stoi(m[1]), -u) << mirror;
  EXPECT_EQ(std::stoi(m[2]), -v) << mirror;
  EXPECT_NEAR(std::stod(m[3]), std::atan2(-fv, -fu) * 180 / kPi, 0.01) << mirror;
  quit();
}

// Widths of the runs of one colour along a line through a pane, cut at
// the pane's cells' edges: the inner runs are whole cells.
std::vector<int> innerRuns(const harness::Image& image, int fromX, int fromY, int dx, int dy,
                           int steps) {
  std::vector<int> runs;
  int run = 0;
  const uint8_t* last = nullptr;
  bool first = true;
  for (int i = 0; i < steps; i++) {
    const uint8_t* p = image.pixel(fromX + i * dx, fromY + i * dy);
    if (last != nullptr && std::equal(p, p + 3, last)) {
      run++;
    } else {
      if (last != nullptr && !first)
        runs.push_back(run);
      if (last != nullptr)
        first = false;
      run = 1;
    }
    last = p;
  }
  return runs;  // the last run, cut by the line's end, is left out
}

TEST_F(ExplorerWindow, ResizeKeepsSquareCells) {
  const FIELD_2D cells = lopsided(12, 8);
  writeGreyPng(folder.file("lopsided.png"), cells);
  launch("lopsided.png", cells, 930, 400);
  for (const auto& size : {std::pair<int, int>{930, 400}, std::pair<int, int>{720, 640}}) {
    if (size.first != windowWidth)
      resize(size.first, size.second);
    // the pane drawn for the new size, cell by cell
    expectPanes(cells, MODEL_VIEW::MAGNITUDE, COLORMAP::VIRIDIS,
                std::to_string(size.first) + " x " + std::to_string(size.second));
    const harness::Image image = x->grab(window);
    const PANE_RECT pane = paneRect(windowWidth, windowHeight, true, 0);
    const double expected = std::min(pane.width / 12.0, pane.height / 8.0);
    int cx, cy, px, py;
    cellCentre(0, 0, 3, cx, cy);
    cellCentre(0, 11, 3, px, py);
    const std::vector<int> across = innerRuns(image, cx, cy, 1, 0, px - cx + 1);
    cellCentre(0, 5, 0, cx, cy);
    cellCentre(0, 5, 7, px, py);
    const std::vector<int> down = innerRuns(image, cx, py, 0, 1, cy - py + 1);
    ASSERT_GE(across.size(), 9u);
    ASSERT_GE(down.size(), 5u);
    for (int run : across) EXPECT_NEAR(run, expected, 1.0) << "cell width at " << size.first;
    for (int run : down) EXPECT_NEAR(run, expected, 1.0) << "cell height at " << size.first;
  }
  quit();
}

TEST_F(ExplorerWindow, SaveKeyWritesWhatSaveWritesUnderNewNames) {
  const FIELD_2D cells = lopsided(9, 5);
  writeGreyPng(folder.file("lopsided.png"), cells);
  launch("lopsided.png", cells);
  expectPanes(cells, MODEL_VIEW::MAGNITUDE, COLORMAP::VIRIDIS, "start");
  press('w');
  for (const char* line : {" Wrote explorer_space_1.png", " Wrote explorer_spectrum_1.png",
                           " Wrote explorer_picture_1.png"})
    ASSERT_TRUE(app->waitForLine(line, kWait)) << line;
  // the same picture through --save, in a folder of its own
  TempDir other;
  writeGreyPng(other.file("lopsided.png"), cells);
  const RUN_RESULT run =
      runProgram(kProgram, {"--save", "magnitude=m.png", "--save", "picture=p.png", "lopsided.png"},
                 other.path(), {{"DISPLAY", ""}});
  ASSERT_TRUE(run.exited && run.status == 0) << run.all();
  auto samePixels = [](const std::string& a, const std::string& b) {
    const WRITTEN_PNG pa = readWrittenPng(a), pb = readWrittenPng(b);
    return pa.width > 0 && pa.width == pb.width && pa.height == pb.height &&
           pa.colorType == pb.colorType && pa.rgb == pb.rgb;
  };
  EXPECT_TRUE(samePixels(folder.file("explorer_spectrum_1.png"), other.file("m.png")));
  EXPECT_TRUE(samePixels(folder.file("explorer_picture_1.png"), other.file("p.png")));
  EXPECT_TRUE(samePixels(folder.file("explorer_space_1.png"), other.file("p.png")));
  const std::vector<unsigned char> firstSpectrum =
      readBytes(folder.file("explorer_spectrum_1.png"));
  // a second save: new names, the first files kept
  press('f');
  ASSERT_TRUE(app->waitForLine(" Spectrum pane: phase", kWait));
  press('w');
  for (const char* line : {" Wrote explorer_space_2.png", " Wrote explorer_spectrum_2.png",
                           " Wrote explorer_picture_2.png"})
    ASSERT_TRUE(app->waitForLine(line, kWait)) << line;
  EXPECT_EQ(readBytes(folder.file("explorer_spectrum_1.png")), firstSpectrum);
  std::string first;
  EXPECT_EQ(mismatches(readWrittenPng(folder.file("explorer_spectrum_2.png")),
                       modelBytes(cells, false, MODEL_VIEW::PHASE), COLORMAP::TWILIGHT, first),
            0)
      << first;
  quit();
}

TEST_F(ExplorerWindow, MissingCellsAreMagentaReadAsNaNAndPaintedOver) {
  const int w = 14, h = 9;
  FIELD_2D cells = lopsided(w, h);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cells(2, 1) = nan;
  cells(11, 7) = nan;
  cells(6, 4) = std::numeric_limits<float>::infinity();
  auto missing = [&](int cx, int cy) { return !std::isfinite(cells(cx, cy)); };
  std::vector<double> values(cells.data(), cells.data() + cells.totalCells());
  writeBytes(folder.file("holes.field"), rawFieldFile(w, h, values));
  double low = 1e30, high = -1e30, sum = 0;
  int finite = 0;
  for (double v : values) {
    if (!std::isfinite(v))
      continue;
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
    finite++;
  }
  FIELD_2D filled = cells;
  for (int i = 0; i < filled.totalCells(); i++)
    if (!std::isfinite(filled[i]))
      filled[i] = static_cast<float>(sum / finite);
  launch("holes.field", cells);
  const MODEL_BYTES spectrum = modelBytes(filled, true, MODEL_VIEW::MAGNITUDE);
  std::string first;
  int bad = -1;
  const bool shown = harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        first.clear();
        bad = 0;
        for (int cy = 0; cy < h; cy++) {
          for (int cx = 0; cx < w; cx++) {
            int px, py;
            cellCentre(0, cx, cy, px, py);
            const uint8_t* p = image.pixel(px, py);
            bool ok;
            if (missing(cx, cy)) {
              ok = p[0] == 255 && p[1] == 0 && p[2] == 255;
            } else {
              const double value = (cells(cx, cy) - low) / (high - low);
              ok = p[0] == p[1] && p[1] == p[2] &&
                   (p[0] == byteRule(static_cast<float>(value - 1e-6)) ||
                    p[0] == byteRule(static_cast<float>(value + 1e-6)));
            }
            if (!ok && bad++ == 0)
              first = "cell " + std::to_string(cx) + "," + std::to_string(cy) + ": " +
                      std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                      std::to_string(p[2]);
          }
        }
        if (bad == 0)
          bad = paneMismatches(image, 1, spectrum, COLORMAP::VIRIDIS, first);
        return bad == 0;
      },
      kWait, Milliseconds(30));
  ASSERT_TRUE(shown) << bad << " cells differ, first " << first << "\n" << printed();
  int px, py;
  cellCentre(0, 2, 1, px, py);
  EXPECT_NE(readoutAt(px, py).find("cell (2, 1) value NaN"), std::string::npos) << printed();
  cellCentre(0, 6, 4, px, py);
  EXPECT_NE(readoutAt(px, py).find("cell (6, 4) value NaN"), std::string::npos) << printed();
  // painting over the NaN at (11, 7) gives it the paint value: no longer magenta
  cellCentre(0, 11, 7, px, py);
  x->drag(window, 1, px, py, px + 1, py, 2, {"Shift_L"});
  ASSERT_NE(readoutAt(px, py), "");
  EXPECT_NE(app->lines().back().find("cell (11, 7) value 1"), std::string::npos) << printed();
  const bool painted = harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        const uint8_t* p = image.pixel(px, py);
        return !(p[0] == 255 && p[1] == 0 && p[2] == 255);
      },
      kWait, Milliseconds(30));
  EXPECT_TRUE(painted) << "the painted cell is still drawn as missing";
  quit();
}

// A FITS file whose WCS gives cells of 2.5 x 1 km: the readout over the
// picture gives the cell's position in km, over the spectrum the
// frequencies in cycles per km, u / (W dx) and v / (H dy).
TEST_F(ExplorerWindow, ReadoutOfCellsOfASizeIsInTheirUnit) {
  const int w = 12, h = 7;
  const FIELD_2D cells = lopsided(w, h);
  FILE* file = std::fopen(folder.file("km.fits").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::string reason;
  ASSERT_TRUE(
      writeDataFile(file, DATA_FILE_KIND::FITS, cells, cellsOfSize(2.5, 1, "km", "a test"), reason))
      << reason;
  std::fclose(file);
  launch("km.fits", cells);
  int px, py;
  cellCentre(0, 3, 5, px, py);
  const std::string place = readoutAt(px, py);
  EXPECT_NE(place.find("cell (3, 5) value"), std::string::npos) << place << printed();
  EXPECT_NE(place.find("; x 7.5 km, y 5 km"), std::string::npos) << place << printed();
  // shifted cell (8, 1): element (8 + 6) mod 12 = 2, u = 2; element (1 + 3)
  // mod 7 = 4, past 7 / 2, v = 4 - 7 = -3
  cellCentre(1, 8, 1, px, py);
  const std::string frequency = readoutAt(px, py);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(frequency, m,
                                std::regex("u (-?[0-9]+) v (-?[0-9]+) cycles.*; fx ([-0-9.e+]+) fy "
                                           "([-0-9.e+]+) cycles/km")))
      << frequency;
  EXPECT_EQ(std::stoi(m[1]), 2) << frequency;
  EXPECT_EQ(std::stoi(m[2]), -3) << frequency;
  EXPECT_NEAR(std::stod(m[3]), 2 / (w * 2.5), 1e-6) << frequency;
  EXPECT_NEAR(std::stod(m[4]), -3 / (h * 1.0), 1e-6) << frequency;
  quit();
}

}  // namespace
