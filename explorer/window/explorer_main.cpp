// fieldexplorer: parses the command line, reads the picture, and either
// writes the views asked for and ends (--save) or opens the window.
#include <cstdio>
#include <string>
#include <vector>

#include "DEFAULT_PICTURE.h"
#include "EXPLORER_MEMORY.h"
#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_STATE.h"
#include "SAVED_VIEWS.h"
#include "explorer_window.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  EXPLORER_OPTIONS options;
  std::string culprit;
  if (!parseOptions(arguments, options, culprit)) {
    std::fprintf(stderr, "fieldexplorer: %s\n%s\n", culprit.c_str(), usageLine().c_str());
    return 2;
  }
  if (options.help) {
    std::printf("%s", helpText().c_str());
    return 0;
  }
  if (options.version) {
    std::printf("%s", versionText().c_str());
    return 0;
  }

  static EXPLORER_STATE state;
  state.programPath = argv[0];
  std::string file = options.file;
  if (file.empty()) {
    std::string said;
    file = defaultPicture(argv[0], said);
    std::printf("%s\n", said.c_str());
    if (file.empty()) {
      return 1;
    }
  }
  std::string error;
  if (!state.model.load(file, error, explorerBytesPerCell(options))) {
    std::printf("%s\n", error.c_str());
    std::fflush(stdout);
    return 1;
  }
  if (!options.maskFile.empty() && !state.model.loadMask(options.maskFile, error)) {
    std::printf("%s\n", error.c_str());
    std::fflush(stdout);
    return 1;
  }
  state.model.setFilter(options.filter);
  state.model.setAnalysis(options.analysis);
  std::printf(" Read %s: %s of %d x %d cells\n", file.c_str(),
              state.model.fileInfo().format.c_str(), state.model.xRes(), state.model.yRes());
  std::fflush(stdout);

  if (options.headless()) {
    if (!saveRequestedViews(state.model, options, error)) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    for (const SAVE_REQUEST& request : options.saves) {
      std::printf(" Wrote %s\n", request.fileName.c_str());
    }
    if (!options.profileFile.empty()) {
      std::printf(" Wrote %s\n", options.profileFile.c_str());
    }
    return 0;
  }
  state.spaceView = options.spaceView;
  state.spectrumView = options.spectrumView;
  state.mapGiven = options.colormapGiven;
  state.map = options.colormap;
  return runExplorerWindow(state, argc > 0 ? argv[0] : "fieldexplorer");
}
