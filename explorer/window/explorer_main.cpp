// fieldexplorer: parses the command line, reads the picture, and either
// writes the views asked for and ends (--save) or opens the window, which
// shows the reading's progress while a picture loads on a thread of its own.
// Several files, or a file of several frames, are a stack it plays; --live
// follows a running program's stream.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "SCIENTIFIC_FORMATS.h"
#include "STACK_COMMANDS.h"
#include "STACK_SAVES.h"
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
  } else {
    std::vector<std::string> files = options.files;
    if (files.empty()) {
      std::string said;
      files.push_back(defaultPicture(argv[0], said));
      std::printf("%s\n", said.c_str());
      if (files[0].empty()) {
        return 1;
      }
    }
    // several files, or a file of several frames, are a stack; a field alone
    // loads on a thread of its own while the window shows its progress
    // (a pipe is read once, as a field: its layout cannot be looked at first;
    // a folder is a Zarr store)
    addScientificFormats();
    struct stat status;
    FIELD_FILE_LAYOUT layout;
    std::string described;
    const bool pipe = ::stat(files[0].c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                      !S_ISDIR(status.st_mode);
    const bool stack =
        files.size() > 1 ||
        (!pipe && describeFieldFile(files[0], layout, described) && layout.info.frames > 1);
    if (stack) {
      if (!openStack(state, files, std::max(0, options.frame), error)) {
        std::printf("%s\n", error.c_str());
        std::fflush(stdout);
        return 1;
      }
      // at any exit the readers stop before the statics they read with (the
      // formats, made after the state) are destroyed
      std::atexit([] { state.stack.reset(); });
    } else {
      if (options.frame > 0) {
        std::printf(" There is no frame %d: %s holds one field (frame 0)\n", options.frame,
                    files[0].c_str());
        return 1;
      }
      const std::string& file = files[0];
      if (!options.headless()) {
        // the loading begins at once, while the display is looked for; the
        // window opens at once and shows its progress
        BACKGROUND_LOAD loading(state.model, file, options, [] { updatePaneViews(state); });
        if (displayReachable()) {
          return runExplorerWindow(state, argc > 0 ? argv[0] : "fieldexplorer", &loading);
        }
        // no display: the file's own messages, then the window fails below
        loading.join();
        if (!loading.succeeded()) {
          std::printf("%s\n", loading.error().c_str());
          std::fflush(stdout);
          return 1;
        }
      } else {
        const bool loaded = loadExplorerModel(
            state.model, file, options, error, [&](LOAD_STAGE stage, int w, int h) {
              if (toTerminal) {
                std::fprintf(stderr, " %s ...\n", describeLoadStage(stage, file, w, h).c_str());
              }
            });
        if (!loaded) {
          std::printf("%s\n", error.c_str());
          std::fflush(stdout);
          return 1;
        }
      }
    }
  }
  if (state.live.active() || state.stack) {
    // a field alone had these from its loading
    if (!options.maskFile.empty() && !state.model.loadMask(options.maskFile, error)) {
      std::printf("%s\n", error.c_str());
      std::fflush(stdout);
      return 1;
    }
    state.model.setFilter(options.filter);
    state.model.setAnalysis(options.analysis);
  }
  if (state.live.active()) {
    std::printf(" Following stream '%s': frame %lld of %d x %d cells\n", options.liveStream.c_str(),
                state.live.frame(), state.model.xRes(), state.model.yRes());
  } else {
    std::printf("%s\n", describeRead(state.model.fileName(), state.model).c_str());
  }
  if (state.stack) {
    std::printf(" Stack of %d frames of %d x %d cells from %zu file%s\n", state.stack->frames(),
                state.stack->xRes(), state.stack->yRes(), options.files.size(),
                options.files.size() == 1 ? "" : "s");
  }
  std::fflush(stdout);

  if (options.headless()) {
    if (toTerminal) {
      std::fprintf(stderr, " Writing the views ...\n");
    }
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
  // a stack's or a live stream's window, or no display: the window fails to
  // open as it would have, after the file's own messages
  return runExplorerWindow(state, argc > 0 ? argv[0] : "fieldexplorer", nullptr);
}
