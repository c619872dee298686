// WindowSuite: the GoogleTest fixture the window tests share. One Xvfb server
// serves every test of a suite; each test gets its own XTest connection to it
// and its own temporary working folder, and launches the viewer in it.
#ifndef WINDOW_SUITE_H
#define WINDOW_SUITE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

  // Starts `program` in the test's folder on the suite's display.
  std::unique_ptr<ChildProcess> startInFolder(const std::string& program) {
    return std::make_unique<ChildProcess>(
        program, std::vector<std::string>{}, folder.path(),
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", server->display()}});
  }

  static inline XvfbServer* server = nullptr;
  TempDir folder;
  std::unique_ptr<XDriver> x;
};

}  // namespace harness

#endif
