// The exceptions a NumPy user expects, carrying the libraries' messages:
// FileNotFoundError (with `filename`) and OSError naming the file, and the
// name of a file out of any path-like object.
#ifndef PYTHON_ERRORS_H
#define PYTHON_ERRORS_H

#include <string>

#include <pybind11/pybind11.h>

// os.fspath(path) as text; TypeError for what is no path.
std::string fileNameOf(const pybind11::handle& path);

// A library message without the blank and line end it is framed in.
std::string trimmedMessage(const std::string& message);

// FileNotFoundError(ENOENT, message, fileName) when fileName (or the FILE of
// a FILE:PATH name) does not exist, else OSError(message).
[[noreturn]] void raiseFileError(const std::string& message, const std::string& fileName);

// OSError(message), the message naming the file, whether or not the file
// exists (a write that failed).
[[noreturn]] void raiseOSError(const std::string& message, const std::string& fileName);

#endif
