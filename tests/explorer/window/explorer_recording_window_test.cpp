// The explorer's recording in a real window: m starts and stops it; the
// movie lasts as long as the time between the two presses, decodes cleanly
// in ffmpeg and GStreamer, and its first frame is the window as it was when
// the recording began; a second recording gets a new file and leaves the
// first as it was; quitting while recording writes the recording first.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "explorer_feature_window.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kW = 120;
const int kH = 90;

// A picture no flip or transpose maps onto itself, so a frame stored upside
// down or mirrored differs from the window.
GREY_PICTURE lopsided() {
  GREY_PICTURE picture{kW, kH, std::vector<double>(kW * kH)};
  for (int row = 0; row < kH; row++)
    for (int x = 0; x < kW; x++)
      picture.at(x, row) =
          0.1 + 0.6 * x / kW + 0.25 * (row < kH / 3) + 0.05 * ((x / 10 + row / 15) % 2);
  return picture;
}

class ExplorerRecordingWindow : public ExplorerFeatureWindow {
 protected:
  // One recording: m, the window drawn for `seconds` by the monotonic clock,
  // m again; the file's name and the time between the presses.
  void record(double seconds, std::string& name, double& elapsed) {
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(x->typeCharacter('m'));
    ASSERT_TRUE(explorer->waitForLineContaining(" Recording the window", kWait));
    // the window redraws on its own while it records: its frames and the
    // clock are what this waits for
    const long long drawn = frames->swaps();
    const bool waited = harness::waitUntil(
        [&] { return std::chrono::duration<double>(Clock::now() - start).count() >= seconds; },
        std::chrono::duration_cast<harness::Milliseconds>(std::chrono::duration<double>(seconds)) +
            kWait);
    ASSERT_TRUE(waited);
    EXPECT_GT(frames->swaps(), drawn + 10) << "the window did not keep drawing";
    const Clock::time_point stop = Clock::now();
    ASSERT_TRUE(x->typeCharacter('m'));
    elapsed = std::chrono::duration<double>(stop - start).count();
    ASSERT_TRUE(explorer->waitForLineContaining(" Recording written to ./recording_", kWait));
    const std::string line = explorer->lines().back();
    const size_t at = line.find("./");
    const size_t end = line.find(".mov", at);
    ASSERT_NE(end, std::string::npos) << line;
    name = line.substr(at + 2, end + 4 - at - 2);
  }

  double probeDuration(const std::string& name) {
    const SHELL_RESULT probe = runShell(
        "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + name + "'",
        folder.path());
    EXPECT_EQ(probe.status, 0) << probe.output;
    return std::atof(probe.output.c_str());
  }
};

// Mean and largest difference of the grey levels of two pictures over a
// rectangle, for JPEG's error.
struct DIFFERENCE {
  double mean = 0;
  int share = 0;  // pixels per thousand off by more than 24 levels
};

DIFFERENCE compare(const harness::Image& a, const harness::Image& b, const PANE_PLACE& area) {
  DIFFERENCE d;
  long long sum = 0, count = 0, large = 0;
  for (int y = area.y; y < area.y + area.height; y++)
    for (int x = area.x; x < area.x + area.width; x++) {
      const int diff = static_cast<int>(std::fabs(greyOf(a, x, y) - greyOf(b, x, y)));
      sum += diff;
      large += diff > 24;
      count++;
    }
  d.mean = static_cast<double>(sum) / count;
  d.share = static_cast<int>(1000 * large / count);
  return d;
}

TEST_F(ExplorerRecordingWindow, FiveSecondsPlayForFiveSecondsFromTheWindowAsItWasAndASecondIsNew) {
  writePicture(lopsided(), "lopsided.png");
  launch({"lopsided.png"}, kW, kH);
  const harness::Image window = grab();
  std::string first;
  double elapsed = 0;
  record(5.0, first, elapsed);
  ASSERT_FALSE(first.empty());
  const std::string bytes = fileContent(folder.file(first));
  ASSERT_GT(bytes.size(), 1000u);

  EXPECT_NEAR(probeDuration(first), elapsed, 0.5) << first;
  const SHELL_RESULT ffmpeg =
      runShell("ffmpeg -v error -i '" + first + "' -f null -", folder.path());
  EXPECT_EQ(ffmpeg.status, 0);
  EXPECT_EQ(ffmpeg.output, "") << "ffmpeg's complaints";
  const SHELL_RESULT gst =
      runShell("gst-launch-1.0 -q filesrc location='" + first + "' ! qtdemux ! jpegdec ! fakesink",
               folder.path());
  EXPECT_EQ(gst.status, 0) << gst.output;

  // the first frame is the window as grabbed before m, apart from the
  // panel, whose recording indicator appears with the recording
  const SHELL_RESULT decode =
      runShell("ffmpeg -v error -i '" + first + "' -frames:v 1 -y first_frame.png", folder.path());
  ASSERT_EQ(decode.status, 0) << decode.output;
  const harness::Image frame = harness::readImagePng(folder.file("first_frame.png"));
  ASSERT_EQ(frame.width, window.width);
  ASSERT_EQ(frame.height, window.height);
  PANE_PLACE panes = pane(0);
  panes.width *= 2;
  const DIFFERENCE d = compare(window, frame, panes);
  if (d.mean > 2 || d.share > 5) {
    saveFailure(window, "window");
    saveFailure(frame, "first frame");
  }
  EXPECT_LT(d.mean, 2) << "mean grey difference of the panes";
  EXPECT_LE(d.share, 5) << "per thousand pixels off by more than 24 levels";
  // and a frame upside down would not pass
  harness::Image flipped = frame;
  for (int y = 0; y < frame.height; y++)
    for (int x = 0; x < frame.width; x++)
      for (int c = 0; c < 3; c++) flipped.pixel(x, y)[c] = frame.pixel(x, frame.height - 1 - y)[c];
  EXPECT_GT(compare(window, flipped, panes).mean, 10);

  std::string second;
  record(1.5, second, elapsed);
  EXPECT_NE(second, first);
  EXPECT_NEAR(probeDuration(second), elapsed, 0.5) << second;
  EXPECT_EQ(fileContent(folder.file(first)), bytes) << "the first recording changed";
  quit();
}

TEST_F(ExplorerRecordingWindow, QuitWhileRecordingWritesTheRecordingFirst) {
  writePicture(lopsided(), "lopsided.png");
  launch({"lopsided.png"}, kW, kH);
  ASSERT_TRUE(x->typeCharacter('m'));
  ASSERT_TRUE(explorer->waitForLineContaining(" Recording the window", kWait));
  const long long drawn = frames->swaps();
  ASSERT_TRUE(harness::waitUntil([&] { return frames->swaps() > drawn + 10; }, kWait));
  quit();
  ASSERT_TRUE(explorer->waitForLineContaining(" Recording written to ./recording_", kWait));
  const std::string line = explorer->lines().back();
  const size_t at = line.find("./");
  const size_t end = line.find(".mov", at);
  ASSERT_NE(end, std::string::npos) << line;
  const std::string name = line.substr(at + 2, end + 4 - at - 2);
  EXPECT_GT(probeDuration(name), 0.0) << name;
}

}  // namespace
