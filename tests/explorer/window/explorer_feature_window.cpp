/*
 * Drives the explorer from outside as a user would and measures what it shows. launch must come
 * first: it starts the program, finds its window and sets the panel width that pane builds its
 * layout on. The key, drag and frame helpers then share one swap counter: they read it, send an
 * input and wait for the count to grow, so that a later grab shows the result. Grabs become grids
 * of cell greys through a pane's place, and the free functions reduce those grids to single
 * numbers that tests compare.
 */
#include "explorer_feature_window.h"

#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>

// Bounds each wait of launch up to the first frame; the waits after that use the shorter kWait.
const harness::Milliseconds ExplorerFeatureWindow::kStart(30000);
const harness::Milliseconds ExplorerFeatureWindow::kWait(15000);

bool writeGreyPng(const GREY_PICTURE& picture, const std::string& fileName) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Made before setjmp, so that a jump out of libpng skips no destructor.
  std::vector<png_byte> row(static_cast<size_t>(picture.width));
  bool ok = true;
  // libpng reports an error by jumping back here with a nonzero value; the structures and the file
  // are still released below.
  if (setjmp(png_jmpbuf(png))) {
    ok = false;
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; y++) {
      // Values outside [0, 1] are clamped before the cast, which would otherwise wrap: 1.2 gives
      // 255, -0.1 gives 0, and 0.5 gives 127.5, rounded to 128.
      for (int x = 0; x < picture.width; x++)
        row[static_cast<size_t>(x)] = static_cast<png_byte>(
            std::lround(std::min(1.0, std::max(0.0, picture.at(x, y))) * 255));
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that the file is closed even after an error; its result counts because
  // buffered bytes may fail to be written only then.
  return std::fclose(file) == 0 && ok;
}

// Measured from the pane's centre, as the field is centred. With x 300, width 400, xRes 128 and
// cell 3.125, column 0 lies at 500 - 63.5 * 3.125 = 301.56, so pixel 301.
int PANE_PLACE::pixelX(double i) const {
  return static_cast<int>(std::floor(x + width / 2.0 + (i + 0.5 - xRes / 2.0) * cell));
}

int PANE_PLACE::pixelY(double rowFromTop) const {
  return static_cast<int>(std::floor(y + height / 2.0 + (rowFromTop + 0.5 - yRes / 2.0) * cell));
}

double greyOf(const harness::Image& image, int x, int y) {
  const uint8_t* p = image.pixel(x, y);
  return (p[0] + p[1] + p[2]) / 3.0;
}

// The values are grey levels from 0 to 255, not the 0 to 1 that writeGreyPng expects.
GREY_PICTURE paneCells(const harness::Image& image, const PANE_PLACE& pane) {
  GREY_PICTURE cells;
  cells.width = pane.xRes;
  cells.height = pane.yRes;
  cells.values.resize(static_cast<size_t>(pane.xRes) * pane.yRes);
  for (int row = 0; row < pane.yRes; row++)
    for (int i = 0; i < pane.xRes; i++)
      cells.at(i, row) = greyOf(image, pane.pixelX(i), pane.pixelY(row));
  return cells;
}

// Each cell is compared with its right and lower neighbour only, so a pair counts once and the
// edges do not wrap round.
double neighbourEnergy(const GREY_PICTURE& cells) {
  double sum = 0;
  for (int row = 0; row < cells.height; row++)
    for (int i = 0; i < cells.width; i++) {
      if (i + 1 < cells.width)
        sum += std::pow(cells.at(i + 1, row) - cells.at(i, row), 2);
      if (row + 1 < cells.height)
        sum += std::pow(cells.at(i, row + 1) - cells.at(i, row), 2);
    }
  return sum;
}

// The magnitude is taken row by row, so rows of differing phase do not cancel. A cosine of
// amplitude 51 and period 8 over 128 cells sums to 51 * 64 = 3264, and 3264 * 2 / 128 gives 51
// back. A constant background drops out when the width is a whole number of periods.
double amplitudeAlongX(const GREY_PICTURE& cells, int period) {
  const double pi = std::acos(-1.0);
  double total = 0;
  for (int row = 0; row < cells.height; row++) {
    std::complex<double> sum = 0;
    for (int i = 0; i < cells.width; i++)
      sum += cells.at(i, row) * std::polar(1.0, -2 * pi * i / period);
    total += std::abs(sum) * 2 / cells.width;
  }
  return total / cells.height;
}

void ExplorerFeatureWindow::writePicture(const GREY_PICTURE& picture, const std::string& name) {
  ASSERT_TRUE(writeGreyPng(picture, folder.file(name))) << name;
}

void ExplorerFeatureWindow::launch(const std::vector<std::string>& arguments, int width,
                                   int height) {
  xRes = width;
  yRes = height;
  frames = std::make_unique<harness::SwapCount>(counterFolder.file("swaps"));
  ASSERT_TRUE(frames->ok());
  std::vector<std::pair<std::string, std::string>> environment = frames->environment();
  environment.emplace_back("DISPLAY", server->display());
  explorer = std::make_unique<harness::ChildProcess>(FIELDEXPLORER_PATH, arguments, folder.path(),
                                                     environment);
  ASSERT_TRUE(explorer->started());
  ASSERT_TRUE(explorer->waitForLineContaining(" Field Explorer: ", kStart));
  window = x->waitForWindow("Field Explorer", kStart);
  ASSERT_NE(window, 0u) << "no window titled Field Explorer";
  x->focus(window);
  // the explorer draws when something changes, so the first frame may be
  // the only one until an event comes
  ASSERT_TRUE(frames->waitForSwaps(0, 1, kStart)) << "no frame drawn";
  nextFrame();
  // the panel's title bar spans its width; the panes' background begins
  // where it ends
  const harness::Image image = grab();
  ASSERT_GT(image.width, 0);
  panelWidth = -1;
  // Stops at the first background pixel, whose column equals the panel's width; -1 remains if none
  // turns up in the left half, and the check below then fails.
  for (int at = 0; at <= image.width / 2 && panelWidth < 0; at++) {
    const uint8_t* p = image.pixel(at, 3);
    if (std::abs(p[0] - 31) <= 2 && std::abs(p[1] - 31) <= 2 && std::abs(p[2] - 31) <= 2)
      panelWidth = at;
  }
  ASSERT_GT(panelWidth, 100) << "no panel title bar found";
}

void ExplorerFeatureWindow::nextFrame() {
  // a pointer move over the panel's lowest strip, where nothing reacts to it
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(x->geometry(window, left, top, width, height));
  // Alternating between two columns makes every call a real move, even right after another one.
  parked = !parked;
  const long long before = frames->swaps();
  x->movePointer(window, parked ? 100 : 101, height - 3);
  ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait)) << "no frame after a pointer move";
}

void ExplorerFeatureWindow::press(char key, const std::string& line) {
  ASSERT_TRUE(x->typeCharacter(key)) << key;
  ASSERT_TRUE(explorer->waitForLineContaining(line, kWait)) << "no '" << line << "' after " << key;
  nextFrame();
}

// The key is pressed at least once, even if the wanted state is already set.
void ExplorerFeatureWindow::pressUntil(char key, const std::string& line, int tries) {
  for (int i = 0; i < tries; i++) {
    ASSERT_TRUE(x->typeCharacter(key)) << key;
    // every key of the cycle prints a line: wait for it, then see which
    ASSERT_TRUE(explorer->waitForLineContaining(" ", kWait)) << "no line after " << key;
    if (explorer->lines().back().find(line) != std::string::npos) {
      nextFrame();
      return;
    }
  }
  FAIL() << "'" << line << "' not reached by " << key;
}

PANE_PLACE ExplorerFeatureWindow::pane(int index) {
  int left = 0, top = 0, width = 0, height = 0;
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
  EXPECT_TRUE(x->geometry(window, left, top, width, height));
  const int panel = panelWidth;
  PANE_PLACE place;
  // An odd pixel is left over on the right: a window 1001 wide with a panel of 300 gives two panes
  // of 350, at 300 and 650.
  place.width = std::max(1, (width - panel) / 2);
  place.height = height;
  place.x = panel + index * place.width;
  place.y = 0;
  place.xRes = xRes;
  place.yRes = yRes;
  place.cell =
      std::min(static_cast<double>(place.width) / xRes, static_cast<double>(place.height) / yRes);
  return place;
}

bool ExplorerFeatureWindow::waitForGrab(const std::function<bool(const harness::Image&)>& done,
                                        harness::Image& image, harness::Milliseconds timeout) {
  return harness::waitUntil(
      [&] {
        // Stored on every try, so the caller has the last grab after a timeout too; an empty grab
        // never reaches `done`.
        image = grab();
        return image.width > 0 && done(image);
      },
      timeout, harness::Milliseconds(30));
}

void ExplorerFeatureWindow::slowDrag(int x0, int y0, int x1, int y1, int steps,
                                     const std::vector<std::string>& modifiers) {
  // each action redraws the window; counted from before it, so that a frame
  // drawn before the count is read cannot be missed
  long long before = frames->swaps();
  x->movePointer(window, x0, y0);
  ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait));
  // Held before the button goes down and released after it comes up, so the whole stroke carries
  // them.
  for (const std::string& name : modifiers) x->keyDown(name);
  before = frames->swaps();
  x->buttonDown(1);
  ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait));
  for (int step = 1; step <= steps; step++) {
    before = frames->swaps();
    // Multiplying before dividing makes the last step land exactly on the end point: 100 to 160 in
    // 6 steps visits 110, 120 and so on to 160.
    x->movePointer(window, x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps);
    ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait));
  }
  before = frames->swaps();
  x->buttonUp(1);
  ASSERT_TRUE(frames->waitForSwaps(before, 1, kWait));
  for (const std::string& name : modifiers) x->keyUp(name);
  nextFrame();
}

void ExplorerFeatureWindow::saveFailure(const harness::Image& image, const std::string& what) {
  // Null outside a running test, so call this only from within one.
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->name()) + "-" + what + ".png";
  std::replace(name.begin(), name.end(), ' ', '_');
  if (image.width > 0)
    harness::writeImagePng(image, std::string(FAILURE_DIR) + "/" + name);
}

void ExplorerFeatureWindow::quit() {
  ASSERT_TRUE(x->typeCharacter('q'));
  ASSERT_TRUE(explorer->waitForExit(kWait));
  EXPECT_TRUE(explorer->exitedNormally());
  EXPECT_EQ(explorer->exitStatus(), 0);
}

SHELL_RESULT runShell(const std::string& command, const std::string& folder) {
  SHELL_RESULT result;
  // With && a failed cd keeps the command from running in the wrong folder.
  const std::string full = "cd '" + folder + "' && " + command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr)
    return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  // -1 stands for a shell that did not exit by itself, as it does for a pipe that could not be
  // opened.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// An empty file and an unreadable one give the same result.
std::string fileContent(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
