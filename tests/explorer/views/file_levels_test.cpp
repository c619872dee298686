// The picture pane of an OME-Zarr written by zarr-python: its coarse levels
// are the file's own (level 1 a checkerboard that pooling level 0, a gentle
// slope, could never give; level 2 a ramp), mapped as the picture view maps
// level 0, missing cells NaN, rows flipped as read; the levels above them
// pooled from the file's coarsest; the spectrum's levels pooled from its own
// level 0 as for any file. A store whose level 1 is no exact halving gets
// the levels made here, and says so; a painted picture no longer has them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EXPLORER_MODEL.h"
#include "PANE_VIEW.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

const int kW = 64, kH = 48;  // lopsided: a transpose or a flip shows

// Level 0 a slope; level 1 (32 x 24) a checkerboard with one NaN; level 2
// (16 x 12) a ramp. `level1` is the shape of level 1 as written.
std::string omeScript(const std::string& level1) {
  return "import numpy as np, zarr\n"
         "g = zarr.open_group('ome.zarr', mode='w')\n"
         "y, x = np.mgrid[0:48, 0:64]\n"
         "l0 = (0.5 + 0.001 * x + 0.002 * y).astype('<f4')\n"
         "h1, w1 = " +
         level1 +
         "\n"
         "l1 = (np.indices((h1, w1)).sum(0) % 2 + 0.25 + 0.01 * np.arange(w1)).astype('<f4')\n"
         "l1[3, 5] = np.nan\n"
         "l2 = (np.arange(12 * 16).reshape(12, 16) / 100).astype('<f4')\n"
         "for k, a in enumerate([l0, l1, l2]):\n"
         "    g.create_dataset(str(k), data=a, chunks=(16, 16), fill_value=None)\n"
         "g.attrs['multiscales'] = [{'version': '0.4', 'axes': [{'name': 'y'}, {'name': 'x'}],\n"
         "                           'datasets': [{'path': str(k)} for k in range(3)]}]\n";
}

// The file's values by their definitions, row r from the top.
float level0(int x, int r) {
  return static_cast<float>(0.5 + 0.001 * x + 0.002 * r);
}
float level1(int x, int r) {
  if (r == 3 && x == 5)
    return std::nanf("");
  return static_cast<float>((x + r) % 2 + 0.25 + 0.01 * x);
}
float level2(int x, int r) {
  return static_cast<float>((r * 16 + x) / 100.0);
}

bool sameCell(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-6f;
}

class FileLevels : public testing::Test {
 protected:
  void load(const std::string& level1Shape) {
    std::string output;
    ASSERT_TRUE(runPythonScript(omeScript(level1Shape), folder.path(), output)) << output;
    std::string error;
    ASSERT_TRUE(model.load(folder.file("ome.zarr"), error, 64)) << error;
    ASSERT_EQ(model.xRes(), kW);
    ASSERT_EQ(model.yRes(), kH);
    // the picture view maps data through level 0's extremes
    low = level0(0, 0);
    high = level0(kW - 1, kH - 1);
  }
  float mapped(float v) const { return static_cast<float>((v - low) / (high - low)); }

  TempDir folder;
  EXPLORER_MODEL model;
  double low = 0, high = 1;
};

TEST_F(FileLevels, ThePicturesCoarseLevelsAreTheFilesOwn) {
  load("24, 32");
  PANE_VIEW pane;
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, 0));
  const VIEW_PYRAMID& pyramid = pane.pyramid();
  ASSERT_EQ(pyramid.finestMade(), 0);
  ASSERT_GE(pyramid.levels(), 4);
  const FIELD_2D& one = pyramid.level(1);
  const FIELD_2D& two = pyramid.level(2);
  ASSERT_EQ(one.xRes(), 32);
  ASSERT_EQ(one.yRes(), 24);
  int mismatches = 0;
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++)  // field row y is the file's row 23 - y
      mismatches += !sameCell(one(x, y), mapped(level1(x, 23 - y)));
  EXPECT_EQ(mismatches, 0) << "level 1 is not the file's";
  EXPECT_TRUE(std::isnan(one(5, 20)));
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 16; x++)
      EXPECT_TRUE(sameCell(two(x, y), mapped(level2(x, 11 - y)))) << x << ", " << y;
  // level 3 pools the file's level 2, the mean of each 2 x 2 block
  const FIELD_2D& three = pyramid.level(3);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      const double mean = (two(2 * x, 2 * y) + two(2 * x + 1, 2 * y) + two(2 * x, 2 * y + 1) +
                           two(2 * x + 1, 2 * y + 1)) /
                          4.0;
      EXPECT_NEAR(three(x, y), mean, 1e-6) << x << ", " << y;
    }
  // level 0 stays the file's level 0
  EXPECT_TRUE(sameCell(pyramid.level(0)(7, 0), mapped(level0(7, kH - 1))));
  const std::string line = model.fileLevelsNote();
  EXPECT_NE(line.find("3 levels, shown zoomed out as the file holds them"), std::string::npos)
      << line;

  // the spectrum's levels are its own level 0's, pooled
  PANE_VIEW magnitude;
  ASSERT_TRUE(magnitude.update(model, VIEW::MAGNITUDE, 0));
  FIELD_2D values = magnitude.pyramid().level(0);
  VIEW_PYRAMID pooled;
  pooled.replace(values, magnitude.pyramid().pooling());
  for (int i = 0; i < 24 * 32; i++)
    ASSERT_TRUE(sameCell(magnitude.pyramid().level(1)[i], pooled.level(1)[i])) << i;
}

TEST_F(FileLevels, LevelsThatAreNoExactHalvingAreMadeHere) {
  load("24, 30");
  PANE_VIEW pane;
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, 0));
  FIELD_2D values = pane.pyramid().level(0);
  VIEW_PYRAMID pooled;
  pooled.replace(values, POOLING::MEAN);
  for (int level = 1; level < pooled.levels(); level++)
    for (int i = 0; i < pooled.level(level).totalCells(); i++)
      ASSERT_TRUE(sameCell(pane.pyramid().level(level)[i], pooled.level(level)[i]))
          << "level " << level << ", cell " << i;
  EXPECT_EQ(model.fileLevels(), nullptr);
  const std::string line = model.fileLevelsNote();
  EXPECT_NE(line.find("3 levels, coarser ones made here: level 1 is 30 x 24, not 32 x 24"),
            std::string::npos)
      << line;
}

TEST_F(FileLevels, APaintedPictureHasNoneOfThem) {
  load("24, 32");
  ASSERT_NE(model.fileLevels(), nullptr);
  ASSERT_TRUE(model.paint(10, 10, 3, 0.9f));
  EXPECT_EQ(model.fileLevels(), nullptr);
  // made again whole (another view first), its levels are pooled here
  PANE_VIEW pane;
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, 0));
  FIELD_2D values = pane.pyramid().level(0);
  VIEW_PYRAMID pooled;
  pooled.replace(values, POOLING::MEAN);
  for (int i = 0; i < pooled.level(1).totalCells(); i++)
    ASSERT_TRUE(sameCell(pane.pyramid().level(1)[i], pooled.level(1)[i])) << i;
}

}  // namespace
