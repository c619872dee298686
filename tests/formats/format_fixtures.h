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

// Reads `name` with `options`: the read must fail, its message start with
// " Cannot read <name>: " and hold `because`, and the field be left alone.
inline void expectRefused(const std::string& name, const std::string& because,
                          const FIELD_READ_OPTIONS& options = FIELD_READ_OPTIONS()) {
  LOADED_FIELD loaded = sentinel();
  std::string error;
  EXPECT_FALSE(readFieldFile(name, loaded, error, options)) << name;
  EXPECT_EQ(error.rfind(" Cannot read " + name + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(because), std::string::npos) << name << ": " << error;
  expectSentinel(loaded);
}

// Reading frame `frame` of `file` fails, naming the file and saying `says`,
// and leaves the field it reads into as it was.
inline void expectRefusal(const std::string& file, int frame, long long bytesPerCell,
                          const std::string& says) {
  FIELD_READ_OPTIONS options;
  options.frame = frame;
  options.bytesPerCell = bytesPerCell;
  expectRefused(file, says, options);
}

#endif
