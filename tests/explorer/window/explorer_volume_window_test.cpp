// The real explorer on a volume in an Xvfb window, driven by XTest: the
// space pane's three slices (xy, xz, yz) cell for cell against the slices
// of the .npy written here (a[z], a[:, y], a[:, :, x].T in the grey map over
// the volume's extremes), the spectrum pane's planes through zero
// frequency against a plain DFT worked out here (ln(1 + |F|) over the
// largest, in viridis); the keys [ ] and z moving the current slice and a
// click on one slice moving the other two, each seen in the pane's
// pixels; painting refused. Every wait is for a sign (a console line, a
// pixel) with a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COLORMAP.h"
#include "FREQUENCY_FILTER.h"
#include "PANE_LAYOUT.h"
#include "file_bytes.h"
#include "npy_bytes.h"
#include "window_harness.h"
#include "window_resize.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(20000);
const Milliseconds kWait(10000);
const std::string kProgram = FIELDEXPLORER_PATH;

// A lopsided volume: no two sides alike, odd and even, so that a transpose
// or a flip of any slice shows.
const int kW = 13, kH = 10, kD = 7;
const int kGap = 1;  // between the slices, for volumes under 64 cells a side
const int kMontageX = kW + kGap + kD;
const int kMontageY = kH + kGap + kD;
const int kWindowWidth = 1000, kWindowHeight = 420;

// a[z][y][x] as numpy holds it
double cellValue(int x, int y, int z) {
  const double pi = 3.14159265358979323846;
  return std::sin(2 * pi * 2 * x / kW) + 0.6 * std::cos(2 * pi * 3 * y / kH + 0.4) + 0.15 * z * z -
         0.05 * x * y + 0.3 * ((x * 7 + y * 3 + z * 5) % 4);
}

std::vector<unsigned char> volumeNpy() {
  std::string bytes =
      npyPreamble("{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(kD) +
                  ", " + std::to_string(kH) + ", " + std::to_string(kW) + "), }");
  for (int z = 0; z < kD; z++)
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        const float v = static_cast<float>(cellValue(x, y, z));
        char raw[4];
        std::memcpy(raw, &v, 4);
        bytes.append(raw, 4);
      }
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// np.hanning(n)[i]
double hann(int i, int n) {
  const double pi = 3.14159265358979323846;
  return n == 1 ? 1 : 0.5 - 0.5 * std::cos(2 * pi * i / (n - 1));
}

// The cells under the hann window in 3-D, as numpy's
// (a - a.mean()) * hanning(D)[:, None, None] * hanning(H)[:, None] * hanning(W).
double hannCell(int x, int y, int z) {
  static const double mean = [] {
    double sum = 0;
    for (int k = 0; k < kD; k++)
      for (int j = 0; j < kH; j++)
        for (int i = 0; i < kW; i++) sum += static_cast<float>(cellValue(i, j, k));
    return sum / (kW * kH * kD);
  }();
  return (static_cast<float>(cellValue(x, y, z)) - mean) * hann(x, kW) * hann(y, kH) * hann(z, kD);
}

double plainCell(int x, int y, int z) {
  return static_cast<float>(cellValue(x, y, z));
}

// |F| of the full DFT at signed frequency (u, v, w) of cells(x, y, z) (the
// volume as read unless said), summed here.
double magnitude(int u, int v, int w, double (*cells)(int, int, int) = plainCell) {
  const double pi = 3.14159265358979323846;
  std::complex<double> sum = 0;
  for (int z = 0; z < kD; z++)
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        const double phase = -2 * pi *
                             (static_cast<double>(u) * x / kW + static_cast<double>(v) * y / kH +
                              static_cast<double>(w) * z / kD);
        sum += cells(x, y, z) * std::polar(1.0, phase);
      }
  return std::abs(sum);
}

enum SLICE_KIND { XY, XZ, YZ };

// One slice's cells as the pane shows them: column i, row j from the top,
// and the montage cell (from the left, from the top) it is drawn at.
struct SLICE_CELL {
  int i, j;
  int column, rowFromTop;
  int x, y, z;  // the volume cell
};

std::vector<SLICE_CELL> sliceCells(SLICE_KIND kind, int atX, int atY, int atZ) {
  std::vector<SLICE_CELL> cells;
  const int width = kind == YZ ? kD : kW;
  const int height = kind == XZ ? kD : kH;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      SLICE_CELL c{i, j, 0, 0, atX, atY, atZ};
      if (kind == XY) {
        c.x = i, c.y = j, c.column = i, c.rowFromTop = j;
      } else if (kind == XZ) {
        c.x = i, c.z = j, c.column = i, c.rowFromTop = kH + kGap + j;
      } else {
        c.z = i, c.y = j, c.column = kW + kGap + i, c.rowFromTop = j;
      }
      cells.push_back(c);
    }
  return cells;
}

class VolumeWindow : public harness::WindowSuite {
 protected:
  void launch(const std::vector<std::string>& options = {}) {
    writeBytes(folder.file("v.npy"), volumeNpy());
    std::vector<std::string> arguments = options;
    arguments.push_back("--volume");
    arguments.push_back("v.npy");
    app = startInFolder(kProgram, arguments);
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(
        app->waitForLine(" Read v.npy: a volume of 13 x 10 x 7 cells, slices through "
                         "(x, y, z) = (6, 5, 3)",
                         kStart))
        << printed();
    window = x->waitForWindow("Field Explorer", kStart);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(placeWindow(*x, server->display(), window, kWindowWidth, kWindowHeight, kWait));
    x->focus(window);
    low = high = cellValue(0, 0, 0);
    for (int z = 0; z < kD; z++)
      for (int y = 0; y < kH; y++)
        for (int xx = 0; xx < kW; xx++) {
          const double v = static_cast<float>(cellValue(xx, y, z));
          low = std::min(low, v);
          high = std::max(high, v);
        }
  }

  // The window pixel at the centre of a montage cell of a pane.
  void pixelOf(int pane, int column, int rowFromTop, int& px, int& py) const {
    const PANE_RECT rect = paneRect(kWindowWidth, kWindowHeight, true, pane);
    double fx, fy;
    pixelOfCell(rect, kMontageX, kMontageY, CAMERA(), column + 0.5,
                kMontageY - 1 - rowFromTop + 0.5, fx, fy);
    px = static_cast<int>(std::floor(fx));
    py = static_cast<int>(std::floor(fy));
  }

  // Whether a pixel has the colour of `value` in `map`, give or take an
  // entry of the table for the rounding of a float.
  static bool colourOf(const uint8_t* p, COLORMAP map, double value) {
    const int index = colourIndex(static_cast<float>(value));
    const RGB8* table = colormapTable(map);
    for (int k = std::max(0, index - 1); k <= std::min(255, index + 1); k++)
      if (table[k].r == p[0] && table[k].g == p[1] && table[k].b == p[2])
        return true;
    return false;
  }

  // Every cell of the space pane's slice `kind` through (x, y, z) has the
  // colour of its volume cell; `why` names the first that has not.
  bool spaceSliceShown(const harness::Image& image, SLICE_KIND kind, int atX, int atY, int atZ,
                       std::string& why) const {
    if (image.width != kWindowWidth || image.height != kWindowHeight) {
      why = "no grab";
      return false;
    }
    for (const SLICE_CELL& c : sliceCells(kind, atX, atY, atZ)) {
      int px, py;
      pixelOf(0, c.column, c.rowFromTop, px, py);
      const double value = (static_cast<float>(cellValue(c.x, c.y, c.z)) - low) / (high - low);
      if (!colourOf(image.pixel(px, py), COLORMAP::GREY, value)) {
        why = "slice " + std::to_string(kind) + " cell (" + std::to_string(c.i) + ", " +
              std::to_string(c.j) + ")";
        return false;
      }
    }
    return true;
  }

  bool waitForSlices(int atX, int atY, int atZ, std::string& why) {
    return harness::waitUntil(
        [&] {
          const harness::Image image = x->grab(window);
          return spaceSliceShown(image, XY, atX, atY, atZ, why) &&
                 spaceSliceShown(image, XZ, atX, atY, atZ, why) &&
                 spaceSliceShown(image, YZ, atX, atY, atZ, why);
        },
        kWait, Milliseconds(20));
  }

  // Waits for the three slices through the centre to show the cells `g`
  // over their extremes.
  bool waitForFiltered(const std::vector<double>& g, std::string& why) {
    const double low = *std::min_element(g.begin(), g.end());
    const double high = *std::max_element(g.begin(), g.end());
    return harness::waitUntil(
        [&] {
          const harness::Image image = x->grab(window);
          if (image.width != kWindowWidth || image.height != kWindowHeight)
            return false;
          for (SLICE_KIND kind : {XY, XZ, YZ})
            for (const SLICE_CELL& c : sliceCells(kind, 6, 5, 3)) {
              int px, py;
              pixelOf(0, c.column, c.rowFromTop, px, py);
              const double value = g[static_cast<size_t>(c.x + kW * (c.y + kH * c.z))];
              if (!colourOf(image.pixel(px, py), COLORMAP::GREY, (value - low) / (high - low))) {
                why = "slice " + std::to_string(kind) + " cell (" + std::to_string(c.i) + ", " +
                      std::to_string(c.j) + ")";
                return false;
              }
            }
          return true;
        },
        kWait, Milliseconds(20));
  }

  std::string printed() {
    std::string all;
    if (app)
      for (const std::string& line : app->lines()) all += line + "\n";
    return all;
  }

  void press(char key, const std::string& line) {
    ASSERT_TRUE(x->typeCharacter(key)) << key;
    ASSERT_TRUE(app->waitForLine(line, kWait)) << "after " << key << ":\n" << printed();
  }

  void quit() {
    ASSERT_TRUE(x->typeCharacter('q'));
    ASSERT_TRUE(app->waitForExit(kWait));
    EXPECT_TRUE(app->exitedNormally());
    EXPECT_EQ(app->exitStatus(), 0);
  }

  // Waits for the spectrum pane to show the planes through zero frequency
  // of the transform of cells(x, y, z): ln(1 + |F|) over the largest, viridis.
  bool waitForSpectrumPlanes(double (*cells)(int, int, int), std::string& why);

  std::unique_ptr<harness::ChildProcess> app;
  unsigned long window = 0;
  double low = 0, high = 1;
};

TEST_F(VolumeWindow, SpacePaneShowsTheThreeSlicesThroughTheCentre) {
  launch();
  std::string why;
  EXPECT_TRUE(waitForSlices(6, 5, 3, why)) << why;
  // and not their flips: the xy slice turned upside down is not what shows
  const harness::Image image = x->grab(window);
  int mismatched = 0;
  for (const SLICE_CELL& c : sliceCells(XY, 6, 5, 3)) {
    int px, py;
    pixelOf(0, c.column, c.rowFromTop, px, py);
    const double flipped =
        (static_cast<float>(cellValue(c.x, kH - 1 - c.y, 3)) - low) / (high - low);
    mismatched += colourOf(image.pixel(px, py), COLORMAP::GREY, flipped) ? 0 : 1;
  }
  EXPECT_GT(mismatched, kW * kH / 2);
  quit();
}

bool VolumeWindow::waitForSpectrumPlanes(double (*values)(int, int, int), std::string& why) {
  // fftshift's layout: column i of an axis of n holds frequency i - n / 2
  std::vector<std::pair<SLICE_CELL, double>> cells;
  double largest = 0;
  for (SLICE_KIND kind : {XY, XZ, YZ})
    for (const SLICE_CELL& c : sliceCells(kind, kW / 2, kH / 2, kD / 2)) {
      const double value = std::log1p(magnitude(c.x - kW / 2, c.y - kH / 2, c.z - kD / 2, values));
      largest = std::max(largest, value);
      cells.emplace_back(c, value);
    }
  const bool shown = harness::waitUntil(
      [&] {
        const harness::Image image = x->grab(window);
        if (image.width != kWindowWidth || image.height != kWindowHeight)
          return false;
        for (const auto& cell : cells) {
          int px, py;
          pixelOf(1, cell.first.column, cell.first.rowFromTop, px, py);
          if (!colourOf(image.pixel(px, py), COLORMAP::VIRIDIS, cell.second / largest)) {
            why = "montage cell (" + std::to_string(cell.first.column) + ", " +
                  std::to_string(cell.first.rowFromTop) + ")";
            return false;
          }
        }
        return true;
      },
      kWait, Milliseconds(20));
  return shown;
}

TEST_F(VolumeWindow, SpectrumPaneShowsThePlanesThroughZeroFrequency) {
  launch();
  std::string why;
  EXPECT_TRUE(waitForSpectrumPlanes(plainCell, why)) << why;
  quit();
}

TEST_F(VolumeWindow, AWindowAppliesIn3DToTheSpectrumPlanes) {
  // --window hann at the start: the planes of the windowed volume's transform
  launch({"--window", "hann"});
  std::string why;
  EXPECT_TRUE(waitForSpectrumPlanes(hannCell, why)) << why;
  // and the shell profile shown is the headless run's under the same window
  press('w', " Wrote volume_profile_1.csv");
  {
    auto headless =
        startInFolder(kProgram, {"--volume", "--window", "hann", "--profile", "h.csv", "v.npy"});
    ASSERT_TRUE(headless->waitForExit(kStart));
    ASSERT_EQ(headless->exitStatus(), 0);
  }
  const std::vector<unsigned char> shown = readBytes(folder.file("volume_profile_1.csv"));
  EXPECT_GT(shown.size(), 100u);
  EXPECT_EQ(shown, readBytes(folder.file("h.csv")));
  // the a key: none after periodic-smooth gives the plain planes back
  for (const char* name : {"blackman", "tukey", "kaiser", "periodic-smooth"}) {
    ASSERT_TRUE(x->typeCharacter('a'));
    ASSERT_TRUE(app->waitForLineContaining(" Analysis: " + std::string(name), kWait)) << printed();
  }
  press('a', " Analysis: none");
  EXPECT_TRUE(waitForSpectrumPlanes(plainCell, why)) << why;
  press('a', " Analysis: hann");
  EXPECT_TRUE(waitForSpectrumPlanes(hannCell, why)) << why;
  quit();
}

TEST_F(VolumeWindow, KeysMoveTheCurrentSliceAndAClickMovesTheOtherTwo) {
  launch();
  std::string why;
  ASSERT_TRUE(waitForSlices(6, 5, 3, why)) << why;
  press(']', " Slice xy at z = 4 (of 7)");
  EXPECT_TRUE(waitForSlices(6, 5, 4, why)) << why;
  press('z', " Current slice xz at y = 5: [ and ] move it");
  press('[', " Slice xz at y = 4 (of 10)");
  press('[', " Slice xz at y = 3 (of 10)");
  EXPECT_TRUE(waitForSlices(6, 3, 4, why)) << why;
  press('z', " Current slice yz at x = 6: [ and ] move it");
  for (int k = 7; k <= 12; k++) press(']', " Slice yz at x = " + std::to_string(k) + " (of 13)");
  press(']', " Slice yz at x = 12 (of 13)");  // the last column stays the last
  EXPECT_TRUE(waitForSlices(12, 3, 4, why)) << why;

  // a click on the xy slice at (x, y) = (2, 8): the xz slice to row 8, the
  // yz slice to column 2
  int px, py;
  pixelOf(0, 2, 8, px, py);
  x->click(window, 1, px, py);
  ASSERT_TRUE(
      app->waitForLine(" Clicked the xy slice: slices through (x, y, z) = (2, 8, 4)", kWait))
      << printed();
  EXPECT_TRUE(waitForSlices(2, 8, 4, why)) << why;
  // on the yz slice at (z, y) = (6, 1): the xy slice to depth 6, the xz to row 1
  pixelOf(0, kW + kGap + 6, 1, px, py);
  x->click(window, 1, px, py);
  ASSERT_TRUE(
      app->waitForLine(" Clicked the yz slice: slices through (x, y, z) = (2, 1, 6)", kWait))
      << printed();
  EXPECT_TRUE(waitForSlices(2, 1, 6, why)) << why;
  // on the xz slice at (x, z) = (11, 0)
  pixelOf(0, 11, kH + kGap + 0, px, py);
  x->click(window, 1, px, py);
  ASSERT_TRUE(
      app->waitForLine(" Clicked the xz slice: slices through (x, y, z) = (11, 1, 0)", kWait))
      << printed();
  EXPECT_TRUE(waitForSlices(11, 1, 0, why)) << why;
  quit();
}

TEST_F(VolumeWindow, PaintingIsRefusedAndWWritesTheSlicesAndTheShellProfile) {
  launch();
  std::string why;
  ASSERT_TRUE(waitForSlices(6, 5, 3, why)) << why;
  int px, py;
  pixelOf(0, 3, 3, px, py);
  ASSERT_TRUE(x->keyDown("Shift_L"));
  x->click(window, 1, px, py);
  ASSERT_TRUE(x->keyUp("Shift_L"));
  ASSERT_TRUE(
      app->waitForLine(" Painting is for 2-D fields: a volume's slices are not painted", kWait))
      << printed();
  EXPECT_TRUE(waitForSlices(6, 5, 3, why)) << why;  // nothing painted
  press('w', " Wrote volume_profile_1.csv");
  for (const char* name :
       {"volume_xy_1.npy", "volume_xz_1.npy", "volume_yz_1.npy", "volume_kxy_1.npy",
        "volume_kxz_1.npy", "volume_kyz_1.npy", "volume_profile_1.csv"})
    EXPECT_NE(printed().find(" Wrote " + std::string(name)), std::string::npos) << name;
  // the slices as numpy's a[3] and a[:, :, 6].T, first row first
  const auto floatsOf = [&](const std::string& name) {
    const std::vector<unsigned char> npy = readBytes(folder.file(name));
    std::vector<float> values;
    if (npy.size() < 10)
      return values;
    const size_t start = 10 + static_cast<size_t>(npy[8] | npy[9] << 8);
    for (size_t at = start; at + 4 <= npy.size(); at += 4) {
      float v;
      std::memcpy(&v, &npy[at], 4);
      values.push_back(v);
    }
    return values;
  };
  std::vector<float> xy, yz;
  for (int y = 0; y < kH; y++)
    for (int xx = 0; xx < kW; xx++) xy.push_back(static_cast<float>(cellValue(xx, y, 3)));
  for (int y = 0; y < kH; y++)
    for (int z = 0; z < kD; z++) yz.push_back(static_cast<float>(cellValue(6, y, z)));
  EXPECT_EQ(floatsOf("volume_xy_1.npy"), xy);
  EXPECT_EQ(floatsOf("volume_yz_1.npy"), yz);
  // the profile: a header and a line for every shell up to the corner's,
  // floor(|(6/13, 5/10, 3/7)| 13 + 0.5) = 10
  const std::vector<unsigned char> csv = readBytes(folder.file("volume_profile_1.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 11);
  quit();
}

TEST_F(VolumeWindow, AMaskIsRefusedAtTheStartAndByTheLoadMaskCommand) {
  // --mask: no window, a reason and a failing status
  writeBytes(folder.file("v.npy"), volumeNpy());
  app = startInFolder(kProgram, {"--mask", "m.png", "--volume", "v.npy"});
  ASSERT_TRUE(app->started());
  ASSERT_TRUE(
      app->waitForLine(" Cannot apply the mask m.png: a mask weighs a 2-D spectrum, and "
                       "a volume's spectrum is 3-D (leave --mask out)",
                       kStart))
      << printed();
  ASSERT_TRUE(app->waitForExit(kWait));
  EXPECT_NE(app->exitStatus(), 0);
  // the l key's mask, in an open window: said, not loaded
  launch();
  press('l',
        " Cannot apply the mask mask.png: a mask weighs a 2-D spectrum, and a volume's spectrum is "
        "3-D (leave --mask out)");
  quit();
}

TEST_F(VolumeWindow, ReadoutNamesTheSliceTheCellAndItsValueOrTheFrequencyAndItsMagnitude) {
  launch();
  std::string why;
  ASSERT_TRUE(waitForSlices(6, 5, 3, why)) << why;
  // the xz slice's cell (x, z) = (9, 2), at row y = 5
  int px, py;
  pixelOf(0, 9, kH + kGap + 2, px, py);
  x->movePointer(window, px, py);
  x->sync();
  char expected[160];
  std::snprintf(expected, sizeof expected, " Readout: xz slice, (x, y, z) = (9, 5, 2): %.6g",
                static_cast<double>(static_cast<float>(cellValue(9, 5, 2))));
  ASSERT_TRUE(harness::waitUntil(
      [&] {
        EXPECT_TRUE(x->typeCharacter('v'));
        return app->waitForLineContaining(" Readout: ", kWait) &&
               printed().find(expected) != std::string::npos;
      },
      kWait, Milliseconds(50)))
      << expected << "\n"
      << printed();
  // the yz plane of the spectrum at its column (w, v) = (w + 3, v + 5) = (5, 1):
  // frequency (0, -4, 2)
  pixelOf(1, kW + kGap + 5, 1, px, py);
  x->movePointer(window, px, py);
  x->sync();
  const std::string prefix = " Readout: kyz plane, (u, v, w) = (0, -4, 2): |F| = ";
  std::string line;
  ASSERT_TRUE(harness::waitUntil(
      [&] {
        EXPECT_TRUE(x->typeCharacter('v'));
        if (!app->waitForLineContaining(" Readout: ", kWait))
          return false;
        const std::string all = printed();
        const size_t at = all.rfind(prefix);
        if (at == std::string::npos)
          return false;
        line = all.substr(at + prefix.size(), all.find('\n', at) - at - prefix.size());
        return true;
      },
      kWait, Milliseconds(50)))
      << printed();
  EXPECT_NEAR(std::stod(line), magnitude(0, -4, 2), 1e-4 * magnitude(0, -4, 2));
  quit();
}

// A netCDF variable written by netCDF4-python: along z a volume, along time
// a stack of frames.
TEST_F(VolumeWindow, ANetcdfVariableAlongZIsAVolumeAndAlongTimeAStack) {
  for (const char* dims : {"z", "time"}) {
    const std::string script =
        "import netCDF4, numpy as np\n"
        "with netCDF4.Dataset('f.nc', 'w') as nc:\n"
        "    for d, n in (('" +
        std::string(dims) +
        "', 7), ('y', 10), ('x', 13)):\n"
        "        nc.createDimension(d, n)\n"
        "    v = nc.createVariable('field', 'f4', ('" +
        std::string(dims) +
        "', 'y', 'x'))\n"
        "    v[:] = np.arange(7 * 10 * 13, dtype='f4').reshape(7, 10, 13) % 17\n";
    writeBytes(folder.file("make.py"), std::vector<unsigned char>(script.begin(), script.end()));
    ASSERT_EQ(std::system(("cd '" + folder.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
    app = startInFolder(kProgram, {"f.nc"});
    const std::string said = std::string(dims) == "z"
                                 ? " Read f.nc: a volume of 13 x 10 x 7 cells"
                                 : " Stack of 7 frames of 13 x 10 cells from 1 file";
    ASSERT_TRUE(app->waitForLineContaining(said, kStart)) << printed();
    ASSERT_TRUE(app->waitForLineContaining(" Field Explorer: f.nc", kStart)) << printed();
    window = x->waitForWindow("Field Explorer", kStart);
    ASSERT_NE(window, 0u);
    x->focus(window);
    quit();
  }
}

// A stack of 3 volumes (T, D, H, W) = (3, 12, 16, 20), volume t a wave of
// t + 1 cycles along x: its shell profile peaks in shell t + 1 (N = 20).
std::vector<unsigned char> stackNpy() {
  const double pi = 3.14159265358979323846;
  std::string bytes =
      npyPreamble("{'descr': '<f4', 'fortran_order': False, 'shape': (3, 12, 16, 20), }");
  for (int t = 0; t < 3; t++)
    for (int z = 0; z < 12; z++)
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 20; x++) {
          const float v = static_cast<float>(std::sin(2 * pi * (t + 1) * x / 20.0));
          char raw[4];
          std::memcpy(raw, &v, 4);
          bytes.append(raw, 4);
        }
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST_F(VolumeWindow, SpectrogramOfAStackOfVolumesHoldsEachVolumesShellProfile) {
  writeBytes(folder.file("s.npy"), stackNpy());
  app = startInFolder(kProgram, {"--spectrum", "spectrogram", "s.npy"});
  ASSERT_TRUE(app->waitForLineContaining(
      " Read s.npy: volume 0 of a stack of 3 volumes of 20 x 16 x 12 cells", kStart))
      << printed();
  window = x->waitForWindow("Field Explorer", kStart);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(placeWindow(*x, server->display(), window, kWindowWidth, kWindowHeight, kWait));
  x->focus(window);
  // the montage of 20 x 16 x 12 is 33 x 29 cells; the spectrogram, 3
  // columns by 18 shells (the corner's is 17) and a marker row, is
  // stretched over it
  const int montageX = 20 + 1 + 12, montageY = 16 + 1 + 12, rows = 18 + 1;
  const RGB8* viridis = colormapTable(COLORMAP::VIRIDIS);
  // the entry of the map nearest the colour drawn at column t, row `row`
  auto entryAt = [&](const harness::Image& image, int t, int row) {
    const PANE_RECT rect = paneRect(kWindowWidth, kWindowHeight, true, 1);
    double fx, fy;
    pixelOfCell(rect, montageX, montageY, CAMERA(), (t + 0.5) * montageX / 3,
                (row + 0.5) * montageY / rows, fx, fy);
    const uint8_t* p = image.pixel(static_cast<int>(fx), static_cast<int>(fy));
    int best = 0, bestDistance = 1 << 30;
    for (int k = 0; k < 256; k++) {
      const int d = (p[0] - viridis[k].r) * (p[0] - viridis[k].r) +
                    (p[1] - viridis[k].g) * (p[1] - viridis[k].g) +
                    (p[2] - viridis[k].b) * (p[2] - viridis[k].b);
      if (d < bestDistance) {
        best = k;
        bestDistance = d;
      }
    }
    return best;
  };
  // every column's loudest shell is t + 1, and the marker is over `marked`
  auto spectrogramShows = [&](int marked, std::string& why) {
    return harness::waitUntil(
        [&] {
          const harness::Image image = x->grab(window);
          if (image.width != kWindowWidth || image.height != kWindowHeight)
            return false;
          for (int t = 0; t < 3; t++) {
            int loudest = 0;
            for (int row = 1; row < rows - 1; row++)
              if (entryAt(image, t, row) > entryAt(image, t, loudest))
                loudest = row;
            const bool marker = entryAt(image, t, rows - 1) == 255;
            if (loudest != t + 1 || marker != (t == marked)) {
              why = "column " + std::to_string(t) + ": loudest shell " + std::to_string(loudest) +
                    (marker ? ", marked" : "");
              return false;
            }
          }
          return true;
        },
        kWait, Milliseconds(20));
  };
  std::string why;
  EXPECT_TRUE(spectrogramShows(0, why)) << why;
  press('>',
        " Read s.npy: volume 1 of a stack of 3 volumes of 20 x 16 x 12 cells, slices "
        "through (x, y, z) = (10, 8, 6)");
  EXPECT_TRUE(spectrogramShows(1, why)) << why;
  quit();
}
// g = IDFT(w(r) DFT(f)), r = |(u / W, v / H, w / D)| cycles per cell,
// summed here element by element.
std::vector<double> filteredCells(const FREQUENCY_FILTER& filter) {
  const double pi = 3.14159265358979323846;
  auto signedOf = [](int k, int n) { return k <= n / 2 ? k : k - n; };
  auto phase = [&](int u, int v, int w, int x, int y, int z) {
    return 2 * pi *
           (static_cast<double>(u) * x / kW + static_cast<double>(v) * y / kH +
            static_cast<double>(w) * z / kD);
  };
  std::vector<std::complex<double>> weighted;
  for (int w = 0; w < kD; w++)
    for (int v = 0; v < kH; v++)
      for (int u = 0; u < kW; u++) {
        std::complex<double> sum = 0;
        for (int z = 0; z < kD; z++)
          for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
              sum += static_cast<double>(static_cast<float>(cellValue(x, y, z))) *
                     std::polar(1.0, -phase(u, v, w, x, y, z));
        const double fu = static_cast<double>(signedOf(u, kW)) / kW;
        const double fv = static_cast<double>(signedOf(v, kH)) / kH;
        const double fw = static_cast<double>(signedOf(w, kD)) / kD;
        weighted.push_back(sum * filter.weight(std::sqrt(fu * fu + fv * fv + fw * fw)));
      }
  std::vector<double> g;
  for (int z = 0; z < kD; z++)
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        std::complex<double> sum = 0;
        size_t e = 0;
        for (int w = 0; w < kD; w++)
          for (int v = 0; v < kH; v++)
            for (int u = 0; u < kW; u++)
              sum += weighted[e++] * std::polar(1.0, phase(u, v, w, x, y, z));
        g.push_back(sum.real() / (kW * kH * kD));
      }
  return g;
}

TEST_F(VolumeWindow, FiltersApplyIn3DAndTheSlicesShowTheFilteredVolume) {
  launch({"--lowpass", "3", "--shape", "butterworth:2", "--space", "filtered"});
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  filter.shape = FILTER_SHAPE::BUTTERWORTH;
  filter.order = 2;
  filter.period = 3;
  std::string why;
  EXPECT_TRUE(waitForFiltered(filteredCells(filter), why)) << why;
  // p: the next filter, a high pass at the same period
  ASSERT_TRUE(x->typeCharacter('p'));
  ASSERT_TRUE(app->waitForLineContaining(" Filter: high pass", kWait)) << printed();
  filter.kind = FILTER_KIND::HIGH;
  EXPECT_TRUE(waitForFiltered(filteredCells(filter), why)) << why;
  quit();
}

}  // namespace
