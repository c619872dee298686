/*
 * Turns library failure messages into Python exceptions, and path-like objects into file names.
 * raiseFileError looks at the disk at the moment it is called to choose between FileNotFoundError
 * and the plain OSError of raiseOSError. Callers must hold the GIL.
 */
#include "PYTHON_ERRORS.h"

#include <cerrno>

#include <sys/stat.h>

namespace py = pybind11;

std::string fileNameOf(const py::handle& path) {
  py::object name = py::module_::import("os").attr("fspath")(path);
  // os.fspath also passes bytes through, so the result's type is tested.
  if (!py::isinstance<py::str>(name)) {
    throw py::type_error("a file name must be text, not bytes");
  }
  return name.cast<std::string>();
}

std::string trimmedMessage(const std::string& message) {
  const size_t first = message.find_first_not_of(" \n");
  if (first == std::string::npos) {
    return "";
  }
  const size_t last = message.find_last_not_of(" \n");
  return message.substr(first, last - first + 1);
}

namespace {

bool missing(const std::string& path) {
  struct stat status;
  // Only ENOENT counts: a file behind a folder that may not be searched is not reported as
  // missing.
  return ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// A name FILE:PATH names a part of FILE, which then must exist.
bool fileMissing(const std::string& fileName) {
  if (!missing(fileName)) {
    return false;
  }
  // For "a.h5:/data" the whole name is not found, so "a.h5" is tried; if that exists, the file is
  // not missing.
  const size_t colon = fileName.find(':');
  return colon == std::string::npos || missing(fileName.substr(0, colon));
}

}  // namespace

void raiseFileError(const std::string& message, const std::string& fileName) {
  const std::string text = trimmedMessage(message);
  if (fileMissing(fileName)) {
    // Given three arguments, the exception fills in errno, strerror and filename.
    py::object error =
        py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(ENOENT, text, fileName);
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    throw py::error_already_set();
  }
  raiseOSError(message, fileName);
}

void raiseOSError(const std::string& message, const std::string& fileName) {
  // the message names the file; a filename attribute would make str() show
  // "[Errno None]" for want of an errno
  std::string text = trimmedMessage(message);
  // "disk full" for "g.npy" becomes "g.npy: disk full"; a message already holding the name is
  // kept.
  if (text.find(fileName) == std::string::npos) {
    text = fileName + ": " + text;
  }
  PyErr_SetString(PyExc_OSError, text.c_str());
  throw py::error_already_set();
}
