// Running a Python script with Debian's interpreter (/usr/bin/python3, which
// has numpy, astropy and h5py) from a test: the format tests write their
// fixtures with each format's own tools and read the files we write back
// with them.
#ifndef PYTHON_SCRIPT_H
#define PYTHON_SCRIPT_H

#include <string>
#include <vector>

#include "temp_dir.h"

// Runs `script` with /usr/bin/python3, the folder `directory` as its working
// folder; what it prints (standard output and error together) lands in
// `output`. True when it exits with status 0.
bool runPythonScript(const std::string& script, const std::string& directory, std::string& output);

// The same with the status kept: 0 when the script succeeded.
struct PYTHON_RUN {
  int status = -1;
  std::string output;  // standard output and error together
};
PYTHON_RUN runPython(const TempDir& folder, const std::string& script);

// A script that imports numpy as np, astropy.io.fits as fits and h5py, then
// runs `body`.
std::string withScientificImports(const std::string& body);

// A Python float literal that gives `value` back exactly (NaN and the
// infinities as float('nan'), float('inf'), float('-inf')).
std::string pythonNumber(double value);

// The values as a Python list literal.
std::string pythonList(const std::vector<double>& values);

#endif
