// End-to-end tests of the fieldviewer program in a real X window: each test
// starts the program under a private Xvfb in a scratch folder holding a small
// fixture bunny.png, drives it with XTest key presses and pointer actions,
// and checks its standard output, its window's pixels and its files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "FIELD_2D.h"
#include "view_model.h"
#include "window_harness.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(20000);
const Milliseconds kWait(10000);

// A field whose cells differ from every neighbour, in a lopsided pattern
// that no flip, transpose or shift maps onto itself.
FIELD_2D lopsidedField(int width, int height, int low = 30, int span = 211) {
  FIELD_2D picture(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) picture(x, y) = ((x * 37 + y * 101) % span + low) / 255.0f;
  return picture;
}

class ViewerWindow : public harness::WindowSuite {
 protected:
  void writeBunny(FIELD_2D picture) {
    testing::internal::CaptureStdout();
    picture.writePNG(folder.file("bunny.png"));
    testing::internal::GetCapturedStdout();
    const harness::Image decoded = harness::readImagePng(folder.file("bunny.png"));
    ASSERT_EQ(decoded.width, picture.xRes());
    shownPicture = pictureFromImage(decoded);
  }

  // Starts the viewer and waits for its window and first frame.
  void launch() {
    viewer = startInFolder(FIELDVIEWER_PATH);
    ASSERT_TRUE(viewer->started());
    ASSERT_TRUE(viewer->waitForLine(" Reading in PNG file bunny.png", kStart));
    window = x->waitForWindow("Field Viewer", kStart);
    ASSERT_NE(window, 0u) << "no window titled Field Viewer";
    x->focus(window);
    expectView(shownPicture, View(), "first frame");
  }

  // Waits until the window shows `picture` in `view`; saves the last grab
  // when it does not.
  void expectView(const Picture& picture, const View& view, const std::string& what) {
    std::string first;
    int bad = -1;
    harness::Image image;
    const bool shown = harness::waitUntil(
        [&] {
          image = x->grab(window);
          bad = countMismatches(image, picture, view, first);
          return bad == 0;
        },
        kWait, Milliseconds(30));
    if (!shown)
      saveFailure(image, what);
    EXPECT_TRUE(shown) << what << ": " << bad << " pixels differ, first " << first;
  }

  void saveFailure(const harness::Image& image, const std::string& what) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(FAILURE_DIR) + "/" + info->name() + "-" + what + ".png";
    std::replace(name.begin() + static_cast<long>(std::string(FAILURE_DIR).size()), name.end(), ' ',
                 '_');
    if (image.width > 0)
      harness::writeImagePng(image, name);
  }

  void press(char key) { ASSERT_TRUE(x->typeCharacter(key)) << key; }

  // Ends the viewer with `q` and checks the status.
  void quit() {
    press('q');
    ASSERT_TRUE(viewer->waitForExit(kWait));
    EXPECT_TRUE(viewer->exitedNormally());
    EXPECT_EQ(viewer->exitStatus(), 0);
  }

  std::unique_ptr<harness::ChildProcess> viewer;
  unsigned long window = 0;
  Picture shownPicture;
};

// Red pixels of the readout text in the bottom-left corner.
int redPixels(const harness::Image& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom && y < image.height; y++)
    for (int x = left; x < right && x < image.width; x++) {
      const uint8_t* p = image.pixel(x, y);
      if (p[0] > 150 && p[1] < 60 && p[2] < 60)
        count++;
    }
  return count;
}

TEST_F(ViewerWindow, SquarePictureFillsTheWindowTopRowUpNearestCells) {
  writeBunny(lopsidedField(8, 8));
  launch();
  int left, top, width, height;
  ASSERT_TRUE(x->geometry(window, left, top, width, height));
  EXPECT_EQ(width, 850);
  EXPECT_EQ(height, 850);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(top, 10);
  // nearest filtering: even a pixel right beside a cell edge is the cell's own
  const harness::Image image = x->grab(window);
  for (int edge = 1; edge < 8; edge++) {
    const int column = static_cast<int>(edge * 850.0 / 8);
    const int before = column - 2, after = column + 2;
    const int grey0 = static_cast<int>(std::lround(shownPicture.at(edge - 1, 3) * 255));
    const int grey1 = static_cast<int>(std::lround(shownPicture.at(edge, 3) * 255));
    EXPECT_NEAR(image.pixel(before, 3 * 850 / 8 + 50)[0], grey0, 3) << "edge " << edge;
    EXPECT_NEAR(image.pixel(after, 3 * 850 / 8 + 50)[0], grey1, 3) << "edge " << edge;
  }
  quit();
}

TEST_F(ViewerWindow, WidePictureIsStretchedUntilReloadThenKeepsItsAspect) {
  writeBunny(lopsidedField(16, 8));
  launch();  // checked stretched over the whole square window
  press('r');
  ASSERT_TRUE(viewer->waitForLine(" Reading in PNG file bunny.png", kWait));
  View reloaded;
  reloaded.xRes = 16;
  reloaded.yRes = 8;
  expectView(shownPicture, reloaded, "after r");  // bottom half; dark grey above
  quit();
}

TEST_F(ViewerWindow, FieldKeyCyclesSpatialRealImaginaryWithMessages) {
  writeBunny(lopsidedField(8, 8));
  launch();
  press('f');
  ASSERT_TRUE(viewer->waitForLine(" Drawing real field", kWait));
  expectView(spectrumPicture(shownPicture, false), View(), "real");
  press('f');
  ASSERT_TRUE(viewer->waitForLine(" Drawing imaginary field", kWait));
  expectView(spectrumPicture(shownPicture, true), View(), "imaginary");
  press('f');
  ASSERT_TRUE(viewer->waitForLine(" Drawing spatial field", kWait));
  expectView(shownPicture, View(), "spatial again");
  quit();
}

TEST_F(ViewerWindow, NormalizeStretchesTheShownGreysOntoBlackToWhite) {
  // greys between 0.3 and 0.6 only
  writeBunny(lopsidedField(8, 8, 77, 77));
  launch();
  press('n');
  expectView(normalizedPicture(shownPicture), View(), "normalized");
  press('n');
  expectView(shownPicture, View(), "plain again");
  quit();
}

TEST_F(ViewerWindow, GridKeyDrawsDarkLinesOnCellEdges) {
  writeBunny(lopsidedField(16, 8, 120, 130));  // bright cells, so lines show
  launch();
  press('r');
  View reloaded;
  reloaded.xRes = 16;
  reloaded.yRes = 8;
  expectView(shownPicture, reloaded, "after r");
  press('g');
  harness::Image image;
  // a line on every inner cell edge, each within a pixel of its place
  auto lineNear = [&](bool vertical, double position) {
    const int centre = static_cast<int>(position);
    for (int offset = -1; offset <= 1; offset++) {
      const int at = centre + offset;
      const uint8_t* p = vertical ? image.pixel(at, 640) : image.pixel(300, at);
      if (p[0] < 40)
        return true;
    }
    return false;
  };
  const bool drawn = harness::waitUntil(
      [&] {
        image = x->grab(window);
        for (int i = 1; i < 16; i++)
          if (!lineNear(true, i * 850.0 / 16))
            return false;
        for (int j = 1; j < 8; j++)
          if (!lineNear(false, 850 - j * 850.0 / 16))
            return false;
        return true;
      },
      kWait, Milliseconds(30));
  if (!drawn)
    saveFailure(image, "grid");
  EXPECT_TRUE(drawn);
  // between the lines the cells are untouched
  int bad = 0;
  for (int y = 430; y < 850; y++)
    for (int px = 0; px < 850; px++) {
      const double cx = std::fmod(px + 0.5, 850.0 / 16), cy = std::fmod(y + 0.5, 850.0 / 16);
      int grey;
      if (cx < 3 || cx > 850.0 / 16 - 3 || cy < 3 || cy > 850.0 / 16 - 3 ||
          !expectedGrey(shownPicture, reloaded, px, y, grey))
        continue;
      if (std::abs(image.pixel(px, y)[0] - grey) > 3)
        bad++;
    }
  EXPECT_EQ(bad, 0);
  press('g');
  expectView(shownPicture, reloaded, "grid off");
  quit();
}

TEST_F(ViewerWindow, ValueKeyDrawsRedReadoutNearBottomLeftForCellsOfTheField) {
  writeBunny(lopsidedField(16, 8));
  launch();
  // still the 400 by 400 view: the middle of the window maps to a cell
  // beyond the 16 by 8 field, so there is nothing to read out
  x->movePointer(window, 425, 425);
  press('v');
  press('?');
  ASSERT_TRUE(viewer->waitForLine(" shift left mouse - draw on the grid ", kWait));
  // no readout can show, so the check is on a frame drawn after v took effect
  ASSERT_TRUE(frames->waitForFrames(1, kWait));
  harness::Image image = x->grab(window);
  EXPECT_EQ(redPixels(image, 0, 0, 850, 850), 0);
  // a cell of the field: the readout appears, about 21 pixels from the
  // left and bottom edges
  x->movePointer(window, 10, 840);
  const bool shown = harness::waitUntil(
      [&] {
        image = x->grab(window);
        return redPixels(image, 15, 780, 450, 832) > 50;
      },
      kWait, Milliseconds(30));
  EXPECT_TRUE(shown);
  EXPECT_EQ(redPixels(image, 0, 0, 850, 770), 0);
  EXPECT_EQ(redPixels(image, 0, 0, 18, 850), 0);
  press('v');
  EXPECT_TRUE(
      harness::waitUntil([&] { return redPixels(x->grab(window), 0, 0, 850, 850) == 0; }, kWait));
  quit();
}

TEST_F(ViewerWindow, ShiftClickPaintsOneCellAndWriteSavesTheField) {
  const FIELD_2D picture = lopsidedField(16, 8);
  writeBunny(picture);
  launch();
  press('r');
  View reloaded;
  reloaded.xRes = 16;
  reloaded.yRes = 8;
  expectView(shownPicture, reloaded, "after r");

  // pixel (300, 700) lies on cell (5, 2) counted from the bottom
  x->click(window, 1, 300, 700, {"Shift_L"});
  Picture painted = shownPicture;
  painted.at(5, 8 - 1 - 2) = 1.0f;
  expectView(painted, reloaded, "painted");

  const long long before = time(nullptr);
  press('w');
  press('?');  // once its help is out, the snapshot has been written
  ASSERT_TRUE(viewer->waitForLine(" shift left mouse - draw on the grid ", kWait));
  const long long after = time(nullptr);
  std::string name;
  for (const std::string& entry : folder.entries())
    if (entry.rfind("output_", 0) == 0)
      name = entry;
  ASSERT_FALSE(name.empty());
  const long long seconds = std::atoll(name.substr(7).c_str());
  EXPECT_EQ(name, "output_" + std::to_string(seconds) + ".png");
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  const harness::Image written = harness::readImagePng(folder.file(name));
  ASSERT_EQ(written.width, 16);
  ASSERT_EQ(written.height, 8);
  for (int row = 0; row < 8; row++)
    for (int column = 0; column < 16; column++)
      EXPECT_NEAR(written.pixel(column, row)[0] / 255.0f, painted.at(column, row), 0.5f / 255)
          << column << "," << row;

  // r brings the picture back
  press('r');
  expectView(shownPicture, reloaded, "restored");
  quit();
}

TEST_F(ViewerWindow, LeftDragPansAndRightDragZoomsAtTheirRates) {
  writeBunny(lopsidedField(8, 8));
  launch();
  // 100 pixels right and 50 down: the centre moves by -0.1 and +0.05
  x->drag(window, 1, 400, 400, 500, 450);
  View panned;
  panned.cx = 0.4f;
  panned.cy = 0.55f;
  expectView(shownPicture, panned, "panned");
  // 200 pixels down: the shown square shrinks from 1 to 0.8
  x->drag(window, 3, 400, 300, 400, 500);
  View zoomed = panned;
  zoomed.zoom = 0.8f;
  expectView(shownPicture, zoomed, "zoomed");
  quit();
}

TEST_F(ViewerWindow, MissingPictureEndsWithStatusOneBeforeAnyWindow) {
  viewer = startInFolder(FIELDVIEWER_PATH);
  bool windowSeen = false;
  const bool ended = harness::waitUntil(
      [&] {
        windowSeen = windowSeen || x->findWindow("Field Viewer") != 0;
        return viewer->exited();
      },
      kStart);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(viewer->exitedNormally());
  EXPECT_EQ(viewer->exitStatus(), 1);
  EXPECT_FALSE(windowSeen);
  ASSERT_TRUE(viewer->waitForLineContaining("[read_png_file]", kWait));
}

TEST_F(ViewerWindow, UnreadablePictureOnReloadEndsWithStatusOne) {
  writeBunny(lopsidedField(8, 8));
  launch();
  ASSERT_EQ(unlink(folder.file("bunny.png").c_str()), 0);
  press('r');
  ASSERT_TRUE(viewer->waitForExit(kWait));
  EXPECT_TRUE(viewer->exitedNormally());
  EXPECT_EQ(viewer->exitStatus(), 1);
}

}  // namespace
