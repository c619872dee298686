/*
 * Finds the page's folder by trying candidate paths in order and returning the first whose
 * index.html this process can read.
 */
#include "WEB_FOLDER.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "WEB_STATIC_FILES.h"

namespace {

std::string executablePath(const std::string& programPath) {
  char buffer[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length; when it
  // fails, the caller's path is used.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : programPath;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string findWebFolder(const std::string& programPath, std::string& looked) {
  std::vector<std::string> candidates;
  const char* given = std::getenv("FIELDEXPLORER_WEB");
  if (given != nullptr) {
    candidates.push_back(given);  // when set, the only one
  } else {
    // For a program at /usr/bin/fieldexplorer this is /usr/bin/../share/fieldviewer/web, which
    // realFolder then resolves.
    candidates.push_back(folderOf(executablePath(programPath)) + "/../share/fieldviewer/web");
#ifdef FIELDEXPLORER_BUILD_WEB
    candidates.push_back(FIELDEXPLORER_BUILD_WEB);
#endif
  }
  looked.clear();
  for (const std::string& candidate : candidates) {
    const std::string real = realFolder(candidate);
    if (!real.empty() && access((real + "/index.html").c_str(), R_OK) == 0) {
      return real;
    }
    looked += (looked.empty() ? "" : ", ") + candidate;
  }
  return "";
}
