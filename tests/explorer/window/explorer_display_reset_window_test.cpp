// The explorer on an X server that resets when its last client leaves (a
// bare Xvfb, xvfb-run): the explorer looks for the display before GLUT
// connects, and if it let go of its first connection before GLUT's was made,
// the server reset in between and GLUT failed to open the display. Run on a
// picture big enough to take a while to read, several times in a row, each
// window must be drawn and mapped.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "npy_bytes.h"
#include "temp_dir.h"
#include "window_harness.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(60000);
const std::string kProgram = FIELDEXPLORER_PATH;

// A 1500 x 1100 float32 .npy: a few megabytes, read while the window opens.
std::string bigishNpy() {
  const int w = 1500, h = 1100;
  std::string bytes = npyPreamble("{'descr': '<f4', 'fortran_order': False, 'shape': (" +
                                  std::to_string(h) + ", " + std::to_string(w) + "), }");
  std::vector<float> cells(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      cells[static_cast<size_t>(y) * w + x] = static_cast<float>(std::sin(0.01 * x * (y + 1)));
  const size_t start = bytes.size();
  bytes.resize(start + cells.size() * sizeof(float));
  std::memcpy(&bytes[start], cells.data(), cells.size() * sizeof(float));
  return bytes;
}

TEST(ExplorerOnResettingDisplay, EveryWindowOfSeveralRunsOpens) {
  harness::XvfbServer server(/*resetWhenIdle=*/true);
  ASSERT_TRUE(server.ok()) << server.error();
  TempDir folder;
  const std::string picture = folder.file("big.npy");
  const std::string bytes = bigishNpy();
  writeBytes(picture, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  for (int run = 0; run < 4; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    // no client of ours is connected while the explorer starts
    harness::ChildProcess explorer(kProgram, {picture}, folder.path(),
                                   {{"DISPLAY", server.display()}});
    ASSERT_TRUE(explorer.started());
    // the ready line follows the first frame drawn in the window
    const bool ready = explorer.waitForLineContaining("Field Explorer:", kStart);
    if (!ready) {
      explorer.waitForExit(Milliseconds(5000));
    }
    ASSERT_TRUE(ready) << "no window; it "
                       << (explorer.exited()
                               ? "exited with " + std::to_string(explorer.exitStatus())
                               : std::string("still runs"));
    {
      harness::XDriver x(server.display());
      ASSERT_TRUE(x.ok());
      EXPECT_NE(x.waitForWindow("Field Explorer", Milliseconds(20000)), 0UL);
    }
    // the explorer ends; the server, without a client, resets before the next run
    kill(explorer.pid(), SIGTERM);
    ASSERT_TRUE(explorer.waitForExit(Milliseconds(20000)));
  }
}

}  // namespace
