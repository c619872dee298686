/*
 * Writes the views and profiles of a stack's frames to files in one batch. saveStackViews first
 * sorts the requested targets into plans, refusing names it cannot serve, then writes the data
 * files that hold all frames, the files made frame by frame, the spectrogram and finally the
 * profile CSV. Frames reach the writers through the session's model: showFrame loads one and the
 * view is computed from it, so the order of the passes matters. The batch is committed only at the
 * end, and an earlier failure returns without reaching the commit.
 */
#include "STACK_SAVES.h"

#include <cstdio>

#include "GEOMETRY_SIDECAR.h"
#include "OUTPUT_FILES.h"
#include "PROFILE_UNITS.h"
#include "SAVED_VIEWS.h"
#include "SCIENTIFIC_FORMATS.h"
#include "STACK_COMMANDS.h"
#include "VIEW_DATA.h"

// Looks at each percent sign for an optional run of digits followed by d. For "out_%04d.png" it
// gives before "out_", width 4, zeros true and after ".png". Other uses of a percent sign are
// passed over as plain text.
bool frameNamePattern(const std::string& name, FRAME_NAME_PATTERN& pattern, bool& several) {
  several = false;
  int found = 0;
  for (size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 1)) {
    size_t i = at + 1;
    const bool zeros = i < name.size() && name[i] == '0';
    int width = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && width < 100) {
      width = width * 10 + (name[i++] - '0');
    }
    if (i < name.size() && name[i] == 'd') {
      // The first conversion fills the pattern and later ones are only counted, so the pattern is
      // usable only when the function returns true.
      if (found++ == 0) {
        pattern.before = name.substr(0, at);
        pattern.after = name.substr(i + 1);
        pattern.width = width;
        pattern.zeros = zeros;
      }
    }
  }
  several = found > 1;
  return found == 1;
}

std::string frameFileName(const FRAME_NAME_PATTERN& pattern, int frame) {
  char number[128];
  // The * takes the width from the argument list: width 4 with zeros turns frame 7 into 0007,
  // without zeros into three blanks and 7. Width 0 adds no padding.
  std::snprintf(number, sizeof(number), pattern.zeros ? "%0*d" : "%*d", pattern.width, frame);
  return pattern.before + number + pattern.after;
}

// `frames` and `profiles` run in parallel: profiles[i] belongs to frames[i], and there must be at
// least as many profiles as frames.
std::string stackProfileCsv(const std::vector<int>& frames,
                            const std::vector<std::vector<PROFILE_BIN>>& profiles,
                            const CELL_GEOMETRY& geometry) {
  std::string csv;
  for (size_t i = 0; i < frames.size(); i++) {
    const std::string one = profileCsvInUnits(profiles[i], geometry);
    size_t start = 0;
    bool header = true;
    while (start < one.size()) {
      const size_t end = one.find('\n', start);
      const std::string line = one.substr(start, end - start);
      if (header) {
        // Each profile's CSV starts with its own header, but only the first is kept. Frame 3 with
        // the lines "bin,radius" and "0,0.5" gives "frame,bin,radius" and "3,0,0.5".
        if (i == 0) {
          csv += "frame," + line + "\n";
        }
        header = false;
      } else {
        csv += std::to_string(frames[i]) + "," + line + "\n";
      }
      // A last line without a newline is still taken: find returns npos, substr runs to the end
      // and the loop stops.
      start = end == std::string::npos ? one.size() : end + 1;
    }
  }
  return csv;
}

namespace {

// At most one of perFrame, once and wholeStack is set. With none set, the run has a single frame,
// or no more than one, and writes it under the plain name.
struct PLANNED_SAVE {
  SAVE_REQUEST request;
  bool perFrame = false;  // a name with a frame number
  FRAME_NAME_PATTERN pattern;
  bool once = false;        // the spectrogram, written after the frames
  bool wholeStack = false;  // a data file of every frame: (T, H, W), pages, a cube
  DATA_FILE_KIND kind = DATA_FILE_KIND::NPY;
};

}  // namespace

bool saveStackViews(EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options,
                    std::vector<std::string>& written, std::string& error) {
  const int count = frameCount(session);
  std::vector<int> frames;
  // A negative frame option means every frame; otherwise the list holds just the one asked for.
  if (options.frame >= 0) {
    if (options.frame >= count) {
      error = " There is no frame " + std::to_string(options.frame) +
              ": the stack has frames 0 to " + std::to_string(count - 1);
      return false;
    }
    frames.push_back(options.frame);
  } else {
    for (int k = 0; k < count; k++) {
      frames.push_back(k);
    }
  }
  // every target checked before anything is written
  std::vector<PLANNED_SAVE> plans;
  for (const SAVE_REQUEST& request : options.saves) {
    PLANNED_SAVE plan;
    plan.request = request;
    bool several = false;
    plan.perFrame = frameNamePattern(request.fileName, plan.pattern, several);
    if (several) {
      error = " Cannot write " + request.fileName + ": its name holds more than one frame number";
      return false;
    }
    const bool data = dataFileKindOf(request.fileName, plan.kind);
    // Tested before the data kinds, so a spectrogram under a plain name is written once even when
    // its target is a data file.
    if (!plan.perFrame && request.view == VIEW::SPECTROGRAM) {
      plan.once = true;
    } else if (!plan.perFrame && frames.size() > 1 && data) {
      plan.wholeStack = true;
    } else if (!plan.perFrame && frames.size() > 1) {
      // The suggested name borrows the target's extension: "plot.png" leads to out_%04d.png. A
      // name without a dot adds nothing after the number.
      error = " Cannot write " + request.fileName + ": the stack has " + std::to_string(count) +
              " frames, and a PNG holds one; give --frame K for one frame, or a name with %d "
              "(out_%04d" +
              request.fileName.substr(request.fileName.rfind('.') == std::string::npos
                                          ? request.fileName.size()
                                          : request.fileName.rfind('.')) +
              ") for a file a frame";
      return false;
    }
    plans.push_back(plan);
  }
  OUTPUT_BATCH batch;
  // every frame into one data file, shown one after the other as it is written
  for (const PLANNED_SAVE& plan : plans) {
    if (!plan.wholeStack) {
      continue;
    }
    const bool top = dataFileFirstRowAtTop(plan.kind);
    const bool added = batch.add(
        plan.request.fileName,
        [&](FILE* file, std::string& reason) {
          return writeDataFrames(
              file, plan.kind, static_cast<int>(frames.size()),
              [&](int t, FIELD_2D& out, std::string& why) {
                // Quiet, so a long stack does not print a line a frame; the view below is computed
                // from the model this call has just filled.
                if (!showFrame(session, frames[t], true)) {
                  why = "frame " + std::to_string(frames[t]) + " could not be read";
                  return false;
                }
                computeViewData(session.model, plan.request.view, top, out);
                return true;
              },
              reason);
        },
        error);
    // a (T, H, W) .npy keeps the cells' size in its sidecar
    if (!added || !addGeometrySidecar(batch, plan.kind, plan.request.fileName,
                                      savedViewGeometry(session.model, plan.request.view), error)) {
      return false;
    }
    written.push_back(plan.request.fileName);
  }
  std::vector<std::vector<PROFILE_BIN>> profiles;
  // Runs over the frames even when no plan needs a file from each, because the spectrogram and the
  // profile CSV are built up from the frames shown here.
  for (int k : frames) {
    if (!showFrame(session, k, true)) {
      // showFrame has already said why the read failed, so its latest line serves as the error.
      error = session.messages.empty() ? " Cannot read frame " + std::to_string(k)
                                       : session.messages.back();
      return false;
    }
    for (const PLANNED_SAVE& plan : plans) {
      if (plan.once || plan.wholeStack) {
        continue;
      }
      const std::string name =
          plan.perFrame ? frameFileName(plan.pattern, k) : plan.request.fileName;
      const COLORMAP map = mapForView(plan.request.view, options.colormapGiven, options.colormap);
      if (!addViewFile(batch, session.model, plan.request.view, map, name, error, options.scale)) {
        return false;
      }
      written.push_back(name);
    }
    if (!options.profileFile.empty()) {
      // One entry a frame, in the order of `frames`, as stackProfileCsv expects.
      profiles.push_back(session.model.profile());
    } else {
      session.model.profile();  // the spectrogram's column of this frame
    }
  }
  // Must follow the frame loop: written earlier, the spectrogram would lack the columns of frames
  // whose profiles had not yet been computed.
  for (const PLANNED_SAVE& plan : plans) {
    if (!plan.once) {
      continue;
    }
    const COLORMAP map = mapForView(plan.request.view, options.colormapGiven, options.colormap);
    if (!addViewFile(batch, session.model, plan.request.view, map, plan.request.fileName, error,
                     options.scale)) {
      return false;
    }
    written.push_back(plan.request.fileName);
  }
  if (!options.profileFile.empty()) {
    const std::string csv = stackProfileCsv(frames, profiles, session.model.cellGeometry());
    const bool added = batch.add(
        options.profileFile,
        [&](FILE* file, std::string& reason) {
          if (std::fwrite(csv.data(), 1, csv.size(), file) != csv.size()) {
            reason = "the file could not be written whole";
            return false;
          }
          return true;
        },
        error);
    if (!added) {
      return false;
    }
    written.push_back(options.profileFile);
  }
  // `written` was filled along the way, so its names count as saved only when this returns true.
  return batch.commit(error);
}
