// The page's files as the server hands them out: a request's path turned
// into a file of the web folder, or refused. The path is percent-decoded
// once; then a '%' left (an encoded form decoded once, as %252e), a NUL, a
// backslash, an empty, "." or ".." segment or one starting with '.' is
// refused, as is a name that leads out of the folder through a symlink
// (the real path must lie inside the folder's real path), a folder (no
// listing) and a file of a kind the page has no use for. "/" is
// index.html.
#ifndef WEB_STATIC_FILES_H
#define WEB_STATIC_FILES_H

#include <string>

// The web folder's real path (realpath), or empty when it is no folder.
std::string realFolder(const std::string& folder);

// The real path of the file `path` (the request target's path, before any
// '?') names in the folder whose real path is `root`; false when it names
// none (a 404).
bool resolveStaticPath(const std::string& root, const std::string& path, std::string& file);

// The Content-Type of a file served by its extension; empty for a kind not
// served.
std::string contentTypeOf(const std::string& file);

#endif
