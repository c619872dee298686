#include "SESSION_START.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DEFAULT_PICTURE.h"
#include "FILE_SUMMARY.h"
#include "MODEL_LOADING.h"
#include "SCIENTIFIC_FORMATS.h"
#include "STACK_COMMANDS.h"
#include "VOLUME_CHOICE.h"
#include "VOLUME_MASK.h"
#include "VOLUME_SESSION.h"
#include "VOLUME_SESSION_ANALYSIS.h"

namespace {

bool failed(const std::string& message) {
  std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  return false;
}

// A file taken as a volume (VOLUME_CHOICE.h) opened as one: true when it
// is one, whether or not it could be read (session.volume says).
bool openVolumeIfOne(EXPLORER_SESSION& session, const std::string& file,
                     const EXPLORER_OPTIONS& options) {
  VOLUME_FILE_LAYOUT layout;
  std::string error;
  if (!describeVolumeFile(file, layout, error)) {
    return false;  // the reading of the file says why
  }
  if (options.volumes.volume && layout.volumes == 1 && layout.depth == 1) {
    failed(" Cannot take " + file + " as a volume: it holds one 2-D field (leave --volume out)");
    return true;
  }
  if (!takenAsVolumes(layout, options.volumes.volume)) {
    return false;
  }
  if (!options.maskFile.empty()) {
    failed(volumeMaskRefusal(options.maskFile));
    return true;
  }
  if (openVolume(session, file, layout, std::max(0, options.frame))) {
    // the filter applies in 3-D to the slices shown (VOLUME_SESSION.h)
    session.model.setFilter(options.filter);
    // the a key's cycle goes on from it; the planes and profile take it in 3-D
    session.model.setAnalysis(options.analysis);
    setVolumeAnalysis(session, options.analysis);
  }
  return true;
}

}  // namespace

bool startSession(EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options,
                  const std::string& programPath, bool loadLater, std::string& fileToLoad) {
  fileToLoad.clear();
  session.programPath = programPath;
  session.spaceView = options.spaceView;
  session.spectrumView = options.spectrumView;
  session.mapGiven = options.colormapGiven;
  session.map = options.colormap;
  if (options.cellSize.sized) {
    session.model.setCellGeometry(options.cellSize);  // over every frame's and file's
  }
  session.profileFit = options.profileFit;
  session.scale = options.scale;
  std::string error;
  if (!options.liveStream.empty()) {
    // a live stream: its first frame is taken here, then it follows
    std::vector<std::string> said;
    const bool started = session.live.open(options.liveStream, error) &&
                         session.live.start(session.model, options.headless(), said, error);
    for (const std::string& line : said) {
      std::printf(" %s\n", line.c_str());
    }
    return started || failed(" " + error);
  }
  std::vector<std::string> files = options.files;
  if (files.empty()) {
    std::string said;
    files.push_back(defaultPicture(programPath, said));
    std::printf("%s\n", said.c_str());
    if (files[0].empty()) {
      return false;
    }
  }
  // several files, or a file of several frames, are a stack (a pipe is
  // read once, as a field: its layout cannot be looked at first; a folder
  // is a Zarr store)
  addScientificFormats();
  struct stat status;
  FIELD_FILE_LAYOUT layout;
  std::string described;
  const bool pipe = ::stat(files[0].c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                    !S_ISDIR(status.st_mode);
  if (files.size() == 1 && !pipe && openVolumeIfOne(session, files[0], options)) {
    return session.volume != nullptr;
  }
  const bool stack = files.size() > 1 || (!pipe && describeFieldFile(files[0], layout, described) &&
                                          layout.info.frames > 1);
  if (stack) {
    if (!openStack(session, files, std::max(0, options.frame), error)) {
      return failed(error);
    }
    // at any exit the readers stop before the statics they read with (the
    // formats, made before this) are destroyed
    static EXPLORER_SESSION* reading = nullptr;
    reading = &session;
    std::atexit([] { reading->stack.reset(); });
    return true;
  }
  if (options.frame > 0) {
    return failed(" There is no frame " + std::to_string(options.frame) + ": " + files[0] +
                  " holds one field (frame 0)");
  }
  if (loadLater) {
    fileToLoad = files[0];
    return true;
  }
  // on a terminal, the stages on standard error while a big file loads
  const bool toTerminal = isatty(fileno(stderr)) != 0;
  const std::string& file = files[0];
  const bool loaded =
      loadExplorerModel(session.model, file, options, error, [&](LOAD_STAGE stage, int w, int h) {
        if (toTerminal) {
          std::fprintf(stderr, " %s ...\n", describeLoadStage(stage, file, w, h).c_str());
        }
      });
  return loaded || failed(error);
}

bool finishSessionStart(EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options) {
  if (session.live.active() || session.stack) {
    std::string error;
    if (!options.maskFile.empty() && !session.model.loadMask(options.maskFile, error)) {
      return failed(error);
    }
    session.model.setFilter(options.filter);
    session.model.setAnalysis(options.analysis);
  }
  if (session.live.active()) {
    std::printf(" Following stream '%s': frame %lld of %d x %d cells\n", options.liveStream.c_str(),
                session.live.frame(), session.model.xRes(), session.model.yRes());
  } else if (!session.volume) {  // a volume's reading said what it read
    std::printf("%s\n", describeRead(session.model.fileName(), session.model).c_str());
  }
  if (session.stack) {
    std::printf(" Stack of %d frames of %d x %d cells from %zu file%s\n", session.stack->frames(),
                session.stack->xRes(), session.stack->yRes(), options.files.size(),
                options.files.size() == 1 ? "" : "s");
  }
  std::fflush(stdout);
  setFramesPerSecond(session, options.fps);
  return true;
}
