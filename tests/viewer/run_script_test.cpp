// Tests of the ./run command: without a display it says how to run it and
// fails; from a fresh clone under Xvfb it builds the viewer and shows the
// bundled bunny filling the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "view_model.h"
#include "window_harness.h"

namespace {

using harness::Milliseconds;

const std::string kSource = SOURCE_DIR;

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(RunScript, WithoutADisplaySaysHowToRunItAndFails) {
  harness::TempDir folder;
  // no DISPLAY at all, and one that names no server
  for (const std::string& display : {std::string(), std::string(":65000")}) {
    harness::ChildProcess run("bash", {kSource + "/run"}, folder.path(), {{"DISPLAY", display}});
    ASSERT_TRUE(run.waitForExit(Milliseconds(60000))) << "DISPLAY=" << display;
    EXPECT_TRUE(run.exitedNormally());
    EXPECT_NE(run.exitStatus(), 0) << "DISPLAY=" << display;
    const auto& lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("xvfb-run -a ./run"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("display"), std::string::npos) << lines.back();
  }
  // nothing was built or started
  EXPECT_TRUE(folder.entries().empty());
}

TEST(RunScript, FreshCloneShowsTheBundledBunny) {
  if (!exists(kSource + "/.git"))
    GTEST_SKIP() << "the sources are not a git checkout to clone";
  harness::TempDir scratch;
  const std::string clone = scratch.file("clone");
  const std::string command = "git clone -q --no-hardlinks '" + kSource + "' '" + clone + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_TRUE(exists(clone + "/data/bunny.png")) << "data/bunny.png is not committed";
  const harness::Image bunny = harness::readImagePng(clone + "/data/bunny.png");
  ASSERT_GT(bunny.width, 0);

  harness::XvfbServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  harness::XDriver x(server.display());
  ASSERT_TRUE(x.ok());
  // started from a folder without a bunny.png: the bundled one is shown
  harness::TempDir elsewhere;
  harness::ChildProcess run("bash", {clone + "/run"}, elsewhere.path(),
                            {{"DISPLAY", server.display()}});
  ASSERT_TRUE(run.waitForLineContaining("showing the bundled", Milliseconds(400000)));
  const unsigned long window = x.waitForWindow("Field Viewer", Milliseconds(30000));
  ASSERT_NE(window, 0u);

  const Picture picture = pictureFromImage(bunny);
  std::string first;
  int bad = -1;
  harness::Image image;
  const bool shown = harness::waitUntil(
      [&] {
        image = x.grab(window);
        bad = countMismatches(image, picture, View(), first);
        return bad == 0;
      },
      Milliseconds(10000), Milliseconds(50));
  if (!shown && image.width > 0)
    harness::writeImagePng(image, std::string(FAILURE_DIR) + "/run-bunny.png");
  EXPECT_TRUE(shown) << bad << " pixels differ, first " << first;
  x.focus(window);
  x.typeCharacter('q');
  ASSERT_TRUE(run.waitForExit(Milliseconds(10000)));
  EXPECT_EQ(run.exitStatus(), 0);
}

}  // namespace
