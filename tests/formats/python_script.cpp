// runPythonScript: the script goes into a file in the working folder, and
// popen runs the interpreter on it.
#include "python_script.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

// The text between single quotes for the shell.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A quote ends the quoted text, adds an escaped quote and starts again: it's becomes
    // 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

bool runPythonScript(const std::string& script, const std::string& directory, std::string& output) {
  const std::string scriptFile = directory + "/fixture_script.py";
  {
    // The inner block closes the stream, so the whole script is written out before the interpreter
    // opens it.
    std::ofstream file(scriptFile);
    file << script;
    if (!file) {
      throw std::runtime_error("cannot write " + scriptFile);
    }
  }
  const std::string command =
      "cd " + shellQuoted(directory) + " && /usr/bin/python3 " + shellQuoted(scriptFile) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("cannot run " + command);
  }
  output.clear();
  char buffer[4096];
  size_t got;
  // Reads until the script closes its output, so a long output cannot fill the pipe and leave the
  // script waiting.
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, got);
  }
  const int status = pclose(pipe);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PYTHON_RUN runPython(const TempDir& folder, const std::string& script) {
  PYTHON_RUN run;
  // Any failing exit becomes 1, whatever the script's own code; a script that cannot be written or
  // a pipe that cannot be opened throws instead.
  run.status = runPythonScript(script, folder.path(), run.output) ? 0 : 1;
  return run;
}

std::string withScientificImports(const std::string& body) {
  return "import numpy as np\n"
         "from astropy.io import fits\n"
         "import h5py\n" +
         body;
}

std::string pythonNumber(double value) {
  // printf would write nan or inf, which are not names Python knows.
  if (std::isnan(value)) {
    return "float('nan')";
  }
  if (std::isinf(value)) {
    return value > 0 ? "float('inf')" : "float('-inf')";
  }
  char text[64];
  // 17 significant digits give back any finite double exactly.
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

std::string pythonList(const std::vector<double>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); i++) {
    text += (i > 0 ? ", " : "") + pythonNumber(values[i]);
  }
  return text + "]";
}
