// A picture the model loads from a .npy, whose rows are transformed while
// they are read, against the same picture read and adopted (transformed
// whole): the very spectrum and views, on the split transform's path, for
// rows read straight into the field and rows converted, with and without
// missing cells. A load that fails after its rows went into the transform
// leaves the model's spectrum that of the picture it holds, a stroke on it
// included.
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "EXPLORER_MODEL.h"
#include "VIEW_TABLE.h"
#include "FIELD_FILE.h"
#include "REAL_FFT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "fft_reference.h"
#include "temp_dir.h"

namespace {

// Transforms planned while it lives take the split path, as big ones do.
class SPLIT_PATH {
 public:
  SPLIT_PATH() : _before(REAL_FFT::splitFrom()) { REAL_FFT::splitFrom(1); }
  ~SPLIT_PATH() { REAL_FFT::splitFrom(_before); }

 private:
  long long _before;
};

void writeNpy(const std::string& name, const FIELD_2D& field) {
  FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr) << name;
  std::string reason;
  const bool written = writeDataFile(file, DATA_FILE_KIND::NPY, field, reason);
  ASSERT_EQ(std::fclose(file), 0) << name;
  ASSERT_TRUE(written) << reason;
}

void expectSameSpectrum(const EXPLORER_MODEL& got, const EXPLORER_MODEL& expected,
                        const std::string& what) {
  const REAL_FFT& a = got.spectrum();
  const REAL_FFT& b = expected.spectrum();
  ASSERT_EQ(a.xRes(), b.xRes()) << what;
  ASSERT_EQ(a.yRes(), b.yRes()) << what;
  for (long long i = 0; i < a.halfCells(); i++) {
    ASSERT_EQ(a.half()[i], b.half()[i]) << what << ": element " << i;
  }
}

TEST(ModelLoading, RowsTransformedWhileReadGiveTheSpectrumOfTheWholeTransform) {
  SPLIT_PATH split;
  addScientificFormats();
  TempDir folder;
  // {width, height, missing cells}: 37-wide rows are read into a buffer and
  // converted, 1100-wide ones straight into the field
  const int cases[][3] = {{37, 23, 0}, {1100, 9, 0}, {37, 23, 2}, {1100, 9, 2}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c[0]) + " x " + std::to_string(c[1]) + ", " +
                             std::to_string(c[2]) + " missing";
    FIELD_2D f = lopsidedField(c[0], c[1], 9);
    if (c[2] > 0) {
      f(3, 1) = std::numeric_limits<float>::quiet_NaN();
      f(c[0] - 1, c[1] - 2) = std::numeric_limits<float>::infinity();
    }
    const std::string file = folder.file("field.npy");
    writeNpy(file, f);

    EXPLORER_MODEL loaded;
    std::string error;
    int readWidth = 0;
    ASSERT_TRUE(loaded.load(file, error, 8, [&](int w, int) { readWidth = w; })) << error;
    EXPECT_EQ(readWidth, c[0]) << what;
    EXPECT_EQ(loaded.missingCells(), c[2]) << what;

    EXPLORER_MODEL adopted;
    LOADED_FIELD picture;
    ASSERT_TRUE(readFieldFile(file, picture, error)) << error;
    adopted.adopt(std::move(picture), file);
    expectSameSpectrum(loaded, adopted, what);

    FIELD_2D got, expected;
    VIEW_RANGE gotRange, expectedRange;
    computeView(loaded, VIEW::MAGNITUDE, got, gotRange);
    computeView(adopted, VIEW::MAGNITUDE, expected, expectedRange);
    ASSERT_EQ(got.totalCells(), expected.totalCells()) << what;
    for (int i = 0; i < got.totalCells(); i++) {
      ASSERT_EQ(got[i], expected[i]) << what << ": magnitude cell " << i;
    }
    EXPECT_EQ(gotRange.high, expectedRange.high) << what;
  }
}

TEST(ModelLoading, AFailedLoadLeavesTheSpectrumOfThePictureHeld) {
  SPLIT_PATH split;
  addScientificFormats();
  TempDir folder;
  const FIELD_2D f = lopsidedField(41, 17, 10);
  writeNpy(folder.file("held.npy"), f);
  // read whole, its rows shown to the transform, then refused: no finite cell
  FIELD_2D empty(30, 12);
  for (int i = 0; i < empty.totalCells(); i++) empty[i] = std::numeric_limits<float>::quiet_NaN();
  writeNpy(folder.file("nothing.npy"), empty);

  // a stroke before each failure: its spectrum is due when the load fails
  EXPLORER_MODEL expected;
  std::string error;
  ASSERT_TRUE(expected.load(folder.file("held.npy"), error, 8)) << error;
  ASSERT_TRUE(expected.paint(12, 5, 2, 3.0f));
  // refused after its rows were shown, and refused before any row was read
  for (const char* refused : {"nothing.npy", "absent.npy"}) {
    EXPLORER_MODEL model;
    ASSERT_TRUE(model.load(folder.file("held.npy"), error, 8)) << error;
    ASSERT_TRUE(model.paint(12, 5, 2, 3.0f));
    EXPECT_FALSE(model.load(folder.file(refused), error, 8)) << refused;
    EXPECT_EQ(model.xRes(), 41) << refused;
    expectSameSpectrum(model, expected, std::string("after the failed load of ") + refused);
  }
  EXPECT_NE(error.find("absent.npy"), std::string::npos) << error;
}

}  // namespace
