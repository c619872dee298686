// Window-free tests of the viewer's logic: the pointer-to-cell mapping, the
// keyboard commands and their messages, camera centring, painting bounds,
// pan and zoom rates, the value readout, and the start-up and file commands
// run in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "viewer_commands.h"
#include "viewer_state.h"
#include "window_harness.h"

namespace {

// Puts every global back to its value at start-up, so tests do not see each
// other's changes.
void resetViewerState() {
  // The -1 values stand for no pointer position, button or cell yet; tests rely on them to see
  // that a drag reference was never set.
  xRes = 400;
  yRes = 400;
  xMouse = -1;
  yMouse = -1;
  mouseButton = -1;
  mouseState = -1;
  mouseModifiers = -1;
  xField = -1;
  yField = -1;
  zoom = 1.0f;
  eyeCenter = VEC3F(0.5f, 0.5f, 1.0f);
  drawingField = 0;
  normalizing = false;
  drawingGrid = false;
  drawingValues = false;
  captureMovie = false;
  // Leaves a 400 by 400 field that sums to zero, so a test that paints can check its work through
  // the sum alone.
  field.resizeAndWipe(400, 400);
  // Default fields have no cells, which lets a test notice when something fills the transform.
  realField = FIELD_2D();
  imaginaryField = FIELD_2D();
}

// The view globals as one comparable value.
struct ViewState {
  // viewState() fills these members by position, so a change of order or a new member must be made
  // there as well, and in operator==, or the comparison goes wrong or misses it.
  int xRes, yRes, xMouse, yMouse, mouseButton, mouseState, mouseModifiers, xField, yField;
  float zoom, cx, cy, cz;
  int drawingField;
  bool normalizing, drawingGrid, drawingValues, captureMovie;
  bool operator==(const ViewState& o) const {
    return xRes == o.xRes && yRes == o.yRes && xMouse == o.xMouse && yMouse == o.yMouse &&
           mouseButton == o.mouseButton && mouseState == o.mouseState &&
           mouseModifiers == o.mouseModifiers && xField == o.xField && yField == o.yField &&
           zoom == o.zoom && cx == o.cx && cy == o.cy && cz == o.cz &&
           drawingField == o.drawingField && normalizing == o.normalizing &&
           drawingGrid == o.drawingGrid && drawingValues == o.drawingValues &&
           captureMovie == o.captureMovie;
  }
};

// Returns a copy, so a test can take it before a key press and compare it afterwards. Field
// contents are not part of it; tests that care about cells check them separately.
ViewState viewState() {
  return {xRes,           yRes,         xMouse,      yMouse,      mouseButton,   mouseState,
          mouseModifiers, xField,       yField,      zoom,        eyeCenter.x,   eyeCenter.y,
          eyeCenter.z,    drawingField, normalizing, drawingGrid, drawingValues, captureMovie};
}

// Empty lines in the middle are kept, but a final newline adds no empty line: "a\nb" and "a\nb\n"
// both give two entries. A test that needs the last newline has to check it on the text itself.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

// GoogleTest allows one stdout capture at a time, so this must not be called while a test is
// already capturing.
std::string keyOutput(unsigned char key) {
  testing::internal::CaptureStdout();
  keyCommand(key);
  return testing::internal::GetCapturedStdout();
}

// Runs the test body in a scratch folder and comes back afterwards.
class InScratchFolder {
 public:
  InScratchFolder() {
    char here[PATH_MAX];
    // Should the current folder be unknown, the root serves as the place to return to.
    _previous = getcwd(here, sizeof(here)) != nullptr ? here : "/";
    EXPECT_EQ(chdir(_folder.path().c_str()), 0);
  }
  // The destructor body runs before the members are destroyed, so the process has already left the
  // scratch folder when _folder goes away.
  ~InScratchFolder() { EXPECT_EQ(chdir(_previous.c_str()), 0); }
  const harness::TempDir& folder() const { return _folder; }

 private:
  harness::TempDir _folder;
  std::string _previous;
};

// True for anything stat can reach, a folder included.
bool fileExists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

// A 16 by 8 picture whose cells all differ from their neighbours, written
// as "bunny.png" in the working directory; returns the field it holds.
FIELD_2D writeLopsidedBunny(int width = 16, int height = 8) {
  // Cell values are whole 255ths from 30 to 240: cell (1, 1) is (138 % 211 + 30) / 255 = 168 /
  // 255. That lets the reload test compare them within 1e-6 after a trip through the file.
  FIELD_2D picture(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) picture(x, y) = ((x * 37 + y * 101) % 211 + 30) / 255.0f;
  // Captured and dropped, so that the writer's messages stay out of the test log.
  testing::internal::CaptureStdout();
  picture.writePNG("bunny.png");
  testing::internal::GetCapturedStdout();
  return picture;
}

// Resetting on both sides means a test neither inherits changed globals nor leaves any behind,
// even when an assertion ends it early.
class ViewerCore : public testing::Test {
 protected:
  void SetUp() override { resetViewerState(); }
  void TearDown() override { resetViewerState(); }
};

using ViewerCoreDeathTest = ViewerCore;

// The globals must hold their start-up values before anything runs; a
// re-executed child sees them untouched.
TEST_F(ViewerCoreDeathTest, GlobalsStartWithTheirInitialValues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An EXPECT that failed in the child would not be counted here, so all the checks are folded
  // into one exit status. The empty pattern accepts whatever the child prints to stderr.
  EXPECT_EXIT(
      {
        const bool initial =
            xRes == 400 && yRes == 400 && xScreenRes == 850 && yScreenRes == 850 && xMouse == -1 &&
            yMouse == -1 && mouseButton == -1 && mouseState == -1 && mouseModifiers == -1 &&
            xField == -1 && yField == -1 && zoom == 1.0f && drawingField == 0 && !normalizing &&
            !drawingGrid && !drawingValues && !captureMovie && field.xRes() == 400 &&
            field.yRes() == 400 && field.sum() == 0.0f && realField.xRes() == 0 &&
            imaginaryField.xRes() == 0 && windowLabel == "Field Viewer" && eyeCenter.x == 0.5f &&
            eyeCenter.y == 0.5f && eyeCenter.z == 1.0f;
        exit(initial ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Pixel x and y count from the window's top-left corner, while the expected row counts from the
// bottom of the picture.
struct MappingCase {
  int xRes, yRes;
  float zoom, cx, cy;
  int x, y;
  int expectedColumn, expectedRow;
};

TEST_F(ViewerCore, PointerMapsToTheCellDrawnUnderIt) {
  // Pixel (212, 637) shows the arithmetic: 212 / 850 * 400 = 99.8 gives column 99, and 850 - 637 =
  // 213 pixels up from the bottom, 213 / 850 * 400 = 100.2, gives row 100.
  const MappingCase cases[] = {
      // square picture, initial view: the window shows the unit square
      {400, 400, 1.0f, 0.5f, 0.5f, 425, 425, 200, 200},
      {400, 400, 1.0f, 0.5f, 0.5f, 0, 849, 0, 0},
      {400, 400, 1.0f, 0.5f, 0.5f, 849, 849, 399, 0},
      {400, 400, 1.0f, 0.5f, 0.5f, 0, 0, 0, 399},  // row 400, clamped
      {400, 400, 1.0f, 0.5f, 0.5f, 212, 637, 99, 100},
      // pointer outside the window during a drag: the nearest edge cell
      {400, 400, 1.0f, 0.5f, 0.5f, -30, 900, 0, 0},
      {400, 400, 1.0f, 0.5f, 0.5f, 2000, -40, 399, 399},
      // wide picture: quad 1 by 0.5, 256 cells per world unit both ways
      {256, 128, 1.0f, 0.5f, 0.5f, 425, 425, 128, 127},  // row 128, clamped
      {256, 128, 1.0f, 0.5f, 0.5f, 0, 849, 0, 0},
      {256, 128, 1.0f, 0.5f, 0.5f, 849, 849, 255, 0},
      {256, 128, 1.0f, 0.5f, 0.5f, 425, 640, 128, 63},
      // tall picture: quad 0.5 by 1
      {128, 256, 1.0f, 0.5f, 0.5f, 425, 425, 127, 128},
      {128, 256, 1.0f, 0.5f, 0.5f, 100, 425, 30, 128},
      // zoomed in to half the square, and panned
      {400, 400, 0.5f, 0.5f, 0.5f, 425, 425, 200, 200},
      {400, 400, 0.5f, 0.5f, 0.5f, 0, 849, 100, 100},
      {400, 400, 1.0f, 0.25f, 0.75f, 425, 425, 100, 300},
  };
  // Each case sets all the view globals the mapping depends on, so no case leans on the one before
  // it.
  for (const MappingCase& c : cases) {
    xRes = c.xRes;
    yRes = c.yRes;
    zoom = c.zoom;
    eyeCenter = VEC3F(c.cx, c.cy, 1.0f);
    refreshMouseFieldIndex(c.x, c.y);
    EXPECT_EQ(xField, c.expectedColumn)
        << c.xRes << "x" << c.yRes << " zoom " << c.zoom << " pixel " << c.x << "," << c.y;
    EXPECT_EQ(yField, c.expectedRow)
        << c.xRes << "x" << c.yRes << " zoom " << c.zoom << " pixel " << c.x << "," << c.y;
  }
}

TEST_F(ViewerCore, FieldKeyCyclesThroughTheThreeFieldsWithMessages) {
  const char* messages[] = {" Drawing real field\n", " Drawing imaginary field\n",
                            " Drawing spatial field\n", " Drawing real field\n"};
  const int expected[] = {1, 2, 0, 1};
  // The fourth press repeats the first expectation, which shows that the cycle wraps round.
  for (int press = 0; press < 4; press++) {
    EXPECT_EQ(keyOutput('f'), messages[press]) << "press " << press;
    EXPECT_EQ(drawingField, expected[press]);
  }
}

TEST_F(ViewerCore, ToggleKeysFlipOnlyTheirFlagAndPrintNothing) {
  struct Toggle {
    unsigned char key;
    // Points at the global itself, so the loop can both check the flag and put it back by hand.
    bool* flag;
  };
  const Toggle toggles[] = {{'g', &drawingGrid}, {'n', &normalizing}, {'v', &drawingValues}};
  for (const Toggle& toggle : toggles) {
    ViewState before = viewState();
    EXPECT_EQ(keyOutput(toggle.key), "");
    EXPECT_TRUE(*toggle.flag) << toggle.key;
    *toggle.flag = false;
    // With the flag undone by hand, the whole state must equal the earlier copy, so any other
    // change shows up. The flag is then set again so that the second press is seen turning it off.
    EXPECT_TRUE(viewState() == before) << "key " << toggle.key << " changed something else";
    *toggle.flag = true;
    EXPECT_EQ(keyOutput(toggle.key), "");
    EXPECT_FALSE(*toggle.flag) << toggle.key;
  }
}

TEST_F(ViewerCore, KeysOutsideTheTableChangeNothing) {
  // The capitals belong to keys that do work in lower case, so this also pins that case matters.
  // 27 is Escape.
  const unsigned char keys[] = {'F', 'G', 'N', 'V', 'Q', 'R', 'W', 'M', 'x', ' ', '/', 27, 0};
  // One marked cell makes both a wipe and a stray stroke visible: the first would lose the 0.5,
  // the second would change the sum.
  field(3, 4) = 0.5f;
  for (unsigned char key : keys) {
    const ViewState before = viewState();
    EXPECT_EQ(keyOutput(key), "") << "key " << static_cast<int>(key);
    EXPECT_TRUE(viewState() == before) << "key " << static_cast<int>(key);
  }
  EXPECT_EQ(field(3, 4), 0.5f);
  EXPECT_EQ(field.sum(), 0.5f);
}

TEST_F(ViewerCore, QuestionMarkPrintsTheHelpTextAndChangesNothing) {
  const std::vector<std::string> expected = {
      "=============================================================== ",
      " FFT field viewer code for Tarnwick ",
      "=============================================================== ",
      " q           - quit",
      " v           - type the value of the cell under the mouse",
      " g           - throw a grid over everything",
      " m           - start/stop capturing a movie",
      " r           - read in a PNG file ",
      " w           - write out a PNG file ",
      " f           - switch between spatial, FFT real, and FFT imaginary fields",
      " n           - normalize the field being drawn ",
      " left mouse  - pan around",
      " right mouse - zoom in and out ",
      " shift left mouse - draw on the grid ",
  };
  const ViewState before = viewState();
  const std::string text = keyOutput('?');
  // Trailing spaces are part of the expected lines, so trimming either side breaks the match.
  EXPECT_EQ(splitLines(text), expected);
  // splitLines gives the same result with or without a final newline, hence the separate check.
  EXPECT_EQ(text.back(), '\n');
  // Guards the expected text above rather than the program's output: the rule is 64 characters
  // long with its trailing space.
  EXPECT_EQ(expected[0].size(), 64u);
  EXPECT_TRUE(viewState() == before);
}

TEST_F(ViewerCore, CameraCentresOnThePictureByItsAspect) {
  struct Case {
    int xRes, yRes;
    float cx, cy;
  };
  // The centre is half of each quad side: 300 by 100 gives a quad 1 by 1/3, so its centre is (1/2,
  // 1/6).
  const Case cases[] = {{400, 400, 0.5f, 0.5f},
                        {256, 128, 0.5f, 0.25f},
                        {128, 256, 0.25f, 0.5f},
                        {300, 100, 0.5f, 1.0f / 6.0f}};
  for (const Case& c : cases) {
    xRes = c.xRes;
    yRes = c.yRes;
    // Starts each case from the same place, so a centre left by the previous case cannot pass for
    // a computed one.
    eyeCenter = VEC3F(0.5f, 0.5f, 1.0f);
    centerCamera();
    EXPECT_FLOAT_EQ(eyeCenter.x, c.cx) << c.xRes << "x" << c.yRes;
    EXPECT_FLOAT_EQ(eyeCenter.y, c.cy) << c.xRes << "x" << c.yRes;
    EXPECT_EQ(eyeCenter.z, 1.0f);
  }
}

TEST_F(ViewerCore, QuadTakesThePictureAspectWithTheLongerSideOne) {
  struct Case {
    int xRes, yRes;
    float w, h;
  };
  const Case cases[] = {{400, 400, 1.0f, 1.0f}, {256, 128, 1.0f, 0.5f}, {128, 256, 0.5f, 1.0f}};
  for (const Case& c : cases) {
    xRes = c.xRes;
    yRes = c.yRes;
    // Exact comparison works because 1 and 0.5 have exact float values.
    EXPECT_EQ(quadWidth(), c.w);
    EXPECT_EQ(quadHeight(), c.h);
  }
}

// Count and place the white cells of a field.
std::vector<std::pair<int, int>> whiteCells(const FIELD_2D& f) {
  // Cells come out row by row from row 0, and by column within a row, so expected lists must be in
  // that order whatever the order of painting. Only a value of exactly 1 counts as white.
  std::vector<std::pair<int, int>> cells;
  for (int y = 0; y < f.yRes(); y++)
    for (int x = 0; x < f.xRes(); x++)
      if (f(x, y) == 1.0f)
        cells.push_back({x, y});
  return cells;
}

TEST_F(ViewerCore, ShiftClickPaintsOneCellInsideTheFieldOnly) {
  // a 16 by 8 field seen with the start-up 400 by 400 view: only the cells
  // the pointer maps to below 16 and 8 exist
  field.resizeAndWipe(16, 8);
  struct Case {
    int x, y;
    bool painted;
    int column, row;
  };
  // The 400 by 400 view decides the mapping: x = 33 gives 33 / 850 * 400 = 15.5, column 15, while
  // x = 35 gives 16.5, column 16, one past the field. Likewise y = 832 is 18 pixels up and gives
  // 8.5, row 8. The mapped cell is expected even where nothing is painted.
  const Case cases[] = {
      {10, 840, true, 4, 4},    // maps to (4, 4)
      {0, 849, true, 0, 0},     // bottom-left corner
      {33, 849, true, 15, 0},   // column 15, the last one
      {35, 849, false, 16, 0},  // column 16: outside the field
      {10, 832, false, 4, 8},   // row 8: outside
      {425, 425, false, 200, 200},
  };
  for (const Case& c : cases) {
    // Wiped for each case, so the count below covers only this click.
    field.clear();
    // The arguments are button, state, modifiers and position: here the left button, pressed, with
    // shift.
    mouseButtonCommand(0, 0, 1, c.x, c.y);
    EXPECT_EQ(xField, c.column) << c.x << "," << c.y;
    EXPECT_EQ(yField, c.row) << c.x << "," << c.y;
    const auto cells = whiteCells(field);
    if (c.painted) {
      ASSERT_EQ(cells.size(), 1u) << c.x << "," << c.y;
      EXPECT_EQ(cells[0], std::make_pair(c.column, c.row));
    } else {
      EXPECT_TRUE(cells.empty()) << c.x << "," << c.y;
    }
    // Catches a stroke that left some value other than white, which whiteCells would not report.
    EXPECT_EQ(field.sum(), c.painted ? 1.0f : 0.0f);
    // painting neither moves the view nor the drag reference
    EXPECT_EQ(xMouse, -1);
    EXPECT_EQ(yMouse, -1);
    EXPECT_EQ(eyeCenter.x, 0.5f);
    EXPECT_EQ(eyeCenter.y, 0.5f);
    EXPECT_EQ(zoom, 1.0f);
  }
  // painting touches only the spatial field
  EXPECT_EQ(realField.totalCells(), 0);
}

TEST_F(ViewerCore, ShiftDragPaintsAlongAndClampsToTheEdgeCell) {
  // Here the view has the field's own size, so a clamped cell still lies in the field and is
  // painted, unlike in the test above. Both axes have 16 cells per world unit: pixel (300, 700)
  // gives 300 / 850 * 16 = 5.6 and 150 / 850 * 16 = 2.8, so cell (5, 2).
  xRes = 16;
  yRes = 8;
  field.resizeAndWipe(16, 8);
  // the quad is 1 by 0.5: rows of the window below 425 hold the picture
  mouseButtonCommand(0, 0, 1, 300, 700);  // cell (5, 2)
  mouseMotionCommand(360, 700);           // cell (6, 2)
  mouseMotionCommand(-50, 900);           // outside: cell (0, 0)
  // Listed in the order of whiteCells, not of the strokes: (0, 0) was painted last.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {5, 2}, {6, 2}};
  EXPECT_EQ(whiteCells(field), expected);
  // above the picture the row clamps to the top one, 7
  mouseMotionCommand(300, 100);
  // y = 100 is 750 pixels up, 750 / 850 * 16 = 14.1, which is clamped to row 7; the column is not
  // affected.
  EXPECT_EQ(xField, 5);
  EXPECT_EQ(yField, 7);
  const std::vector<std::pair<int, int>> withTop = {{0, 0}, {5, 2}, {6, 2}, {5, 7}};
  EXPECT_EQ(whiteCells(field), withTop);
  EXPECT_EQ(xMouse, -1);
  EXPECT_EQ(eyeCenter.x, 0.5f);
}

TEST_F(ViewerCore, LeftDragPansAndRightDragZoomsByTheirRates) {
  // left: 100 pixels right and 50 down moves the centre by -0.1 and +0.05
  mouseButtonCommand(0, 0, 0, 100, 100);
  // The press only records where the drag starts; movement is measured from here.
  EXPECT_EQ(xMouse, 100);
  EXPECT_EQ(yMouse, 100);
  // Two moves rather than one, to show that each is measured from the last position: 50 and 50
  // pixels across make 100, 20 and 30 down make 50. Measuring both from the press would pan too
  // far.
  mouseMotionCommand(150, 120);
  mouseMotionCommand(200, 150);
  EXPECT_NEAR(eyeCenter.x, 0.4f, 1e-6);
  EXPECT_NEAR(eyeCenter.y, 0.55f, 1e-6);
  EXPECT_EQ(zoom, 1.0f);
  EXPECT_EQ(xMouse, 200);
  EXPECT_EQ(yMouse, 150);
  mouseButtonCommand(0, 1, 0, 200, 150);

  // right: down zooms in, 0.001 per pixel, and nothing stops it below 0
  eyeCenter = VEC3F(0.5f, 0.5f, 1.0f);
  mouseButtonCommand(2, 0, 0, 400, 300);
  mouseMotionCommand(410, 500);
  // 200 pixels down at 0.001 each take 1.0 to 0.8; the 10 pixels sideways have no effect.
  EXPECT_NEAR(zoom, 0.8f, 1e-6);
  // Moving back up 100 pixels adds 0.1 again, so the direction counts, not just the distance.
  mouseMotionCommand(400, 400);
  EXPECT_NEAR(zoom, 0.9f, 1e-6);
  mouseMotionCommand(400, 1500);
  EXPECT_NEAR(zoom, -0.2f, 1e-5);
  EXPECT_EQ(eyeCenter.x, 0.5f);
  EXPECT_EQ(eyeCenter.y, 0.5f);

  // middle: only the drag reference follows
  const float zoomBefore = zoom;
  mouseButtonCommand(1, 0, 0, 10, 10);
  // The reference moves on to (90, 70) although neither zoom nor centre changes.
  mouseMotionCommand(90, 70);
  EXPECT_EQ(zoom, zoomBefore);
  EXPECT_EQ(eyeCenter.x, 0.5f);
  EXPECT_EQ(xMouse, 90);
  EXPECT_EQ(yMouse, 70);
}

TEST_F(ViewerCore, ModifiersOfThePressDecideTheWholeDrag) {
  field.resizeAndWipe(400, 400);
  // a plain left press pans even if shift is reported later
  mouseButtonCommand(0, 0, 0, 400, 400);
  mouseMotionCommand(410, 400);
  // Nothing was painted, while the 10 pixels panned the centre by 0.01.
  EXPECT_EQ(field.sum(), 0.0f);
  EXPECT_NEAR(eyeCenter.x, 0.49f, 1e-6);
  // shift with other modifiers still paints; a shift+right press zooms
  eyeCenter = VEC3F(0.5f, 0.5f, 1.0f);
  mouseButtonCommand(0, 0, 1 | 2, 425, 425);
  // The start-up view maps the window's middle to cell (200, 200), and the extra modifier bit does
  // not stop the stroke.
  EXPECT_EQ(field(200, 200), 1.0f);
  mouseButtonCommand(2, 0, 1, 425, 425);
  mouseMotionCommand(425, 435);
  // Still the one cell from the press above, so the right drag zoomed by its 10 pixels without
  // painting.
  EXPECT_EQ(field.sum(), 1.0f);
  EXPECT_NEAR(zoom, 0.99f, 1e-6);
}

TEST_F(ViewerCore, ReadoutShowsTheShownFieldsCellWhenEveryFieldHoldsIt) {
  // The spatial field is larger than the two transform fields, so that a cell such as (12, 2)
  // exists in one and not in the others. The three values at (3, 2) differ, which shows which
  // field is read.
  field.resizeAndWipe(16, 8);
  field(3, 2) = 0.25f;
  realField.resizeAndWipe(4, 4);
  realField(3, 2) = -0.5f;
  imaginaryField.resizeAndWipe(4, 4);
  imaginaryField(3, 2) = 1.0f / 3.0f;

  // The cell is still (-1, -1) after the reset.
  EXPECT_FALSE(readoutAvailable());  // never mapped

  xField = 3;
  yField = 2;
  ASSERT_TRUE(readoutAvailable());
  EXPECT_EQ(readoutText(), "(3, 2) = 0.250000");
  drawingField = 1;
  ASSERT_TRUE(readoutAvailable());
  EXPECT_EQ(readoutText(), "(3, 2) = -0.500000");
  drawingField = 2;
  ASSERT_TRUE(readoutAvailable());
  // A third has no finite decimal form, so this pins the rounding to six places.
  EXPECT_EQ(readoutText(), "(3, 2) = 0.333333");

  // inside field but beyond the smaller transform fields: no readout
  xField = 12;
  yField = 2;
  EXPECT_FALSE(readoutAvailable());
  // With the spatial field shown, the same cell can be read although the transform fields do not
  // reach it.
  drawingField = 0;
  EXPECT_TRUE(readoutAvailable());
  EXPECT_EQ(readoutText(), "(12, 2) = 0.000000");
  // beyond the spatial field: none, whichever field is shown
  xField = 16;
  EXPECT_FALSE(readoutAvailable());
  xField = 3;
  // Rows run from 0 to 7, so 8 is the first one outside while the column is valid again.
  yField = 8;
  EXPECT_FALSE(readoutAvailable());
}

TEST_F(ViewerCore, StartUpReadsThePictureAndKeepsTheViewAt400) {
  // Must come before the picture is written, because "bunny.png" is looked up in the working
  // directory.
  InScratchFolder scratch;
  // a constant picture: one bright cell in the middle of the real part
  FIELD_2D flat(16, 8);
  flat = 102 / 255.0f;
  testing::internal::CaptureStdout();
  flat.writePNG("bunny.png");
  runOnce();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find(" Reading in PNG file bunny.png\n"), std::string::npos) << output;

  EXPECT_EQ(field.xRes(), 16);
  EXPECT_EQ(field.yRes(), 8);
  // Start-up leaves the view at 400 by 400 although the field is now 16 by 8; only the reload key
  // is expected to take over the picture's size.
  EXPECT_EQ(xRes, 400);
  EXPECT_EQ(yRes, 400);
  ASSERT_EQ(realField.xRes(), 16);
  ASSERT_EQ(realField.yRes(), 8);
  ASSERT_EQ(imaginaryField.xRes(), 16);
  ASSERT_EQ(imaginaryField.yRes(), 8);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 16; x++) {
      // A constant picture holds only the zero frequency, which the shift puts at (16 / 2, 8 / 2)
      // = (8, 4). Its value is the mean, 102 / 255 = 0.4, so this also pins the division by the
      // number of cells.
      const float expected = (x == 8 && y == 4) ? 0.4f : 0.0f;
      EXPECT_NEAR(realField(x, y), expected, 1e-5) << x << "," << y;
      EXPECT_NEAR(imaginaryField(x, y), 0.0f, 1e-5) << x << "," << y;
    }
  }
}

TEST_F(ViewerCore, ReloadRestoresThePictureAndTakesItsSize) {
  InScratchFolder scratch;
  const FIELD_2D picture = writeLopsidedBunny();
  // The transform, centre and zoom get values found neither at start-up nor in the picture, so a
  // reload that touched them would be noticed.
  realField.resizeAndWipe(4, 4);
  realField(1, 1) = 0.75f;
  eyeCenter = VEC3F(0.3f, 0.6f, 1.0f);
  zoom = 0.7f;
  // A different size and a painted cell, both of which the reload has to replace.
  field.resizeAndWipe(400, 400);
  field(5, 5) = 1.0f;

  testing::internal::CaptureStdout();
  keyCommand('r');
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find(" Reading in PNG file bunny.png\n"), std::string::npos) << output;
  ASSERT_EQ(field.xRes(), 16);
  ASSERT_EQ(field.yRes(), 8);
  EXPECT_EQ(xRes, 16);
  EXPECT_EQ(yRes, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) EXPECT_NEAR(field(x, y), picture(x, y), 1e-6) << x << "," << y;
  // the transform and the view stay as they were
  EXPECT_EQ(realField.xRes(), 4);
  EXPECT_EQ(realField(1, 1), 0.75f);
  EXPECT_EQ(eyeCenter.x, 0.3f);
  EXPECT_EQ(eyeCenter.y, 0.6f);
  EXPECT_EQ(zoom, 0.7f);
}

TEST_F(ViewerCore, SnapshotWritesTheSpatialFieldUnderTheSecondsName) {
  InScratchFolder scratch;
  field.resizeAndWipe(16, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) field(x, y) = ((x * 13 + y * 57) % 256) / 255.0f;
  field(2, 6) = 1.0f;
  drawingField = 1;  // whatever is shown, the snapshot is of field
  normalizing = true;
  // All zeros, so a snapshot taken from the shown field would come out black and fail the
  // comparison below.
  realField.resizeAndWipe(16, 8);

  // The file name holds the second of writing, which may tick over during the call. Reading the
  // clock on both sides bounds the names to look for.
  const long long before = time(nullptr);
  testing::internal::CaptureStdout();
  keyCommand('w');
  const std::string output = testing::internal::GetCapturedStdout();
  const long long after = time(nullptr);

  std::string name;
  for (long long t = before; t <= after && name.empty(); t++) {
    const std::string candidate = "output_" + std::to_string(t) + ".png";
    if (fileExists(candidate))
      name = candidate;
  }
  ASSERT_FALSE(name.empty()) << output;
  // The folder started empty, so one entry means that the key wrote the snapshot and nothing else.
  EXPECT_EQ(scratch.folder().entries().size(), 1u);
  EXPECT_NE(output.find(" Writing out PNG file " + name + "\n"), std::string::npos) << output;

  FIELD_2D written;
  testing::internal::CaptureStdout();
  written.readPNG(name);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(written.xRes(), 16);
  ASSERT_EQ(written.yRes(), 8);
  // Storing a value as a byte can move it by at most half a step, 0.5 / 255, when it is rounded to
  // the nearest.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++)
      EXPECT_NEAR(written(x, y), field(x, y), 0.5f / 255.0f) << x << "," << y;
}

TEST_F(ViewerCore, MovieKeyStartsThenWritesAndEndsTheCapture) {
  InScratchFolder scratch;
  EXPECT_EQ(keyOutput('m'), " Starting to capture movie. \n");
  EXPECT_TRUE(captureMovie);
  EXPECT_FALSE(fileExists("movie.mov"));
  // Only the file and the flag matter for the second press; its output is captured to keep it out
  // of the log.
  testing::internal::CaptureStdout();
  keyCommand('m');
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(captureMovie);
  EXPECT_TRUE(fileExists("movie.mov"));
}

TEST_F(ViewerCoreDeathTest, QuitEndsTheProcessWithStatusZero) {
  // The key is handled in a child process, so the exit does not end the test run.
  EXPECT_EXIT(keyCommand('q'), testing::ExitedWithCode(0), "");
}

TEST_F(ViewerCoreDeathTest, MissingOrBrokenPictureEndsWithStatusOne) {
  InScratchFolder scratch;
  // The scratch folder is still empty here, so these two cases are the missing file; the broken
  // one is written afterwards.
  EXPECT_EXIT(runOnce(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(keyCommand('r'), testing::ExitedWithCode(1), "");
  FILE* broken = fopen("bunny.png", "wb");
  ASSERT_NE(broken, nullptr);
  fputs("not a picture at all", broken);
  // Closing flushes the text to disk, so the children below find the broken content rather than an
  // empty file.
  fclose(broken);
  EXPECT_EXIT(runOnce(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(keyCommand('r'), testing::ExitedWithCode(1), "");
}

TEST_F(ViewerCoreDeathTest, UnwritableSnapshotEndsWithStatusOne) {
  InScratchFolder scratch;
  field.resizeAndWipe(4, 4);
  // a folder in the way of every name the next minute can give
  const long long now = time(nullptr);
  // The name depends on the second in which the key is handled, which is not known beforehand, so
  // sixty are blocked. A folder cannot be opened for writing as a file, even by a user whom file
  // permissions would not stop.
  for (long long t = now; t < now + 60; t++)
    ASSERT_EQ(mkdir(("output_" + std::to_string(t) + ".png").c_str(), 0755), 0);
  EXPECT_EXIT(keyCommand('w'), testing::ExitedWithCode(1), "");
}

}  // namespace
