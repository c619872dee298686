// What the FITS and HDF5 tests share: fixtures written by a Python script
// with numpy, astropy and h5py, and the field a failing read must leave as
// it was.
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

#endif
