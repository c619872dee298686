// What the format tests share: fixtures written by a Python script with
// numpy, astropy and h5py, the field a failing read must leave as it was,
// and the check of a refusal.
#ifndef FORMAT_FIXTURES_H
#define FORMAT_FIXTURES_H

#include <string>

#include <gtest/gtest.h>

#include "FIELD_FILE.h"
#include "python_script.h"
#include "temp_dir.h"

inline void writeFixtures(const TempDir& dir, const std::string& body) {
  std::string output;
  ASSERT_TRUE(runPythonScript(withScientificImports(body), dir.path(), output)) << output;
}

// A field the failing reads must leave as it is.
inline LOADED_FIELD sentinel() {
  LOADED_FIELD loaded;
  loaded.cells = FIELD_2D(3, 2);
  for (int i = 0; i < loaded.cells.totalCells(); i++) {
    loaded.cells[i] = 0.5f + i;
  }
  loaded.info.format = "sentinel";
  return loaded;
}

inline void expectSentinel(const LOADED_FIELD& loaded) {
  const LOADED_FIELD before = sentinel();
  ASSERT_EQ(loaded.cells.xRes(), before.cells.xRes());
  ASSERT_EQ(loaded.cells.yRes(), before.cells.yRes());
  for (int i = 0; i < before.cells.totalCells(); i++) {
    EXPECT_EQ(loaded.cells[i], before.cells[i]);
  }
  EXPECT_EQ(loaded.info.format, "sentinel");
}

// Reading frame `frame` of `file` fails, naming the file and saying `says`,
// and leaves the field it reads into as it was.
inline void expectRefusal(const std::string& file, int frame, long long bytesPerCell,
                          const std::string& says) {
  LOADED_FIELD out = sentinel();
  std::string error;
  FIELD_READ_OPTIONS options;
  options.frame = frame;
  options.bytesPerCell = bytesPerCell;
  EXPECT_FALSE(readFieldFile(file, out, error, options));
  EXPECT_NE(error.find(" Cannot read " + file + ": "), std::string::npos) << error;
  EXPECT_NE(error.find(says), std::string::npos) << error;
  expectSentinel(out);
}

#endif
