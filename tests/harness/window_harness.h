// A small driver for testing GLUT programs in a real X window: a private
// Xvfb server, a child process with its standard output captured, and an
// Xlib/XTest connection that finds windows, sends key presses, pointer moves
// and button drags, and reads the window's pixels. Every wait takes a
// deadline and polls; nothing sleeps blindly.
#ifndef WINDOW_HARNESS_H
#define WINDOW_HARNESS_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace harness {

using Milliseconds = std::chrono::milliseconds;

// Polls `condition` every `interval` until it holds or `timeout` has passed;
// returns whether it held.
bool waitUntil(const std::function<bool()>& condition, Milliseconds timeout,
               Milliseconds interval = Milliseconds(10));

// The shared temporary folder, under the name the window tests know it by.
using TempDir = ::TempDir;

// An Xvfb server on a display number it picks itself, 1600x1200x24 (room for
// the explorer's window), no TCP. It keeps its state when its last client
// leaves, unless `resetWhenIdle`: then it resets, as a bare Xvfb or
// xvfb-run does, which a program that connects twice must survive.
class XvfbServer {
 public:
  explicit XvfbServer(bool resetWhenIdle = false);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // false when the server could not be started; error() says why
  bool ok() const { return !_display.empty(); }
  const std::string& error() const { return _error; }
  // ":N"
  const std::string& display() const { return _display; }

 private:
  pid_t _pid = -1;
  std::string _display;
  std::string _error;
};

// A program run in a given working directory with extra environment, its
// standard output read through a pipe (standard error is inherited). Killed
// on destruction if it still runs. An environment entry with an empty value
// removes that variable.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingDirectory,
               const std::vector<std::pair<std::string, std::string>>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return _pid > 0; }
  pid_t pid() const { return _pid; }

  // Waits for a line equal to `line` after the last line matched by an
  // earlier call; on success later calls search after it.
  bool waitForLine(const std::string& line, Milliseconds timeout);
  // Waits for any line after the last matched one that contains `part`.
  bool waitForLineContaining(const std::string& part, Milliseconds timeout);
  // Every complete line read so far.
  const std::vector<std::string>& lines();

  // Waits for the process to end; true once it has.
  bool waitForExit(Milliseconds timeout);
  bool exited();
  // Valid after the process ended: normal exit and its status, or the signal.
  bool exitedNormally() const { return _exitedNormally; }
  int exitStatus() const { return _exitStatus; }
  int termSignal() const { return _termSignal; }

 private:
  // reads what is available, waiting at most `timeout`; false on end of file
  bool pump(Milliseconds timeout);
  bool findLine(const std::function<bool(const std::string&)>& match, Milliseconds timeout);
  void reap(bool block);

  pid_t _pid = -1;
  int _out = -1;
  bool _eof = false;
  std::string _partial;
  std::vector<std::string> _lines;
  size_t _searchFrom = 0;
  bool _reaped = false;
  bool _exitedNormally = false;
  int _exitStatus = -1;
  int _termSignal = 0;
};

// The number of frames a GLUT program has shown, counted by the benchmarks'
// swap counter preloaded into it: a test waits for frames drawn after a
// sign (a line printed) that a key took effect, instead of for a time.
class SwapCount {
 public:
  // Makes the count file `fileName`, which the program's counter then keeps.
  explicit SwapCount(const std::string& fileName);
  ~SwapCount();
  SwapCount(const SwapCount&) = delete;
  SwapCount& operator=(const SwapCount&) = delete;
  bool ok() const { return _count != nullptr; }

  // LD_PRELOAD and FV_SWAP_COUNT_FILE, for the program's environment.
  std::vector<std::pair<std::string, std::string>> environment() const;
  // Swaps so far.
  long long swaps() const;
  // Waits until `more` swaps beyond `since` have been counted.
  bool waitForSwaps(long long since, long long more, Milliseconds timeout) const;
  // Waits for `frames` frames shown from now on. The display passes are
  // serial with the event callbacks, so each of them began after every event
  // the program had handled before the call; and each is in the window,
  // since Mesa's software GLX syncs with the server in glXSwapBuffers.
  bool waitForFrames(long long frames, Milliseconds timeout) const {
    return waitForSwaps(swaps(), frames, timeout);
  }

 private:
  std::string _fileName;
  long long* _count = nullptr;
};

// An RGB picture, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* pixel(int x, int y) const { return &rgb[3 * (x + y * width)]; }
  uint8_t* pixel(int x, int y) { return &rgb[3 * (x + y * width)]; }
};

// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool writeImagePng(const Image& image, const std::string& fileName);
// Reads any PNG as 8-bit RGB with libpng's own decoder, rows from the top;
// an empty image when it cannot be read.
Image readImagePng(const std::string& fileName);

// One connection to an X display, with the XTest extension.
class XDriver {
 public:
  explicit XDriver(const std::string& display);
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;
  bool ok() const { return _display != nullptr && _xtest; }

  // The first mapped top-level window with this title, or 0.
  unsigned long findWindow(const std::string& title);
  unsigned long waitForWindow(const std::string& title, Milliseconds timeout);
  // Size of a window, and where its top-left corner lies on the screen.
  bool geometry(unsigned long window, int& x, int& y, int& width, int& height);
  void focus(unsigned long window);

  // Presses and releases the key typing this character, with shift when the
  // keyboard needs it (for '?', upper case and the like).
  bool typeCharacter(char c);
  // Presses and releases the key of an X keysym name such as "Left" or "F1".
  bool typeKey(const std::string& keysymName);
  // Holds or lets go of a key by keysym name ("Shift_L", "Control_L").
  bool keyDown(const std::string& keysymName);
  bool keyUp(const std::string& keysymName);

  // Moves the pointer to (x, y) of the window.
  void movePointer(unsigned long window, int x, int y);
  // Button 1 left, 2 middle, 3 right.
  void buttonDown(int button);
  void buttonUp(int button);
  // Press at (x0, y0), move to (x1, y1) in `steps` moves, release; with the
  // named modifier keys held throughout.
  void drag(unsigned long window, int button, int x0, int y0, int x1, int y1, int steps = 4,
            const std::vector<std::string>& modifiers = {});
  // A click at (x, y) with the named modifier keys held.
  void click(unsigned long window, int button, int x, int y,
             const std::vector<std::string>& modifiers = {});

  // The window's current pixels; an empty image when it cannot be read.
  Image grab(unsigned long window);

  // Pushes queued requests to the server and waits for it to handle them.
  void sync();

 private:
  bool sendKey(unsigned long keysym, bool press);
  void* _display = nullptr;
  bool _xtest = false;
};

}  // namespace harness

#endif
