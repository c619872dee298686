// WindowSuite: the GoogleTest fixture the window tests share. One Xvfb server
// serves every test of a suite; each test gets its own XTest connection to it
// and its own temporary working folder, and launches the viewer in it with
// the swap counter preloaded, so that the test can wait for frames drawn.
#ifndef WINDOW_SUITE_H
#define WINDOW_SUITE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "window_harness.h"

namespace harness {

class WindowSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() { server = new XvfbServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server->ok()) << server->error();
    x = std::make_unique<XDriver>(server->display());
    ASSERT_TRUE(x->ok()) << "no XTest connection to " << server->display();
  }

  // Starts `program` (with `arguments`) in the test's folder on the suite's
  // display; `frames` counts what it shows.
  std::unique_ptr<ChildProcess> startInFolder(const std::string& program,
                                              const std::vector<std::string>& arguments = {}) {
    frames = std::make_unique<SwapCount>(counterFolder.file("swaps"));
    EXPECT_TRUE(frames->ok()) << "no swap count file in " << counterFolder.path();
    std::vector<std::pair<std::string, std::string>> environment = frames->environment();
    environment.emplace_back("DISPLAY", server->display());
    return std::make_unique<ChildProcess>(program, arguments, folder.path(), environment);
  }

  static inline XvfbServer* server = nullptr;
  TempDir folder;
  TempDir counterFolder;  // beside the working folder, whose files tests check
  std::unique_ptr<XDriver> x;
  std::unique_ptr<SwapCount> frames;
};

}  // namespace harness

#endif
