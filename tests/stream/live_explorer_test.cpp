// fieldexplorer --live as a person uses it: headless, it writes the view of
// a frame a running producer published (a known pattern from a test
// producer, and a frame of the gray_scott example, which writes each frame
// as a file too); what it cannot follow is refused with a message; in an
// Xvfb window it follows the frames, says when the producer ends and takes
// up the next producer under the name.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "PANE_LAYOUT.h"
#include "explorer_reference.h"
#include "explorer_run.h"
#include "file_bytes.h"
#include "stream_producer.h"
#include "raw_field_file.h"
#include "temp_dir.h"
#include "window_harness.h"
#include "window_suite.h"

namespace {

using harness::Milliseconds;

const std::string kExplorer = FIELDEXPLORER_PATH;
const std::string kGrayScott = GRAY_SCOTT_PATH;
const Milliseconds kWait(20000);

// The frame number of the explorer's " Following stream" line, or -1.
long long followedFrame(const std::string& output, const std::string& name, int xRes, int yRes) {
  const std::regex line(" Following stream '" + name + "': frame ([0-9]+) of " +
                        std::to_string(xRes) + " x " + std::to_string(yRes) + " cells");
  std::smatch match;
  return std::regex_search(output, match, line) ? std::stoll(match[1]) : -1;
}

FIELD_2D patternFrame(int xRes, int yRes, int seed, long long frame) {
  FIELD_2D field(xRes, yRes);
  fillPattern(field, seed, frame);
  return field;
}

int pictureMismatches(const std::string& png, const FIELD_2D& cells, std::string& first) {
  return mismatches(readWrittenPng(png), modelBytes(cells, true, MODEL_VIEW::PICTURE),
                    COLORMAP::GREY, first);
}

}  // namespace

TEST(LiveExplorer, SavesTheViewOfTheFrameItTook) {
  const std::string name = uniqueStreamName("live-pattern");
  CHILD_PRODUCER producer(name, 70, 45, 4);
  ASSERT_EQ(producer.firstLine(20000), "ready");
  TempDir folder;
  const RUN_RESULT run =
      runProgram(kExplorer, {"--live", name, "--save", "picture=live.png", "--profile", "live.csv"},
                 folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << run.all();
  const long long frame = followedFrame(run.out, name, 70, 45);
  ASSERT_GT(frame, 0) << run.out;
  EXPECT_NE(run.out.find(" Wrote live.png"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" Wrote live.csv"), std::string::npos) << run.out;
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"live.csv", "live.png"}));

  std::string first;
  EXPECT_EQ(pictureMismatches(folder.file("live.png"), patternFrame(70, 45, 4, frame), first), 0)
      << "frame " << frame << ": " << first;
  // The frame as a field file gives the same profile.
  TempDir reference;
  patternFrame(70, 45, 4, frame).write(reference.file("frame.field"));
  const RUN_RESULT fromFile =
      runProgram(kExplorer, {"frame.field", "--profile", "frame.csv"}, reference.path());
  ASSERT_TRUE(fromFile.exited && fromFile.status == 0) << fromFile.all();
  EXPECT_EQ(readBytes(folder.file("live.csv")), readBytes(reference.file("frame.csv")));
  // The comparison tells frames apart.
  EXPECT_GT(pictureMismatches(folder.file("live.png"), patternFrame(70, 45, 4, frame + 1), first),
            0);
}

TEST(LiveExplorer, SavesAFrameOfTheGrayScottExample) {
  const std::string name = uniqueStreamName("live-gray-scott");
  TempDir frames;
  harness::ChildProcess example(kGrayScott,
                                {"--size", "96x64", "--steps", "40", "--rate", "40", "--live", name,
                                 "--write", frames.path()},
                                frames.path(), {});
  ASSERT_TRUE(example.started());
  ASSERT_TRUE(example.waitForLine(" Publishing stream '" + name + "': 96 x 64", kWait));

  TempDir folder;
  const RUN_RESULT run =
      runProgram(kExplorer, {"--live", name, "--save", "picture=gray_scott.png"}, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << run.all();
  const long long frame = followedFrame(run.out, name, 96, 64);
  ASSERT_GT(frame, 0) << run.out;

  FIELD_2D written;
  ASSERT_TRUE(readRawField(frames.file("frame_" + std::to_string(frame) + ".field"), written))
      << "the example wrote no frame " << frame;
  std::string first;
  EXPECT_EQ(pictureMismatches(folder.file("gray_scott.png"), written, first), 0)
      << "frame " << frame << ": " << first;

  // A later frame of the simulation looks different.
  const std::string later = frames.file("frame_" + std::to_string(frame + 5) + ".field");
  ASSERT_TRUE(harness::waitUntil([&] { return readRawField(later, written); }, kWait));
  EXPECT_GT(pictureMismatches(folder.file("gray_scott.png"), written, first), 0);

  // Asked to stop, the example ends its stream and says how many frames.
  kill(example.pid(), SIGTERM);
  ASSERT_TRUE(example.waitForExit(kWait));
  EXPECT_TRUE(example.exitedNormally() && example.exitStatus() == 0);
  EXPECT_TRUE(example.waitForLineContaining(" gray_scott: ", kWait));
  const RUN_RESULT after =
      runProgram(kExplorer, {"--live", name, "--save", "picture=late.png"}, folder.path());
  EXPECT_TRUE(after.exited && after.status == 1) << after.all();
  EXPECT_NE(after.out.find("no stream '" + name + "'"), std::string::npos) << after.out;
}

struct REFUSED_LIVE {
  const char* what;
  std::vector<std::string> arguments;  // "NAME" stands for the test's stream
  int status;
  const char* message;
};

TEST(LiveExplorer, RefusesWhatItCannotFollow) {
  const std::string name = uniqueStreamName("live-refused");
  // A stream whose producer was killed: its segment stays, nobody publishes.
  CHILD_PRODUCER dead(name, 20, 10, 1);
  ASSERT_EQ(dead.firstLine(20000), "ready");
  dead.kill();
  const std::vector<REFUSED_LIVE> cases = {
      {"dead producer",
       {"--live", "NAME", "--save", "picture=p.png"},
       1,
       "has no producer publishing"},
      {"missing stream", {"--live", "NAME-missing", "--save", "picture=p.png"}, 1, "no stream '"},
      {"missing stream, window", {"--live", "NAME-missing"}, 1, "no stream '"},
      {"bad name", {"--live", "a/b", "--save", "picture=p.png"}, 2, "only letters, digits"},
      {"empty name", {"--live=", "--save", "picture=p.png"}, 2, "needs a name"},
      {"no name", {"--live"}, 2, "--live needs a value"},
      {"twice", {"--live", "NAME", "--live", "NAME"}, 2, "--live given twice"},
      {"with a file", {"--live", "NAME", "picture.png"}, 2, "--live and FILE cannot both"},
  };
  for (const REFUSED_LIVE& refused : cases) {
    std::vector<std::string> arguments;
    for (const std::string& argument : refused.arguments) {
      arguments.push_back(std::regex_replace(argument, std::regex("NAME"), name));
    }
    TempDir folder;
    const RUN_RESULT run = runProgram(kExplorer, arguments, folder.path(), {{"DISPLAY", ""}});
    EXPECT_TRUE(run.exited && run.status == refused.status) << refused.what << ": " << run.all();
    EXPECT_NE(run.all().find(refused.message), std::string::npos)
        << refused.what << ": " << run.all();
    EXPECT_TRUE(folder.entries().empty()) << refused.what;
  }
}

class LiveExplorerWindow : public harness::WindowSuite {};

TEST_F(LiveExplorerWindow, FollowsTheFramesAndTheNextProducer) {
  const std::string name = uniqueStreamName("live-window");
  TempDir frames;
  auto example = std::make_unique<harness::ChildProcess>(
      kGrayScott,
      std::vector<std::string>{"--size", "96x64", "--steps", "20", "--rate", "25", "--live", name},
      frames.path(), std::vector<std::pair<std::string, std::string>>{});
  ASSERT_TRUE(example->waitForLine(" Publishing stream '" + name + "': 96 x 64", kWait));

  harness::SwapCount swaps(counterFolder.file("swaps"));
  ASSERT_TRUE(swaps.ok());
  auto environment = swaps.environment();
  environment.emplace_back("DISPLAY", server->display());
  harness::ChildProcess app(kExplorer, {"--live", name}, folder.path(), environment);
  ASSERT_TRUE(app.waitForLineContaining(" Field Explorer: live:" + name, kWait)) << "no start";
  const unsigned long window = x->waitForWindow("Field Explorer", kWait);
  ASSERT_NE(window, 0u);

  // The panes, right of the panel, change as frames come.
  auto panes = [&](harness::Image& image) {
    image = x->grab(window);
    return image.width > kPanelWidth;
  };
  // Drawn twice: the panes show a frame, not the empty window.
  ASSERT_TRUE(swaps.waitForSwaps(0, 2, kWait));
  harness::Image before;
  ASSERT_TRUE(harness::waitUntil([&] { return panes(before); }, kWait));
  auto panesDiffer = [&](const harness::Image& a, const harness::Image& b) {
    if (a.width != b.width || a.height != b.height) {
      return true;
    }
    for (int y = 0; y < a.height; y++) {
      for (int px = kPanelWidth; px < a.width; px++) {
        const uint8_t* p = a.pixel(px, y);
        const uint8_t* q = b.pixel(px, y);
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
          return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(harness::waitUntil(
      [&] {
        harness::Image now;
        return panes(now) && panesDiffer(now, before);
      },
      kWait))
      << "the panes never showed a new frame";

  // The producer ends: the explorer says so and stays on the last frame.
  kill(example->pid(), SIGTERM);
  ASSERT_TRUE(example->waitForExit(kWait));
  ASSERT_TRUE(
      app.waitForLineContaining(" stream '" + name + "' ended: showing its last frame", kWait));
  EXPECT_FALSE(app.exited());

  // A new producer under the name, another size: followed.
  example = std::make_unique<harness::ChildProcess>(
      kGrayScott,
      std::vector<std::string>{"--size", "50x80", "--steps", "20", "--rate", "25", "--live", name},
      frames.path(), std::vector<std::pair<std::string, std::string>>{});
  ASSERT_TRUE(example->waitForLine(" Publishing stream '" + name + "': 50 x 80", kWait));
  ASSERT_TRUE(app.waitForLineContaining(" stream '" + name + "': a new producer (pid " +
                                            std::to_string(example->pid()) +
                                            ") publishes 50 x 80 frames",
                                        kWait));
  x->focus(window);
  x->typeCharacter('q');
  ASSERT_TRUE(app.waitForExit(kWait));
  EXPECT_TRUE(app.exitedNormally() && app.exitStatus() == 0);
  kill(example->pid(), SIGTERM);  // ends its stream, leaving no segment behind
  EXPECT_TRUE(example->waitForExit(kWait));
}
