// Runs a program as a child process with its standard output and error
// caught in files, and waits for it with a deadline, so that a hung tool
// fails its test instead of stalling the run.
#ifndef TOOL_RUNNER_H
#define TOOL_RUNNER_H

#include <string>
#include <vector>

struct ToolRun {
  bool finished = false;  // false: it did not end before the deadline and was killed
  int exitStatus = -1;    // the status it passed to exit, or -1 after a signal
  std::string out;
  std::string err;
};

ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& scratchDir, double deadlineSeconds = 60.0);

#endif
