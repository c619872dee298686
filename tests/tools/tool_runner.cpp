// Child-process runner for the tool tests: fork, redirect, exec, and poll
// for the exit until a deadline passes.
#include "tool_runner.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, so a run whose child never created its
// output files still returns.
std::string slurp(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& scratchDir, double deadlineSeconds) {
  const std::string outName = scratchDir + "/tool.stdout";
  const std::string errName = scratchDir + "/tool.stderr";
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  // These pointers lead into argvText, which must stay unchanged until execv. Building them before
  // the fork spares the child any allocation.
  std::vector<char*> argv;
  for (std::string& word : argvText) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  ToolRun run;
  const pid_t child = fork();
  if (child < 0) {
    // Without a child the defaults stand: not finished, status -1.
    return run;
  }
  if (child == 0) {
    const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
      // otherwise be flushed twice. The caller sees 127 as an ordinary exit status.
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
  int status = 0;
  pid_t done = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    // Waits for the killed child so that no zombie remains; finished stays false.
    waitpid(child, &status, 0);
  } else if (done == child) {
    run.finished = true;
    // A child ended by its own signal counts as finished, but with status -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Read once the child is gone, so a killed run still returns what it had written.
  run.out = slurp(outName);
  run.err = slurp(errName);
  return run;
}
