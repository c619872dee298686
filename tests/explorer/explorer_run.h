// Running the fieldexplorer program from a test as a person runs it from a
// shell: arguments, a working folder, its standard output and error kept,
// its exit status and peak resident size, and optionally a cap on its address space (to prove it
// refuses a picture before allocating it).
#ifndef EXPLORER_RUN_H
#define EXPLORER_RUN_H

#include <string>
#include <utility>
#include <vector>

struct RUN_RESULT {
  bool exited = false;  // ended normally (not by a signal or the deadline)
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
  long peakResidentKb = 0;  // the most memory it held at once
  std::string all() const { return out + err; }
};

// The run in words for a failed check: its status, then what it printed.
std::string describeRun(const RUN_RESULT& run);

// Runs `program` with `arguments` in `folder`, with the environment entries
// given set (an empty value removes the variable), waiting at most
// `timeoutSeconds`; `addressLimitBytes` > 0 caps its address space.
RUN_RESULT runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder,
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      long long addressLimitBytes = 0, int timeoutSeconds = 120);

// A run's status and output, for a failed check's message.
std::string describeRun(const RUN_RESULT& run);

// Runs `common` then `script` as check.py with Debian's /usr/bin/python3
// (numpy, tifffile, astropy) in `folder`: the tests' independent checks.
RUN_RESULT runPythonCheck(const std::string& folder, const std::string& common,
                          const std::string& script);

#endif
