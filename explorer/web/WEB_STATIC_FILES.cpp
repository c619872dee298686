/*
 * Maps request paths to files of the web folder and extensions to content types. A path is
 * decoded, checked as text, then resolved on disk, and the resolved path is compared with the
 * root. The root must come from realFolder(), since the comparison is between real paths.
 */
#include "WEB_STATIC_FILES.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "WEB_PERCENT.h"

namespace {

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  // Empty stands for any failure, including a path that does not exist.
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

std::string realFolder(const std::string& folder) {
  const std::string real = realPath(folder);
  struct stat status;
  if (real.empty() || stat(real.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return "";
  }
  return real;
}

bool resolveStaticPath(const std::string& root, const std::string& path, std::string& file) {
  std::string decoded;
  // An empty root is realFolder()'s failure; as a prefix it would leave just "/", which every
  // absolute path begins with.
  if (root.empty() || path.empty() || path[0] != '/' || !percentDecoded(path, decoded)) {
    return false;
  }
  if (decoded == "/") {
    decoded = "/index.html";
  }
  // The length 3 keeps the NUL in the set. A NUL in the name would end it early for realpath(),
  // while the extension check sees the whole string.
  if (decoded.find_first_of(std::string("%\\\0", 3)) != std::string::npos) {
    return false;
  }
  // every segment a plain name: none empty (no "//"), none "." or ".." or hidden
  size_t start = 1;
  // The <= lets a trailing slash count as an empty last segment: for "/a/" start reaches 3, the
  // size, and the path is refused.
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) {
      end = decoded.size();
    }
    if (end == start || decoded[start] == '.') {
      return false;
    }
    start = end + 1;
  }
  if (contentTypeOf(decoded).empty()) {
    return false;
  }
  const std::string real = realPath(root + decoded);
  struct stat status;
  // The added "/" keeps out a sibling whose name merely begins like the root, such as /srv/web2
  // beside /srv/web.
  if (real.empty() || real.compare(0, root.size() + 1, root + "/") != 0 ||
      stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  file = real;
  return true;
}

std::string contentTypeOf(const std::string& file) {
  struct KIND {
    const char* extension;
    const char* type;
  };
  static const KIND kKinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  };
  const size_t slash = file.rfind('/');
  const size_t dot = file.rfind('.');
  // A dot before the last slash belongs to a folder's name. Otherwise the last dot counts, so
  // "app.js.map" is a .map; case matters.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "";
  }
  const std::string extension = file.substr(dot);
  for (const KIND& kind : kKinds) {
    if (extension == kind.extension) {
      return kind.type;
    }
  }
  return "";
}
