/*
 * Tries paths in a fixed order, the working folder's bunny.png before the bundled ones, and gives
 * back the first readable one with a sentence naming it, or an empty path with a sentence listing
 * the places tried.
 */
#include "DEFAULT_PICTURE.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

bool readable(const std::string& path) {
  return access(path.c_str(), R_OK) == 0;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string executablePath(const std::string& programPath) {
  char buffer[PATH_MAX];
  // readlink writes no ending zero, so the string is built from the length it returns; when the
  // link cannot be read, the path handed in serves instead.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length > 0) {
    return std::string(buffer, static_cast<size_t>(length));
  }
  return programPath;
}

}  // namespace

std::string defaultPicture(const std::string& programPath, std::string& said) {
  if (readable("bunny.png")) {
    said = " No FILE given: showing bunny.png of the working folder";
    return "bunny.png";
  }
  std::vector<std::string> candidates = {folderOf(executablePath(programPath)) +
                                         "/../share/fieldviewer/bunny.png"};
#ifdef FIELDEXPLORER_SOURCE_DATA
  candidates.push_back(std::string(FIELDEXPLORER_SOURCE_DATA) + "/bunny.png");
#endif
  std::string looked;
  for (const std::string& candidate : candidates) {
    char resolved[PATH_MAX];
    if (readable(candidate)) {
      // realpath takes the /../ out of the path shown; if it fails, the unresolved candidate still
      // names the readable file.
      const std::string path =
          realpath(candidate.c_str(), resolved) != nullptr ? std::string(resolved) : candidate;
      said = " No bunny.png in the working folder: showing the bundled " + path;
      return path;
    }
    looked += (looked.empty() ? "" : ", ") + candidate;
  }
  said = " No FILE given, no bunny.png in the working folder and none bundled (looked in " +
         looked + ")";
  return "";
}
