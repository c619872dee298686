// fieldexplorer: parses the command line, reads the picture, and either
// writes the views asked for and ends (--save) or opens the window, which
// shows the reading's progress while the picture loads on a thread of its own.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "DEFAULT_PICTURE.h"
#include "EXPLORER_MEMORY.h"
#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_STATE.h"
#include "FILE_SUMMARY.h"
#include "MODEL_LOADING.h"
#include "SAVED_VIEWS.h"
#include "explorer_display.h"
#include "explorer_window.h"

namespace {

// Whether a window can be opened: without a display the file is read
// first, so that its messages come before the window's failure.
bool displayReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  XCloseDisplay(display);
  return true;
}

}  // namespace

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
  state.spaceView = options.spaceView;
  state.spectrumView = options.spectrumView;
  state.mapGiven = options.colormapGiven;
  state.map = options.colormap;
  // on a terminal, the stages on standard error while a big file loads
  const bool toTerminal = isatty(fileno(stderr)) != 0;
  std::string error;
  if (!options.liveStream.empty()) {
    // a live stream: its first frame is taken here, then it follows in the window
    std::vector<std::string> said;
    const bool started = state.live.open(options.liveStream, error) &&
                         state.live.start(state.model, options.headless(), said, error);
    for (const std::string& line : said) {
      std::printf(" %s\n", line.c_str());
    }
    if (!started) {
      std::printf(" %s\n", error.c_str());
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
    std::printf(" Following stream '%s': frame %lld of %d x %d cells\n", options.liveStream.c_str(),
                state.live.frame(), state.model.xRes(), state.model.yRes());
  } else {
    std::string file = options.file;
    if (file.empty()) {
      std::string said;
      file = defaultPicture(argv[0], said);
      std::printf("%s\n", said.c_str());
      if (file.empty()) {
        return 1;
      }
    }
    if (!options.headless() && displayReachable()) {
      // the window opens at once and shows the loading's progress
      BACKGROUND_LOAD loading(state.model, file, options, [] { updatePaneViews(state); });
      return runExplorerWindow(state, argc > 0 ? argv[0] : "fieldexplorer", &loading);
    }
    const bool loaded =
        loadExplorerModel(state.model, file, options, error, [&](LOAD_STAGE stage, int w, int h) {
          if (toTerminal) {
            std::fprintf(stderr, " %s ...\n", describeLoadStage(stage, file, w, h).c_str());
          }
        });
    if (!loaded) {
      std::printf("%s\n", error.c_str());
      std::fflush(stdout);
      return 1;
    }
    std::printf("%s\n", describeRead(file, state.model).c_str());
  }
  std::fflush(stdout);

  if (options.headless()) {
    if (toTerminal) {
      std::fprintf(stderr, " Writing the views ...\n");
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
  // a live stream's window, or no display: the window fails to open as it
  // would have, after the file's own messages
  return runExplorerWindow(state, argc > 0 ? argv[0] : "fieldexplorer", nullptr);
}
