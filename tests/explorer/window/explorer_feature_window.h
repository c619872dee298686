// The fixture of the explorer's window tests of the mask, the filters, the
// analysis and the recordings: grey test pictures written as 8-bit PNGs,
// the real fieldexplorer started on one in the test's folder, keys pressed
// and waited for by their console lines and the frames drawn after them,
// and the window's panes read back cell by cell from a grab, with the pane
// layout worked out here from the window's size (a panel strip on the left,
// as wide as its title bar, the rest split into two panes, the field fitted
// with square cells and centred).
#ifndef EXPLORER_FEATURE_WINDOW_H
#define EXPLORER_FEATURE_WINDOW_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window_harness.h"
#include "window_suite.h"

// A grey picture, values in [0, 1], rows from the top.
struct GREY_PICTURE {
  int width = 0;
  int height = 0;
  std::vector<double> values;
  double& at(int x, int row) { return values[static_cast<size_t>(x + row * width)]; }
  double at(int x, int row) const { return values[static_cast<size_t>(x + row * width)]; }
};

// Writes an 8-bit grey PNG (value * 255 rounded); false on failure.
bool writeGreyPng(const GREY_PICTURE& picture, const std::string& fileName);

// Where a pane lies in the window and where the field's cells lie in it.
struct PANE_PLACE {
  int x = 0, y = 0, width = 0, height = 0;
  double cell = 1;  // pixels per cell
  int xRes = 1, yRes = 1;
  // window pixel at the centre of cell column `i` and of the row `rowFromTop`
  // counted from the top of the field as shown
  int pixelX(double i) const;
  int pixelY(double rowFromTop) const;
};

// Grey level (mean of the channels) of a pixel.
double greyOf(const harness::Image& image, int x, int y);

// The greys at the centres of every cell of a pane, rows from the top.
GREY_PICTURE paneCells(const harness::Image& image, const PANE_PLACE& pane);

// Sum of the squared differences of horizontal and vertical neighbours.
double neighbourEnergy(const GREY_PICTURE& cells);

// Amplitude of the component of period `period` cells along x, averaged
// over the rows: |sum of value * e^(-2 pi i x / period)| * 2 / width.
double amplitudeAlongX(const GREY_PICTURE& cells, int period);

class ExplorerFeatureWindow : public harness::WindowSuite {
 protected:
  static const harness::Milliseconds kStart;
  static const harness::Milliseconds kWait;

  // Writes `picture` into the test's folder as `name`.
  void writePicture(const GREY_PICTURE& picture, const std::string& name);
  // Starts the explorer on `arguments` in the test's folder and waits for its
  // window and its first frames; the field is xRes x yRes.
  void launch(const std::vector<std::string>& arguments, int xRes, int yRes);
  // Types `key` and waits for a console line holding `line`, then for two
  // frames drawn after it.
  void press(char key, const std::string& line);
  // Types `key` until a console line holds `line` (at most `tries` times).
  void pressUntil(char key, const std::string& line, int tries = 8);
  // Moves the pointer a pixel in a corner of the panel and waits for the
  // frame that redraws: it shows everything handled before the move.
  void nextFrame();
  // Pane 0 (space) or 1 (spectrum) of the window as it is now.
  PANE_PLACE pane(int index);
  harness::Image grab() { return x->grab(window); }
  // Grabs until `done` holds of the grab or the deadline passes; returns
  // whether it held and leaves the last grab in `image`.
  bool waitForGrab(const std::function<bool(const harness::Image&)>& done, harness::Image& image,
                   harness::Milliseconds timeout = kWait);
  // A shift (+ ctrl) left drag made of separate moves, each waited for by a
  // frame drawn, so that every point of the stroke reaches the program.
  void slowDrag(int x0, int y0, int x1, int y1, int steps,
                const std::vector<std::string>& modifiers);
  // Saves a grab beside the test binary for a failed test to show.
  void saveFailure(const harness::Image& image, const std::string& what);
  // Ends the explorer with q and checks its status.
  void quit();

  std::unique_ptr<harness::ChildProcess> explorer;
  unsigned long window = 0;
  int xRes = 0;
  int yRes = 0;
  bool parked = false;
  int panelWidth = 0;  // found in the first frame
};

// Runs a command through the shell in `folder`; its output (standard output
// and error together) and its exit status.
struct SHELL_RESULT {
  int status = -1;
  std::string output;
};
SHELL_RESULT runShell(const std::string& command, const std::string& folder);

// The whole content of a file, empty when it cannot be read.
std::string fileContent(const std::string& fileName);

#endif
