/*
 * Takes a multiscale file's coarser levels in order, checking each one's described size before
 * reading its cells, and stops at the first that does not fit. The name is first cut down to its
 * store, because the listed parts are appended to that. The reason for stopping goes into the
 * note.
 */
#include "FILE_LEVELS.h"

#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// The store a level's part is named in: the name given, or its FILE of
// FILE:PART (as readFieldFile splits it).
std::string storeOf(const std::string& fileName) {
  // The whole name is tried first, so an existing file with a colon in its name is not split.
  const size_t colon = fileName.rfind(':');
  if (exists(fileName) || colon == std::string::npos || colon == 0 ||
      !exists(fileName.substr(0, colon))) {
    return fileName;
  }
  return fileName.substr(0, colon);
}

}  // namespace

FILE_LEVELS readFileLevels(const std::string& fileName, const FIELD_FILE_INFO& info, int xRes,
                           int yRes) {
  FILE_LEVELS out;
  if (info.levels.size() < 2) {
    return out;
  }
  const std::string store = storeOf(fileName);
  int w = xRes, h = yRes;
  std::string stopped;
  for (size_t k = 1; k < info.levels.size(); k++) {
    const std::string& part = info.levels[k];
    // w and h are the size of level k - 1: 512 x 384 asks for 256 x 192 next, while 5 x 4 stops
    // here.
    if (w % 2 != 0 || h % 2 != 0 || (w == 1 && h == 1)) {
      stopped = "level " + std::to_string(k - 1) + " (" + std::to_string(w) + " x " +
                std::to_string(h) + ") cannot be halved exactly";
      break;
    }
    FIELD_FILE_LAYOUT layout;
    std::string error;
    if (!describeFieldFile(store + ":" + part, layout, error)) {
      stopped = "level " + part + " cannot be read";
      break;
    }
    if (layout.width != w / 2 || layout.height != h / 2 || layout.info.frames != 1) {
      stopped = "level " + part + " is " + std::to_string(layout.width) + " x " +
                std::to_string(layout.height) + ", not " + std::to_string(w / 2) + " x " +
                std::to_string(h / 2);
      break;
    }
    LOADED_FIELD level;
    if (!readFieldFile(store + ":" + part, level, error)) {
      stopped = "level " + part + " cannot be read";
      break;
    }
    out.cells.push_back(std::move(level.cells));
    w /= 2;
    h /= 2;
  }
  const size_t taken = out.cells.size();
  const std::string levels = std::to_string(info.levels.size()) + " levels";
  if (taken == 0) {
    out.note = levels + ", coarser ones made here: " + stopped;
  } else if (taken + 1 == info.levels.size()) {
    // Level 0 is listed but not among those taken, hence the + 1: 3 listed and 2 taken is
    // complete.
    out.note = levels + ", shown zoomed out as the file holds them";
  } else {
    out.note = levels + ", 1 to " + std::to_string(taken) +
               " shown as the file holds them, coarser ones made here: " + stopped;
  }
  return out;
}
