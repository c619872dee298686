// fieldexplorer: parses the command line, reads the picture, and either
// writes the views asked for and ends (--save) or opens the window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DEFAULT_PICTURE.h"
#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_STATE.h"
#include "FILE_SUMMARY.h"
#include "SAVED_VIEWS.h"
#include "STACK_COMMANDS.h"
#include "STACK_SAVES.h"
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
  std::vector<std::string> files = options.files;
  if (files.empty()) {
    std::string said;
    files.push_back(defaultPicture(argv[0], said));
    std::printf("%s\n", said.c_str());
    if (files[0].empty()) {
      return 1;
    }
  }
  std::string error;
  // a picture alone is read as it always was; several files, or a file of
  // several frames, are a stack
  bool stack = files.size() > 1;
  if (!stack) {
    if (!state.model.load(files[0], error)) {
      std::printf("%s\n", error.c_str());
      std::fflush(stdout);
      return 1;
    }
    stack = state.model.fileInfo().frames > 1;
    if (!stack && options.frame > 0) {
      std::printf(" There is no frame %d: %s holds one field (frame 0)\n", options.frame,
                  files[0].c_str());
      return 1;
    }
  }
  if (stack && !openStack(state, files, std::max(0, options.frame), error)) {
    std::printf("%s\n", error.c_str());
    std::fflush(stdout);
    return 1;
  }
  if (state.stack) {
    // at any exit the readers stop before the statics they read with (the
    // formats, made after the state) are destroyed
    std::atexit([] { state.stack.reset(); });
  }
  if (!options.maskFile.empty() && !state.model.loadMask(options.maskFile, error)) {
    std::printf("%s\n", error.c_str());
    std::fflush(stdout);
    return 1;
  }
  state.model.setFilter(options.filter);
  state.model.setAnalysis(options.analysis);
  std::printf("%s\n", describeRead(state.model.fileName(), state.model).c_str());
  if (state.stack) {
    std::printf(" Stack of %d frames of %d x %d cells from %zu file%s\n", state.stack->frames(),
                state.stack->xRes(), state.stack->yRes(), files.size(),
                files.size() == 1 ? "" : "s");
  }
  std::fflush(stdout);

  if (options.headless()) {
    if (state.stack) {
      std::vector<std::string> written;
      if (!saveStackViews(state, options, written, error)) {
        std::printf("%s\n", error.c_str());
        return 1;
      }
      for (const std::string& name : written) {
        std::printf(" Wrote %s\n", name.c_str());
      }
      return 0;
    }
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
  setFramesPerSecond(state, options.fps);
  state.spaceView = options.spaceView;
  state.spectrumView = options.spectrumView;
  state.mapGiven = options.colormapGiven;
  state.map = options.colormap;
  return runExplorerWindow(state, argc > 0 ? argv[0] : "fieldexplorer");
}
