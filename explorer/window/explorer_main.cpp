// fieldexplorer: parses the command line, then either writes the views
// asked for and ends (--save, --profile: the headless run) or opens the
// window. Several files, or a file of several frames, are a stack; --live
// follows a running program's stream.
#include <cstdio>
#include <string>
#include <vector>

#include "EXPLORER_OPTIONS.h"
#include "HEADLESS_RUN.h"
#include "explorer_window.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  EXPLORER_OPTIONS options;
  std::string culprit;
  if (!parseOptions(arguments, options, culprit)) {
    std::fprintf(stderr, "fieldexplorer: %s\n%s\n", culprit.c_str(), usageLine().c_str());
    return 2;
  }
  if (options.help || options.version) {
    std::printf("%s", options.help ? helpText().c_str() : versionText().c_str());
    return 0;
  }
  const char* program = argc > 0 ? argv[0] : "fieldexplorer";
  return options.headless() ? runHeadless(options, program) : runExplorerWindow(options, program);
}
