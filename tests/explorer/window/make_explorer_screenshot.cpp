// explorer_screenshot FIELDEXPLORER OUTPUT [ARGUMENT...]: starts the explorer
// with the arguments under a private Xvfb, waits until its window has drawn
// the panel and both panes and stays the same, and writes the window's
// pixels to OUTPUT as a PNG. Makes the pictures of docs/.
// Arguments that name files are copied into the explorer's own empty folder
// and given by their bare names, so the pictures show no path of the machine
// that made them.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PANE_LAYOUT.h"
#include "window_harness.h"

namespace {

int fail(const std::string& why) {
  std::printf(" explorer_screenshot: %s\n", why.c_str());
  return 1;
}

bool samePixels(const harness::Image& a, const harness::Image& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// The panes' centres are drawn (not the window's dark background) and the
// panel's title bar is there.
bool drawn(const harness::Image& image) {
  if (image.width < 400) {
    return false;
  }
  for (int pane = 0; pane < 2; pane++) {
    const PANE_RECT rect = paneRect(image.width, image.height, true, pane);
    const uint8_t* p = image.pixel(rect.x + rect.width / 2, rect.y + rect.height / 2);
    if (p[0] == 31 && p[1] == 31 && p[2] == 31) {
      return false;
    }
  }
  const uint8_t* title = image.pixel(150, 6);
  return title[0] != 31 || title[1] != 31 || title[2] != 31;
}

// `argument` itself, or the bare name of its copy in `folder` when it names a file.
std::string neutralArgument(const std::string& argument, const std::string& folder) {
  struct stat status;
  if (::stat(argument.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return argument;
  }
  const std::string name = argument.substr(argument.rfind('/') + 1);
  std::ifstream in(argument, std::ios::binary);
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out << in.rdbuf();
  return out ? name : argument;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return fail("usage: explorer_screenshot FIELDEXPLORER OUTPUT [ARGUMENT...]");
  }
  using harness::Milliseconds;
  harness::XvfbServer server;
  if (!server.ok()) {
    return fail(server.error());
  }
  harness::TempDir folder;
  harness::XDriver x(server.display());
  if (!x.ok()) {
    return fail("no XTest connection");
  }
  std::vector<std::string> arguments;
  for (int i = 3; i < argc; i++) {
    arguments.push_back(neutralArgument(argv[i], folder.path()));
  }
  harness::ChildProcess explorer(argv[1], arguments, folder.path(),
                                 {{"DISPLAY", server.display()}});
  const unsigned long window = x.waitForWindow("Field Explorer", Milliseconds(20000));
  if (window == 0) {
    for (const std::string& line : explorer.lines()) {
      std::printf("%s\n", line.c_str());
    }
    return fail("no explorer window");
  }
  // the pointer off the window, so that no readout or hover shows
  x.movePointer(window, 2000, 2000);
  harness::Image last, image;
  const bool ready = harness::waitUntil(
      [&] {
        image = x.grab(window);
        const bool settled = drawn(image) && samePixels(image, last);
        last = image;
        return settled;
      },
      Milliseconds(20000), Milliseconds(300));
  if (!ready) {
    harness::writeImagePng(image, argv[2]);
    return fail("the window did not settle (" + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels last seen, written to " + argv[2] + ")");
  }
  if (!harness::writeImagePng(image, argv[2])) {
    return fail(std::string("cannot write ") + argv[2]);
  }
  x.typeCharacter('q');
  explorer.waitForExit(Milliseconds(5000));
  std::printf(" Wrote %s\n", argv[2]);
  return 0;
}
