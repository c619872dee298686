// viewer_screenshot FIELDVIEWER BUNNY OUTPUT: shows BUNNY in the viewer under
// a private Xvfb, with the value readout of the cell under the pointer on,
// and writes the window's pixels to OUTPUT as a PNG. Makes docs/viewer.md's
// picture of the window.
#include <cstdio>
#include <fstream>
#include <string>

#include "window_harness.h"

namespace {

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

int fail(const std::string& why) {
  std::printf(" viewer_screenshot: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4)
    return fail("usage: viewer_screenshot FIELDVIEWER BUNNY OUTPUT");
  using harness::Milliseconds;
  harness::XvfbServer server;
  if (!server.ok())
    return fail(server.error());
  harness::TempDir folder;
  if (!copyFile(argv[2], folder.file("bunny.png")))
    return fail(std::string("cannot copy ") + argv[2]);
  harness::XDriver x(server.display());
  if (!x.ok())
    return fail("no XTest connection");
  harness::ChildProcess viewer(argv[1], {}, folder.path(), {{"DISPLAY", server.display()}});
  const unsigned long window = x.waitForWindow("Field Viewer", Milliseconds(20000));
  if (window == 0)
    return fail("no viewer window");
  x.focus(window);
  x.movePointer(window, 425, 330);
  x.typeCharacter('v');
  // the readout is red: once it is there, the frame is complete
  harness::Image image;
  const bool ready = harness::waitUntil(
      [&] {
        image = x.grab(window);
        for (int y = 780; y < 832 && image.width > 0; y++)
          for (int px = 15; px < 400; px++) {
            const uint8_t* p = image.pixel(px, y);
            if (p[0] > 150 && p[1] < 60 && p[2] < 60)
              return true;
          }
        return false;
      },
      Milliseconds(10000), Milliseconds(30));
  if (!ready)
    return fail("the readout did not appear");
  if (!harness::writeImagePng(image, argv[3]))
    return fail(std::string("cannot write ") + argv[3]);
  x.typeCharacter('q');
  viewer.waitForExit(Milliseconds(5000));
  std::printf(" Wrote %s\n", argv[3]);
  return 0;
}
