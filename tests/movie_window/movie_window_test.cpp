// Movie recording end to end in the real window: the fieldviewer program runs
// under a private Xvfb in a scratch folder and is driven by key presses. The
// file it writes is read back with the movie tests' own atom walker and
// libjpeg, and compared with what the window showed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "movie_test_support.h"
#include "window_harness.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const Milliseconds kStart(20000);
const Milliseconds kWait(15000);

// Frames found in a movie file: the samples decoded, top row first.
struct MOVIE_FRAMES {
  std::string problem;
  std::vector<harness::Image> frames;
};

MOVIE_FRAMES decodeMovie(const std::string& path) {
  MOVIE_FRAMES result;
  const BYTES file = readFile(path);
  const std::vector<ATOM> atoms = walkAtoms(file, result.problem);
  if (!result.problem.empty()) {
    return result;
  }
  uint64_t stsz = 0;
  uint64_t stco = 0;
  for (const ATOM& atom : atoms) {
    stsz = atom.type == "stsz" ? atom.offset : stsz;
    stco = atom.type == "stco" ? atom.offset : stco;
  }
  if (stsz == 0 || stco == 0) {
    result.problem = "no sample tables";
    return result;
  }
  const uint32_t count = readBig32(file, stsz + 16);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t size = readBig32(file, stsz + 20 + 4 * k);
    const uint32_t offset = readBig32(file, stco + 16 + 4 * k);
    harness::Image image;
    if (uint64_t{offset} + size > file.size() ||
        !decodeJpeg(&file[offset], size, image.width, image.height, image.rgb, result.problem)) {
      result.problem = "frame " + std::to_string(k) + " does not decode " + result.problem;
      return result;
    }
    result.frames.push_back(image);
  }
  return result;
}

// Mean absolute channel difference; JPEG keeps it small for the same picture.
double meanDifference(const harness::Image& a, const harness::Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) {
    return 1e9;
  }
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
  }
  return sum / static_cast<double>(a.rgb.size());
}

class MovieWindow : public harness::WindowSuite {
 protected:
  void SetUp() override {
    WindowSuite::SetUp();
    if (HasFatalFailure())
      return;
    // A lopsided grey picture: no flip or mirror of it looks the same.
    harness::Image picture;
    picture.width = 16;
    picture.height = 8;
    for (int y = 0; y < picture.height; ++y) {
      for (int xx = 0; xx < picture.width; ++xx) {
        const uint8_t grey = static_cast<uint8_t>((xx * 37 + y * 101) % 211 + 30);
        picture.rgb.insert(picture.rgb.end(), {grey, grey, grey});
      }
    }
    ASSERT_TRUE(harness::writeImagePng(picture, folder.file("bunny.png")));
  }

  void launch() {
    viewer = startInFolder(FIELDVIEWER_PATH);
    ASSERT_TRUE(viewer->started());
    window = x->waitForWindow("Field Viewer", kStart);
    ASSERT_NE(window, 0u) << "no window titled Field Viewer";
    x->focus(window);
    // The picture is up once two grabs in a row agree and are not blank.
    harness::Image previous;
    ASSERT_TRUE(harness::waitUntil(
        [&] {
          harness::Image now = x->grab(window);
          const bool settled =
              !now.rgb.empty() && now.rgb == previous.rgb &&
              std::any_of(now.rgb.begin(), now.rgb.end(), [](uint8_t v) { return v > 100; });
          previous = std::move(now);
          return settled;
        },
        kStart, Milliseconds(50)))
        << "the picture never showed";
    shown = previous;
  }

  void press(char key) { ASSERT_TRUE(x->typeCharacter(key)) << key; }

  void startCapture() {
    press('m');
    ASSERT_TRUE(viewer->waitForLine(" Starting to capture movie. ", kWait));
  }

  // Waits for `count` frames drawn from now on. Each display pass that ends
  // after the capture's start line was read began after the key was handled,
  // and so adds a frame.
  void waitForFrames(int count) {
    ASSERT_TRUE(frames->waitForFrames(count, kWait))
        << "fewer than " << count << " frames drawn in " << kWait.count() << " ms";
  }

  void quit() {
    press('q');
    ASSERT_TRUE(viewer->waitForExit(kWait));
    EXPECT_TRUE(viewer->exitedNormally());
    EXPECT_EQ(viewer->exitStatus(), 0);
  }

  // Everything the viewer printed, for failure messages.
  std::string viewerOutput() {
    std::string all;
    for (const std::string& line : viewer->lines()) {
      all += line + "\n";
    }
    return all;
  }

  bool printed(const std::string& part) {
    for (const std::string& line : viewer->lines()) {
      if (line.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<harness::ChildProcess> viewer;
  unsigned long window = 0;
  harness::Image shown;  // the window before capture
};

TEST_F(MovieWindow, MovieStartsWithTheWindowAtCaptureStartAndFollowsIt) {
  launch();
  startCapture();
  waitForFrames(3);
  // Change the view mid-capture: the grid must turn up in the later frames.
  press('g');
  harness::Image gridded;
  ASSERT_TRUE(harness::waitUntil(
      [&] {
        gridded = x->grab(window);
        return !gridded.rgb.empty() && meanDifference(gridded, shown) > 1.0;
      },
      kWait, Milliseconds(30)))
      << "the grid never showed";
  waitForFrames(3);
  press('m');
  ASSERT_TRUE(viewer->waitForLine(" Writing movie movie.mov... done.", kWait));

  const MOVIE_FRAMES movie = decodeMovie(folder.file("movie.mov"));
  ASSERT_EQ(movie.problem, "");
  ASSERT_GE(movie.frames.size(), 6u);
  const harness::Image& first = movie.frames.front();
  ASSERT_EQ(first.width, shown.width);
  ASSERT_EQ(first.height, shown.height);
  EXPECT_LT(meanDifference(first, shown), 1.5) << "first frame is not the window at capture start";
  EXPECT_GT(meanDifference(first, gridded), 2 * meanDifference(first, shown));
  EXPECT_LT(meanDifference(movie.frames.back(), gridded), 1.5)
      << "last frame is not the gridded window";
  // A flipped frame would also differ: the picture is lopsided top to bottom.
  harness::Image flipped = shown;
  for (int y = 0; y < shown.height; ++y) {
    std::copy(shown.rgb.begin() + 3 * shown.width * (shown.height - 1 - y),
              shown.rgb.begin() + 3 * shown.width * (shown.height - y),
              flipped.rgb.begin() + 3 * shown.width * y);
  }
  EXPECT_GT(meanDifference(first, flipped), 5.0);

  // The capture is over: a second capture starts afresh, with the grid on
  // from its first frame.
  startCapture();
  waitForFrames(1);
  press('m');
  ASSERT_TRUE(viewer->waitForLine(" Writing movie movie.mov... done.", kWait));
  const MOVIE_FRAMES second = decodeMovie(folder.file("movie.mov"));
  ASSERT_EQ(second.problem, "");
  ASSERT_GE(second.frames.size(), 1u);
  EXPECT_LT(meanDifference(second.frames.front(), gridded), 1.5)
      << "the second movie does not start with the window at its start";
  quit();
}

TEST_F(MovieWindow, QuitDuringCaptureWritesNothing) {
  launch();
  startCapture();
  waitForFrames(3);
  quit();
  EXPECT_FALSE(printed(" Writing movie"));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"bunny.png"});
}

TEST_F(MovieWindow, UnwritableMovieIsReportedAndTheViewerGoesOn) {
  ASSERT_EQ(mkdir(folder.file("movie.mov").c_str(), 0755), 0);  // a folder in the file's way
  launch();
  startCapture();
  waitForFrames(2);
  press('m');
  ASSERT_TRUE(viewer->waitForLineContaining("failed: movie file movie.mov not written", kWait));
  EXPECT_FALSE(printed(" done."));
  struct stat info;
  ASSERT_EQ(stat(folder.file("movie.mov").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  // Still answering keys: a new capture starts and the grid comes up.
  startCapture();
  press('g');
  EXPECT_TRUE(harness::waitUntil(
      [&] {
        const harness::Image now = x->grab(window);
        return !now.rgb.empty() && meanDifference(now, shown) > 1.0;
      },
      kWait, Milliseconds(30)));
  EXPECT_FALSE(viewer->exited());
  quit();
}

TEST_F(MovieWindow, FramesOfAResizedWindowAreLeftOutOfTheMovie) {
  const std::string xdotool = findProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool not on PATH (Debian package xdotool)";
  launch();
  startCapture();
  waitForFrames(2);
  int status = 0;
  const std::string output = runCommand("DISPLAY=" + server->display() + " " + xdotool +
                                            " windowsize " + std::to_string(window) + " 600 500",
                                        status);
  ASSERT_EQ(status, 0) << output;
  // The refusal is reported once per run of refused frames. Its size may be
  // a mixed one such as 850 x 500: the window's width and height are asked
  // for one after the other, and the resize can land in between.
  ASSERT_TRUE(
      viewer->waitForLineContaining(" pixels not added: the movie's frames are 850 x 850.", kWait))
      << viewerOutput();
  press('m');
  ASSERT_TRUE(viewer->waitForLine(" Writing movie movie.mov... done.", kWait));
  const MOVIE_FRAMES movie = decodeMovie(folder.file("movie.mov"));
  ASSERT_EQ(movie.problem, "");
  ASSERT_GE(movie.frames.size(), 2u);
  for (const harness::Image& frame : movie.frames) {
    EXPECT_EQ(frame.width, 850);
    EXPECT_EQ(frame.height, 850);
  }
  // The next capture takes the new size. The grid showing up proves a display
  // pass, and so a frame, after capture started.
  harness::Image small;
  ASSERT_TRUE(harness::waitUntil(
      [&] {
        harness::Image now = x->grab(window);
        const bool settled = now.width == 600 && now.rgb == small.rgb;
        small = std::move(now);
        return settled;
      },
      kWait, Milliseconds(50)));
  startCapture();
  press('g');
  ASSERT_TRUE(harness::waitUntil([&] { return meanDifference(x->grab(window), small) > 1.0; },
                                 kWait, Milliseconds(30)));
  press('m');
  ASSERT_TRUE(viewer->waitForLine(" Writing movie movie.mov... done.", kWait));
  const MOVIE_FRAMES resized = decodeMovie(folder.file("movie.mov"));
  ASSERT_EQ(resized.problem, "");
  ASSERT_GE(resized.frames.size(), 1u);
  EXPECT_EQ(resized.frames.back().width, 600);
  EXPECT_EQ(resized.frames.back().height, 500);
  quit();
}

}  // namespace
