// The real fieldexplorer, headless, on a raw field file with NaN and
// infinite cells: the Read line says how many were missing and what they
// were taken as; the saved PNGs draw them in the missing colour in a colour
// map and black in grey, the other cells as the formulas over the finite
// cells give them, and the spectrum is that of the field filled here with
// the mean of its finite cells. Also the rules for data file names that
// hold before the data writers exist: any other name gives a PNG, and a
// write that fails leaves no file of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "COLORMAP.h"
#include "explorer_reference.h"
#include "explorer_run.h"
#include "fft_reference.h"
#include "file_bytes.h"
#include "robust_support.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = FIELDEXPLORER_PATH;
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

RUN_RESULT explorer(const std::vector<std::string>& arguments, const std::string& folder) {
  return runProgram(kProgram, arguments, folder, {{"DISPLAY", ":7919"}});
}

std::string describe(const RUN_RESULT& run) {
  return "status " + std::to_string(run.status) + (run.exited ? "" : " (did not exit)") +
         "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}

// 9 x 4 cells in [-2, 3) with NaN and infinite cells at lopsided places,
// written as a raw field file (row 0 first).
struct MISSING_FIXTURE {
  int width = 9;
  int height = 4;
  std::vector<double> cells;
  bool missing(int x, int y) const { return !std::isfinite(cells[y * width + x]); }
  double mean() const {
    double sum = 0;
    int count = 0;
    for (double v : cells)
      if (std::isfinite(v))
        sum += v, count++;
    return sum / count;
  }
  FIELD_2D filled() const {
    FIELD_2D f(width, height);
    for (int i = 0; i < width * height; i++)
      f[i] = static_cast<float>(std::isfinite(cells[i]) ? cells[i] : mean());
    return f;
  }
};

MISSING_FIXTURE writeMissingField(const std::string& path) {
  MISSING_FIXTURE fixture;
  const FIELD_2D random = lopsidedField(fixture.width, fixture.height, 17);
  for (int i = 0; i < random.totalCells(); i++)
    fixture.cells.push_back(static_cast<float>(5.0 * random[i] - 2.0));
  fixture.cells[0 * 9 + 1] = kNan;
  fixture.cells[3 * 9 + 8] = kNan;
  fixture.cells[2 * 9 + 4] = kInf;
  fixture.cells[1 * 9 + 6] = -kInf;
  writeBytes(path, rawFieldFile(fixture.width, fixture.height, fixture.cells));
  return fixture;
}

TEST(MissingCellsCommandLine, ReadLineSaysTheMissingCellsAndWhatTheyWereTakenAs) {
  TempDir folder;
  const MISSING_FIXTURE fixture = writeMissingField(folder.file("holes.field"));
  const RUN_RESULT run = explorer({"--save", "magnitude=m.png", "holes.field"}, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  char mean[32];
  std::snprintf(mean, sizeof(mean), "%.6g", fixture.mean());
  const std::string expected =
      " Read holes.field: field file of 9 x 4 cells (float64, native, "
      "first row at the bottom); 4 missing cells taken as the mean " +
      std::string(mean) + "\n";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

TEST(MissingCellsCommandLine, SavedPngsDrawMissingCellsMissingAndTheRestByTheFiniteRange) {
  TempDir folder;
  const MISSING_FIXTURE fixture = writeMissingField(folder.file("holes.field"));
  double low = kInf, high = -kInf;
  for (double v : fixture.cells)
    if (std::isfinite(v))
      low = std::min(low, v), high = std::max(high, v);
  // the picture in grey (its own map) and in viridis, the magnitude of the
  // filled field, the windowed view in diverging
  const RUN_RESULT grey = explorer({"--save", "picture=grey.png", "--save", "magnitude=m.png",
                                    "--save", "windowed=w.png", "holes.field"},
                                   folder.path());
  ASSERT_TRUE(grey.exited && grey.status == 0) << describe(grey);
  const RUN_RESULT viridis =
      explorer({"--colormap", "viridis", "--save", "picture=v.png", "holes.field"}, folder.path());
  ASSERT_TRUE(viridis.exited && viridis.status == 0) << describe(viridis);

  const WRITTEN_PNG greyPng = readWrittenPng(folder.file("grey.png"));
  const WRITTEN_PNG viridisPng = readWrittenPng(folder.file("v.png"));
  const WRITTEN_PNG windowedPng = readWrittenPng(folder.file("w.png"));
  ASSERT_EQ(greyPng.width, 9);
  ASSERT_EQ(greyPng.colorType, 0);
  ASSERT_EQ(viridisPng.width, 9);
  ASSERT_EQ(viridisPng.colorType, 2);
  ASSERT_EQ(windowedPng.colorType, 2);
  const RGB8* table = colormapTable(COLORMAP::VIRIDIS);
  for (int y = 0; y < 4; y++) {
    const int row = 3 - y;  // row 0 of the field is the bottom of the picture
    for (int x = 0; x < 9; x++) {
      const uint8_t* g = greyPng.pixel(x, row);
      const uint8_t* v = viridisPng.pixel(x, row);
      const uint8_t* w = windowedPng.pixel(x, row);
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      if (fixture.missing(x, y)) {
        EXPECT_EQ(g[0], 0) << where;
        EXPECT_TRUE(v[0] == 255 && v[1] == 0 && v[2] == 255) << where;
        EXPECT_TRUE(w[0] == 255 && w[1] == 0 && w[2] == 255) << where;
        continue;
      }
      const double value = (static_cast<float>(fixture.cells[y * 9 + x]) - low) / (high - low);
      const int lowByte = byteRule(static_cast<float>(value - 1e-6));
      const int highByte = byteRule(static_cast<float>(value + 1e-6));
      EXPECT_TRUE(g[0] == lowByte || g[0] == highByte) << where << " " << int(g[0]);
      const RGB8 c = table[g[0]];
      EXPECT_TRUE(v[0] == c.r && v[1] == c.g && v[2] == c.b) << where;
      EXPECT_FALSE(w[0] == 255 && w[1] == 0 && w[2] == 255) << where;
    }
  }
  std::string first;
  EXPECT_EQ(mismatches(readWrittenPng(folder.file("m.png")),
                       modelBytes(fixture.filled(), true, MODEL_VIEW::MAGNITUDE), COLORMAP::VIRIDIS,
                       first),
            0)
      << first;
}

TEST(MissingCellsCommandLine, AFieldWithNoFiniteCellIsRefused) {
  TempDir folder;
  writeBytes(folder.file("empty.field"), rawFieldFile(3, 2, std::vector<double>(6, kNan)));
  const RUN_RESULT run = explorer({"--save", "picture=p.png", "empty.field"}, folder.path());
  EXPECT_TRUE(run.exited && run.status == 1) << describe(run);
  EXPECT_NE(run.out.find("empty.field"), std::string::npos) << run.out;
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"empty.field"});
}

TEST(DataFileNames, AnyOtherNameStillGetsAPng) {
  TempDir folder;
  writeMissingField(folder.file("holes.field"));
  const RUN_RESULT run = explorer(
      {"--save", "picture=out.dat", "--save", "phase=out.npy.png", "holes.field"}, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  for (const char* name : {"out.dat", "out.npy.png"}) {
    const std::vector<unsigned char> bytes = readBytes(folder.file(name));
    ASSERT_GE(bytes.size(), 8u) << name;
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG") << name;
  }
}

TEST(DataFileNames, AFailedDataWriteLeavesNoFileOfTheRun) {
  TempDir folder;
  writeMissingField(folder.file("holes.field"));
  for (const char* target :
       {"picture=no/such/folder/out.npy", "magnitude=gone/out.FITS", "real=gone/out.tiff"}) {
    const RUN_RESULT run =
        explorer({"--save", "picture=first.png", "--save", target, "holes.field"}, folder.path());
    EXPECT_TRUE(run.exited && run.status == 1) << target << "\n" << describe(run);
    EXPECT_NE(run.out.find("Could not write"), std::string::npos) << run.out;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"holes.field"}) << target;
  }
}

}  // namespace
