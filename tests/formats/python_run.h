// Running Debian's /usr/bin/python3 (numpy, tifffile, PIL) from a test: the
// script is written into the test's folder and run there, its standard
// output and error kept, so fixtures are written and outputs checked by the
// formats' own tools.
#ifndef TESTS_FORMATS_PYTHON_RUN_H
#define TESTS_FORMATS_PYTHON_RUN_H

#include <string>

#include "temp_dir.h"

struct PYTHON_RUN {
  int status = -1;     // the exit status, -1 when python could not be run
  std::string output;  // standard output and error together
};

// Writes `script` to `name` in `folder` and runs it with the folder as the
// working directory.
PYTHON_RUN runPython(const TempDir& folder, const std::string& name, const std::string& script);

#endif
