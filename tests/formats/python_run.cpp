/*
 * Writes a script into a test's folder, runs it there through the shell and collects what it
 * prints, then turns the shell's wait status into an exit code.
 */
#include "python_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "file_bytes.h"

PYTHON_RUN runPython(const TempDir& folder, const std::string& name, const std::string& script) {
  const std::string path = folder.file(name);
  writeBytes(path, std::vector<unsigned char>(script.begin(), script.end()));
  const std::string command = "cd '" + folder.path() + "' && /usr/bin/python3 '" + path + "' 2>&1";
  PYTHON_RUN run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  // A shell ended by a signal has no exit code and counts as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
