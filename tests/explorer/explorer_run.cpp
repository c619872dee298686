/*
 * Starts a program as a child process and gathers what it did into a RUN_RESULT. The parent
 * prepares the argument pointers, forks, and polls for the exit until a deadline; the child turns
 * its output into two capture files, enters the folder, applies the environment and the address
 * cap, then becomes the program. The captures are read back after the child has ended. A Python
 * check is written into the folder and goes through the same call.
 */
#include "explorer_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "file_bytes.h"
#include "temp_dir.h"

RUN_RESULT runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      long long addressLimitBytes, int timeoutSeconds) {
  RUN_RESULT result;
  TempDir captures;  // apart from the folder, whose files the tests check
  const std::string outName = captures.file("stdout"), errName = captures.file("stderr");
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // The pointers are taken once argv is complete: a string added later could move the others and
  // leave these dangling.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // Files rather than pipes: a program that prints a lot cannot block on a full pipe while the
    // parent merely polls.
    const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
      _exit(127);
    for (const auto& [name, value] : environment) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (addressLimitBytes > 0) {
      // Soft and hard limit are equal, so the program cannot raise its cap without privilege;
      // execv keeps the limit.
      const rlimit limit = {static_cast<rlim_t>(addressLimitBytes),
                            static_cast<rlim_t>(addressLimitBytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(program.c_str(), pointers.data());
    _exit(127);
  }
  if (child < 0)
    return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  pid_t done = 0;
  rusage usage{};
  while ((done = wait4(child, &status, WNOHANG, &usage)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      // The captured output is dropped here; exited stays false and status -1.
      result.err = "(killed at the deadline)";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the exit
  }
  result.peakResidentKb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  const std::vector<unsigned char> out = readBytes(outName), err = readBytes(errName);
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
}

RUN_RESULT runPythonCheck(const std::string& folder, const std::string& common,
                          const std::string& script) {
  std::vector<unsigned char> bytes(common.begin(), common.end());
  bytes.insert(bytes.end(), script.begin(), script.end());
  bytes.push_back('\n');
  writeBytes(folder + "/check.py", bytes);
  return runProgram("/usr/bin/python3", {"check.py"}, folder);
}

std::string describeRun(const RUN_RESULT& run) {
  return "status " + std::to_string(run.status) + (run.exited ? "" : " (did not exit)") +
         "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}
