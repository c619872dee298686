// Implementation of the window test driver: process plumbing with fork/exec
// and pipes, Xlib and XTest for the display side, libpng for saving pictures.
#include "window_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// Starts an X server and a program under test as child processes, then works on the program's
// window from outside through an Xlib connection. The server's constructor blocks until a display
// number arrives on a pipe; that display name goes into an X driver and, through an environment
// entry, can go to the program. Waiting is built on steady-clock deadlines, either by polling a
// condition or by polling a pipe. Both kinds of child lead their own process group, so ending one
// signals the whole group. Constructors don't throw on a failed system call but leave a state that
// the accessors report.
extern char** environ;

namespace harness {

namespace {

// In a child just forked: ends it when the test process ends, even by a
// crash that skips every destructor, so no server or program is left behind.
void endWithParent(pid_t parent) {
  // The order matters: a parent that died between the fork and this call would never trigger the
  // signal, so the parent is compared afterwards. The setting survives the exec that follows.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent)
    _exit(1);
}

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as "wait forever"; a deadline 5 ms in the
// past gives 0, which polls once and returns.
Milliseconds remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : Milliseconds(0);
}

// Ends a process group we started: politely first, then for sure.
void endProcessGroup(pid_t pid) {
  // The negative pid addresses the group, which exists because the child called setpgid(0, 0)
  // before its exec.
  kill(-pid, SIGTERM);
  const auto deadline = Clock::now() + Milliseconds(3000);
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Reaping the leader ends the wait, and ECHILD means there is nothing left to reap. SIGKILL is
    // reached only when the leader outlasts the three seconds.
    if (done == pid || (done < 0 && errno == ECHILD))
      return;
    std::this_thread::sleep_for(Milliseconds(10));
  }
  kill(-pid, SIGKILL);
  // Blocks until the killed leader is collected, so no zombie stays behind.
  waitpid(pid, &status, 0);
}

// Xlib's default handler ends the process on any protocol error (a window
// that went away, say); a test wants to see a failed call instead.
int lastXError = 0;
// Returning lets the process go on; the Xlib call that failed then reports it through its own
// return value.
int recordXError(Display*, XErrorEvent* event) {
  lastXError = event->error_code;
  return 0;
}

Display* asDisplay(void* display) {
  return static_cast<Display*>(display);
}

// Number of zero bits below the mask's lowest set bit: 0xff0000 gives 16, 0x00ff00 gives 8,
// 0x0000ff gives 0. The test for zero keeps an empty mask from looping forever.
int maskShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    shift++;
  }
  return shift;
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, Milliseconds timeout,
               Milliseconds interval) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Tested before the clock, so the condition runs at least once even with a zero timeout, and
    // once more after the last sleep.
    if (condition())
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(interval);
  }
}

// ------------------------------------------------------------- XvfbServer

XvfbServer::XvfbServer(bool resetWhenIdle) {
  int ready[2];
  if (pipe(ready) != 0) {
    _error = "pipe failed";
    return;
  }
  // Only the read end is closed on exec; the write end has to stay open across it, since the
  // server writes to it by number.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const std::string fd = std::to_string(ready[1]);
  const pid_t parent = getpid();
  _pid = fork();
  if (_pid == 0) {
    endWithParent(parent);
    // A group of its own lets endProcessGroup signal the server and its descendants without
    // hitting the test process.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // A null in the "-noreset" place ends the argument list there, so the option is left out and
    // the last null is not read.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten",
           "tcp", resetWhenIdle ? static_cast<char*>(nullptr) : "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's copy of the write end has to go, or a server that dies early would never show as
  // end of file on the read end.
  close(ready[1]);
  if (_pid < 0) {
    close(ready[0]);
    _error = "fork failed";
    return;
  }
  // the server writes its display number once it accepts connections
  std::string number;
  const auto deadline = Clock::now() + Milliseconds(20000);
  // The number may arrive in pieces, so chunks are joined until a newline comes. Timeout, end of
  // file or an error leaves the loop without one, which is handled below as a failed start.
  while (number.find('\n') == std::string::npos) {
    pollfd wait = {ready[0], POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(remaining(deadline).count())) <= 0)
      break;
    char chunk[32];
    const ssize_t got = read(ready[0], chunk, sizeof(chunk));
    if (got <= 0)
      break;
    number.append(chunk, static_cast<size_t>(got));
  }
  close(ready[0]);
  const size_t end = number.find('\n');
  if (end == std::string::npos || end == 0) {
    _error = "Xvfb did not report a display (is it installed?)";
    endProcessGroup(_pid);
    // The process has been ended and reaped, so the destructor must not signal that pid again.
    _pid = -1;
    return;
  }
  // The text "99\n" becomes ":99". A non-empty display name is also what makes ok() true.
  _display = ":" + number.substr(0, end);
}

XvfbServer::~XvfbServer() {
  if (_pid > 0)
    endProcessGroup(_pid);
}

// ----------------------------------------------------------- ChildProcess

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
  int out[2];
  // Both ends close on exec, so programs started later don't inherit them and hold the pipe open.
  // The dup2 onto descriptor 1 makes a copy without that flag, which the program keeps.
  if (pipe2(out, O_CLOEXEC) != 0)
    return;

  // everything the child needs is built before the fork
  std::vector<std::string> argumentText = {program};
  argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of argumentText, which must not change or go away before
  // the exec; the same holds for envp and environmentText.
  for (std::string& text : argumentText) argv.push_back(&text[0]);
  argv.push_back(nullptr);

  std::vector<std::string> environmentText;
  for (char** entry = environ; *entry != nullptr; entry++) {
    const std::string text = *entry;
    bool replaced = false;
    // The comparison includes the "=", so a setting for DISPLAY replaces "DISPLAY=:0" but leaves
    // "DISPLAY_MODE=x" alone.
    for (const auto& setting : environment)
      replaced = replaced || text.compare(0, setting.first.size() + 1, setting.first + "=") == 0;
    if (!replaced)
      environmentText.push_back(text);
  }
  // The loop above dropped the inherited value of each name set here, so skipping an empty one
  // removes the variable altogether.
  for (const auto& setting : environment)
    if (!setting.second.empty())
      environmentText.push_back(setting.first + "=" + setting.second);
  std::vector<char*> envp;
  for (std::string& text : environmentText) envp.push_back(&text[0]);
  envp.push_back(nullptr);

  const pid_t parent = getpid();
  _pid = fork();
  if (_pid == 0) {
    endWithParent(parent);
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    // Comes before the exec, so a relative program path containing a slash is resolved from the
    // working directory. A failure here shows up as exit status 126, a failed exec as 127.
    if (chdir(workingDirectory.c_str()) != 0)
      _exit(126);
    // execvp has no environment parameter: it searches PATH in, and passes on, whatever environ
    // points to.
    environ = envp.data();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's write end closed, end of file arrives once the child and whatever inherited
  // its output have closed theirs.
  close(out[1]);
  if (_pid < 0) {
    close(out[0]);
    return;
  }
  _out = out[0];
}

ChildProcess::~ChildProcess() {
  // A reaped pid may already belong to another process, so only an unreaped child is signalled.
  if (_pid > 0 && !_reaped)
    endProcessGroup(_pid);
  if (_out >= 0)
    close(_out);
}

// Does at most one read of up to 4096 bytes. True means the stream may still bring more, including
// when the timeout passed with no data; false means it has ended or was never opened.
bool ChildProcess::pump(Milliseconds timeout) {
  if (_out < 0 || _eof)
    return false;
  pollfd wait = {_out, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0)
    return true;
  char chunk[4096];
  const ssize_t got = read(_out, chunk, sizeof(chunk));
  if (got <= 0) {
    _eof = true;
    // Output that ends without a newline still counts as a last line.
    if (!_partial.empty()) {
      _lines.push_back(_partial);
      _partial.clear();
    }
    return false;
  }
  _partial.append(chunk, static_cast<size_t>(got));
  size_t end;
  // Only complete lines move on: after chunks "ab" and "c\nde", _lines gains "abc" and _partial
  // keeps "de".
  while ((end = _partial.find('\n')) != std::string::npos) {
    _lines.push_back(_partial.substr(0, end));
    _partial.erase(0, end + 1);
  }
  return true;
}

bool ChildProcess::findLine(const std::function<bool(const std::string&)>& match,
                            Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Lines already read are searched before waiting for more. A match moves _searchFrom past it,
    // so lines skipped on the way are not seen by later calls; a failed search leaves it
    // unchanged, and the next call looks at the same lines again.
    for (size_t i = _searchFrom; i < _lines.size(); i++) {
      if (match(_lines[i])) {
        _searchFrom = i + 1;
        return true;
      }
    }
    if (Clock::now() >= deadline || !pump(remaining(deadline)))
      break;
  }
  // the stream may have closed with lines still unsearched
  for (size_t i = _searchFrom; i < _lines.size(); i++) {
    // Needed because the pump that reports the end may itself have added the last unfinished line.
    if (match(_lines[i])) {
      _searchFrom = i + 1;
      return true;
    }
  }
  return false;
}

bool ChildProcess::waitForLine(const std::string& line, Milliseconds timeout) {
  return findLine([&](const std::string& text) { return text == line; }, timeout);
}

bool ChildProcess::waitForLineContaining(const std::string& part, Milliseconds timeout) {
  return findLine([&](const std::string& text) { return text.find(part) != std::string::npos; },
                  timeout);
}

const std::vector<std::string>& ChildProcess::lines() {
  while (pump(Milliseconds(0)) && _out >= 0) {
    pollfd wait = {_out, POLLIN, 0};
    // pump also returns true when nothing was there, so this check ends the loop once the pipe is
    // empty instead of spinning on a quiet child. The search position of findLine is not touched.
    if (poll(&wait, 1, 0) <= 0)
      break;
  }
  return _lines;
}

void ChildProcess::reap(bool block) {
  // A child can be waited for only once; the flag keeps the recorded status and stops a second
  // waitpid.
  if (_reaped || _pid <= 0)
    return;
  int status = 0;
  const pid_t done = waitpid(_pid, &status, block ? 0 : WNOHANG);
  if (done != _pid)
    return;
  _reaped = true;
  _exitedNormally = WIFEXITED(status);
  // A child ended by a signal has no exit status, so -1 is stored and the signal number goes into
  // _termSignal.
  _exitStatus = _exitedNormally ? WEXITSTATUS(status) : -1;
  _termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // whatever it started in its group goes with it
  kill(-_pid, SIGKILL);
}

bool ChildProcess::exited() {
  reap(false);
  return _reaped;
}

bool ChildProcess::waitForExit(Milliseconds timeout) {
  // keep draining the pipe so a chatty child never blocks on a full pipe
  return waitUntil(
      [&] {
        // One read per round is enough to keep the child moving. Output still in the pipe when it
        // exits stays there for a later lines() or line search.
        pump(Milliseconds(0));
        return exited();
      },
      timeout);
}

// -------------------------------------------------------------- SwapCount

SwapCount::SwapCount(const std::string& fileName) : _fileName(fileName) {
  // Truncating drops the count of an earlier run, and the ftruncate below then extends the file
  // with zeros, so counting starts at 0.
  const int fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  // The file needs its full size before it is mapped, since touching a mapped page beyond the end
  // of a file raises SIGBUS.
  if (ftruncate(fd, sizeof(long long)) == 0) {
    void* map = mmap(nullptr, sizeof(long long), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED)
      _count = static_cast<long long*>(map);
  }
  // The mapping stays valid without the descriptor.
  close(fd);
}

SwapCount::~SwapCount() {
  if (_count != nullptr)
    munmap(_count, sizeof(long long));
}

std::vector<std::pair<std::string, std::string>> SwapCount::environment() const {
  return {{"LD_PRELOAD", SWAP_COUNTER_PATH}, {"FV_SWAP_COUNT_FILE", _fileName}};
}

long long SwapCount::swaps() const {
  // The counter changes in another process, so it is loaded atomically on each call; -1 tells "no
  // mapping" from "no swaps yet".
  return _count == nullptr ? -1 : __atomic_load_n(_count, __ATOMIC_ACQUIRE);
}

bool SwapCount::waitForSwaps(long long since, long long more, Milliseconds timeout) const {
  // With since 100 and more 3 it holds once the count reaches 103. Without a mapping it fails at
  // once instead of waiting out the timeout.
  return _count != nullptr &&
         waitUntil([&] { return swaps() >= since + more; }, timeout, Milliseconds(5));
}

// -------------------------------------------------------------- pictures

bool writeImagePng(const Image& image, const std::string& fileName) {
  png_image info;
  memset(&info, 0, sizeof(info));
  info.version = PNG_IMAGE_VERSION;
  info.width = static_cast<png_uint_32>(image.width);
  info.height = static_cast<png_uint_32>(image.height);
  info.format = PNG_FORMAT_RGB;
  // The stride of 3 * width says the rows are packed without padding, as Image::pixel addresses
  // them.
  const int written = png_image_write_to_file(&info, fileName.c_str(), 0, image.rgb.data(),
                                              3 * image.width, nullptr);
  png_image_free(&info);
  return written != 0;
}

Image readImagePng(const std::string& fileName) {
  Image image;
  png_image info;
  memset(&info, 0, sizeof(info));
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&info, fileName.c_str()))
    return image;
  // Has to be set between the two read calls: beginning the read fills in the file's own format,
  // and PNG_IMAGE_SIZE computes the buffer from the one chosen here. Grey or palette files thus
  // come out as three bytes per pixel too.
  info.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(info));
  if (!png_image_finish_read(&info, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&info);
    return image;
  }
  // Filled only after a complete decode, so a failed read returns width 0, height 0 and no pixels.
  image.width = static_cast<int>(info.width);
  image.height = static_cast<int>(info.height);
  image.rgb = std::move(pixels);
  return image;
}

// ---------------------------------------------------------------- XDriver

XDriver::XDriver(const std::string& display) {
  // The handler belongs to the whole process, not to this connection, and it stays in place after
  // the driver is destroyed.
  XSetErrorHandler(recordXError);
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr)
    return;
  _display = connection;
  int event, error, major, minor;
  _xtest = XTestQueryExtension(connection, &event, &error, &major, &minor);
}

XDriver::~XDriver() {
  if (_display != nullptr)
    XCloseDisplay(asDisplay(_display));
}

unsigned long XDriver::findWindow(const std::string& title) {
  Display* display = asDisplay(_display);
  Window root = DefaultRootWindow(display);
  Window rootReturn, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  // Only direct children of the root are looked at, so a window that a window manager has put
  // inside a frame would not be found.
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
    return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; i++) {
    XWindowAttributes attributes;
    // A window may vanish after the tree was read; the query then fails and the window is skipped.
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name)
        found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

unsigned long XDriver::waitForWindow(const std::string& title, Milliseconds timeout) {
  unsigned long window = 0;
  // The last result is kept in window, so a timeout returns 0.
  waitUntil([&] { return (window = findWindow(title)) != 0; }, timeout, Milliseconds(20));
  return window;
}

bool XDriver::geometry(unsigned long window, int& x, int& y, int& width, int& height) {
  Display* display = asDisplay(_display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes))
    return false;
  Window child;
  // The attributes give a position relative to the parent window, so the window's own (0, 0) is
  // translated to the root instead.
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
    return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

void XDriver::focus(unsigned long window) {
  // Fake key events go to whichever window has the focus, so this comes before typing.
  XSetInputFocus(asDisplay(_display), window, RevertToPointerRoot, CurrentTime);
  sync();
}

bool XDriver::sendKey(unsigned long keysym, bool press) {
  Display* display = asDisplay(_display);
  // XTest presses physical keys, so the keysym is mapped to a key code. Shift is not considered
  // here: "A" and "a" usually share a key, and a caller wanting the capital holds Shift itself.
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0)
    return false;
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  sync();
  return true;
}

bool XDriver::keyDown(const std::string& keysymName) {
  const KeySym keysym = XStringToKeysym(keysymName.c_str());
  return keysym != NoSymbol && sendKey(keysym, true);
}

bool XDriver::keyUp(const std::string& keysymName) {
  const KeySym keysym = XStringToKeysym(keysymName.c_str());
  return keysym != NoSymbol && sendKey(keysym, false);
}

bool XDriver::typeKey(const std::string& keysymName) {
  // If the press fails, no release is sent.
  return keyDown(keysymName) && keyUp(keysymName);
}

bool XDriver::typeCharacter(char c) {
  Display* display = asDisplay(_display);
  // Keysyms of printable Latin-1 characters equal their codes; the cast keeps a negative char from
  // turning into a huge value.
  const KeySym keysym = static_cast<unsigned char>(c);
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0)
    return false;
  // Level 0 is the key alone, level 1 the key with Shift. On a US layout '?' sits on the slash key
  // at level 1, so Shift is held; 'a' is found at level 0 and needs none.
  const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
                       XkbKeycodeToKeysym(display, code, 0, 1) == keysym;
  if (shifted)
    keyDown("Shift_L");
  sendKey(keysym, true);
  sendKey(keysym, false);
  if (shifted)
    keyUp("Shift_L");
  return true;
}

void XDriver::movePointer(unsigned long window, int x, int y) {
  int left, top, width, height;
  if (!geometry(window, left, top, width, height))
    return;
  Display* display = asDisplay(_display);
  // XTest wants screen coordinates: with the window at (100, 50), the point (10, 20) becomes (110,
  // 70). The position is read anew for each move, so a window that moved is still hit.
  XTestFakeMotionEvent(display, DefaultScreen(display), left + x, top + y, CurrentTime);
  sync();
}

void XDriver::buttonDown(int button) {
  XTestFakeButtonEvent(asDisplay(_display), static_cast<unsigned int>(button), True, CurrentTime);
  sync();
}

void XDriver::buttonUp(int button) {
  XTestFakeButtonEvent(asDisplay(_display), static_cast<unsigned int>(button), False, CurrentTime);
  sync();
}

void XDriver::drag(unsigned long window, int button, int x0, int y0, int x1, int y1, int steps,
                   const std::vector<std::string>& modifiers) {
  movePointer(window, x0, y0);
  // Modifiers go down before the button and come up after it, so the program sees them held at
  // both the press and the release.
  for (const std::string& name : modifiers) keyDown(name);
  buttonDown(button);
  for (int step = 1; step <= steps; step++)
    movePointer(window, x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps);
  buttonUp(button);
  for (const std::string& name : modifiers) keyUp(name);
}

void XDriver::click(unsigned long window, int button, int x, int y,
                    const std::vector<std::string>& modifiers) {
  movePointer(window, x, y);
  for (const std::string& name : modifiers) keyDown(name);
  buttonDown(button);
  buttonUp(button);
  for (const std::string& name : modifiers) keyUp(name);
}

Image XDriver::grab(unsigned long window) {
  Image image;
  int left, top, width, height;
  if (!geometry(window, left, top, width, height))
    return image;
  Display* display = asDisplay(_display);
  // The server refuses this for a window that is unmapped or reaches off the screen; the null
  // result then gives an empty image.
  XImage* pixels = XGetImage(display, window, 0, 0, static_cast<unsigned int>(width),
                             static_cast<unsigned int>(height), AllPlanes, ZPixmap);
  if (pixels == nullptr)
    return image;
  const int redShift = maskShift(pixels->red_mask);
  const int greenShift = maskShift(pixels->green_mask);
  const int blueShift = maskShift(pixels->blue_mask);
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(3 * width * height));
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const unsigned long value = XGetPixel(pixels, x, y);
      uint8_t* out = image.pixel(x, y);
      // With a red mask of 0xff0000 the value 0x336699 gives 0x33. Taking the shifts from the
      // image's masks avoids assuming a channel order; the cast to a byte expects channels at most
      // 8 bits wide.
      out[0] = static_cast<uint8_t>((value & pixels->red_mask) >> redShift);
      out[1] = static_cast<uint8_t>((value & pixels->green_mask) >> greenShift);
      out[2] = static_cast<uint8_t>((value & pixels->blue_mask) >> blueShift);
    }
  }
  // Frees the pixel data along with the structure, so the masks and pixels can't be used after
  // this.
  XDestroyImage(pixels);
  return image;
}

void XDriver::sync() {
  // False keeps events already queued on this connection instead of discarding them.
  XSync(asDisplay(_display), False);
}

}  // namespace harness
