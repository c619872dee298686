// The view pyramid against loops written here: every level the 2 x 2
// pooling of the one below (NaN skipped), a level's cell the mean, largest
// or farthest value of the whole block of level-0 cells under it, on odd and
// lopsided sizes; an edit pooled again over its box only gives what a fresh
// build gives, found by comparison or given as rows; a coarse level made
// from bands of rows, without level 0, is the very level a whole build
// pools, and a pyramid started from it has the same levels above, started
// again at that level without new levels; and the level chosen for a zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "VIEW_PYRAMID.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

FIELD_2D randomField(int w, int h, unsigned seed, double nanShare = 0) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0, 1);
  std::uniform_real_distribution<double> share(0, 1);
  FIELD_2D f(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f(x, y) = share(random) < nanShare ? kNaN : value(random);
  return f;
}

// The pooled value of a list of cells, by the definitions.
float reference(POOLING pooling, const std::vector<float>& cells) {
  std::vector<float> numbers;
  for (float c : cells)
    if (!std::isnan(c))
      numbers.push_back(c);
  if (numbers.empty())
    return kNaN;
  if (pooling == POOLING::MEAN) {
    double sum = 0;
    for (float c : numbers) sum += c;
    return static_cast<float>(sum / numbers.size());
  }
  float best = numbers[0];
  for (float c : numbers) {
    if (pooling == POOLING::LARGEST && c > best)
      best = c;
    if (pooling == POOLING::FARTHEST && std::fabs(c - 0.5f) > std::fabs(best - 0.5f))
      best = c;
  }
  return best;
}

// The cells of level 0 under cell (x, y) of level `level`.
std::vector<float> block(const FIELD_2D& f, int level, int x, int y) {
  std::vector<float> cells;
  const int side = 1 << level;
  for (int j = y * side; j < std::min(f.yRes(), (y + 1) * side); j++)
    for (int i = x * side; i < std::min(f.xRes(), (x + 1) * side); i++) cells.push_back(f(i, j));
  return cells;
}

bool same(float a, float b, float tolerance) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= tolerance;
}

VIEW_PYRAMID built(const FIELD_2D& f, POOLING pooling) {
  VIEW_PYRAMID pyramid;
  FIELD_2D values = f;
  pyramid.replace(values, pooling);
  return pyramid;
}

const POOLING kPoolings[] = {POOLING::MEAN, POOLING::LARGEST, POOLING::FARTHEST};
const int kSizes[][2] = {{1, 1}, {2, 2}, {7, 5}, {1, 9}, {13, 1}, {17, 3}, {32, 16}, {33, 20}};

TEST(ViewPyramid, LevelSizesHalveRoundedUpDownToOneCell) {
  const VIEW_PYRAMID pyramid = built(randomField(17, 3, 1), POOLING::MEAN);
  const int expected[][2] = {{17, 3}, {9, 2}, {5, 1}, {3, 1}, {2, 1}, {1, 1}};
  ASSERT_EQ(pyramid.levels(), 6);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(pyramid.level(i).xRes(), expected[i][0]) << i;
    EXPECT_EQ(pyramid.level(i).yRes(), expected[i][1]) << i;
  }
  EXPECT_EQ(built(randomField(1, 1, 1), POOLING::MEAN).levels(), 1);
}

TEST(ViewPyramid, EveryLevelPoolsTwoByTwoOfTheOneBelowWithNaNSkipped) {
  for (POOLING pooling : kPoolings) {
    for (const auto& size : kSizes) {
      const FIELD_2D f = randomField(size[0], size[1], 7 + size[0], 0.3);
      const VIEW_PYRAMID pyramid = built(f, pooling);
      for (int l = 1; l < pyramid.levels(); l++) {
        const FIELD_2D& fine = pyramid.level(l - 1);
        const FIELD_2D& coarse = pyramid.level(l);
        for (int y = 0; y < coarse.yRes(); y++)
          for (int x = 0; x < coarse.xRes(); x++) {
            std::vector<float> cells;
            for (int j = 2 * y; j < std::min(fine.yRes(), 2 * y + 2); j++)
              for (int i = 2 * x; i < std::min(fine.xRes(), 2 * x + 2); i++)
                cells.push_back(fine(i, j));
            ASSERT_TRUE(same(coarse(x, y), reference(pooling, cells), 1e-6f))
                << static_cast<int>(pooling) << " size " << size[0] << "x" << size[1] << " level "
                << l << " cell " << x << "," << y << ": " << coarse(x, y);
          }
      }
    }
  }
}

TEST(ViewPyramid, LargestAndFarthestCellsAreThoseOfTheWholeBlock) {
  for (POOLING pooling : {POOLING::LARGEST, POOLING::FARTHEST}) {
    for (const auto& size : kSizes) {
      const FIELD_2D f = randomField(size[0], size[1], 11 + size[1], 0.2);
      const VIEW_PYRAMID pyramid = built(f, pooling);
      for (int l = 0; l < pyramid.levels(); l++)
        for (int y = 0; y < pyramid.level(l).yRes(); y++)
          for (int x = 0; x < pyramid.level(l).xRes(); x++)
            ASSERT_TRUE(same(pyramid.level(l)(x, y), reference(pooling, block(f, l, x, y)), 0))
                << "level " << l << " cell " << x << "," << y;
    }
  }
}

TEST(ViewPyramid, MeanOfFullBlocksWithoutNaNIsTheBlocksMean) {
  const FIELD_2D f = randomField(64, 32, 5);
  const VIEW_PYRAMID pyramid = built(f, POOLING::MEAN);
  for (int l = 0; l < pyramid.levels(); l++)
    for (int y = 0; y < pyramid.level(l).yRes(); y++)
      for (int x = 0; x < pyramid.level(l).xRes(); x++)
        ASSERT_NEAR(pyramid.level(l)(x, y), reference(POOLING::MEAN, block(f, l, x, y)), 1e-5)
            << "level " << l << " cell " << x << "," << y;
}

TEST(ViewPyramid, NaNOnlyBlocksStayNaNAndOthersIgnoreTheirNaN) {
  FIELD_2D f(6, 4);
  f = 0.25f;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 2; x++) f(x, y) = kNaN;  // level 1 column 0: NaN only
  f(2, 0) = kNaN;
  f(3, 0) = 1.0f;
  for (POOLING pooling : kPoolings) {
    const VIEW_PYRAMID pyramid = built(f, pooling);
    EXPECT_TRUE(std::isnan(pyramid.level(1)(0, 0)));
    EXPECT_TRUE(std::isnan(pyramid.level(1)(0, 1)));
    // cells (2,0) NaN, (3,0) 1, (2,1) and (3,1) 0.25
    const float expected = pooling == POOLING::MEAN ? 0.5f : 1.0f;
    EXPECT_FLOAT_EQ(pyramid.level(1)(1, 0), expected) << static_cast<int>(pooling);
    EXPECT_FALSE(std::isnan(pyramid.level(2)(0, 0)));
  }
}

TEST(ViewPyramid, FarthestKeepsTheSignOfTheLargestMagnitude) {
  FIELD_2D f(2, 1);
  f(0, 0) = 0.9f;   // +0.4
  f(1, 0) = 0.05f;  // -0.45
  EXPECT_FLOAT_EQ(built(f, POOLING::FARTHEST).level(1)(0, 0), 0.05f);
  EXPECT_FLOAT_EQ(built(f, POOLING::LARGEST).level(1)(0, 0), 0.9f);
}

TEST(ViewPyramid, AnEditPooledOverItsBoxGivesWhatAFreshBuildGives) {
  for (POOLING pooling : kPoolings) {
    FIELD_2D f = randomField(37, 23, 3, 0.1);
    VIEW_PYRAMID pyramid = built(f, pooling);
    const CELL_BOX edits[] = {{5, 7, 6, 8}, {30, 0, 37, 3}, {0, 20, 4, 23}, {12, 9, 19, 15}};
    for (const CELL_BOX& edit : edits) {
      for (int y = edit.y0; y < edit.y1; y++)
        for (int x = edit.x0; x < edit.x1; x++) f(x, y) = (x * 7 + y) % 3 == 0 ? kNaN : 0.01f * x;
      FIELD_2D values = f;
      const CELL_BOX changed = pyramid.replace(values, pooling);
      EXPECT_FALSE(changed.empty());
      EXPECT_GE(changed.x0, edit.x0);
      EXPECT_LE(changed.x1, edit.x1);
      EXPECT_GE(changed.y0, edit.y0);
      EXPECT_LE(changed.y1, edit.y1);
      const VIEW_PYRAMID fresh = built(f, pooling);
      ASSERT_EQ(pyramid.levels(), fresh.levels());
      for (int l = 0; l < fresh.levels(); l++)
        for (int i = 0; i < fresh.level(l).totalCells(); i++)
          ASSERT_TRUE(same(pyramid.level(l)[i], fresh.level(l)[i], 0))
              << "level " << l << " cell " << i;
    }
    FIELD_2D again = f;
    EXPECT_TRUE(pyramid.replace(again, pooling).empty()) << "nothing changed";
  }
}

// Edits given as their rows (a band wider than the edit, junk in it outside
// the edit's box, which must stay out of level 0): the pyramid of the
// edited field, and the box returned is the edit's.
TEST(ViewPyramid, AnEditGivenAsItsRowsGivesWhatAFreshBuildGives) {
  for (POOLING pooling : kPoolings) {
    FIELD_2D f = randomField(37, 23, 4, 0.1);
    VIEW_PYRAMID pyramid = built(f, pooling);
    // a cell, the top right corner, the bottom left, a block, whole rows
    const CELL_BOX edits[] = {
        {5, 7, 6, 8}, {30, 20, 37, 23}, {0, 0, 4, 3}, {12, 9, 19, 15}, {0, 10, 37, 12}};
    for (const CELL_BOX& edit : edits) {
      for (int y = edit.y0; y < edit.y1; y++)
        for (int x = edit.x0; x < edit.x1; x++) f(x, y) = (x * 5 + y) % 4 == 0 ? kNaN : 0.02f * y;
      const int y0 = std::max(0, edit.y0 - 2);
      const int y1 = std::min(f.yRes(), edit.y1 + 1);
      FIELD_2D rows(f.xRes(), y1 - y0);
      for (int y = y0; y < y1; y++)
        for (int x = 0; x < f.xRes(); x++) {
          const bool inside = edit.x0 <= x && x < edit.x1 && edit.y0 <= y && y < edit.y1;
          rows(x, y - y0) = inside ? f(x, y) : 7.0f;
        }
      const CELL_BOX changed = pyramid.replaceRows(rows, y0, edit);
      EXPECT_EQ(changed.x0, edit.x0);
      EXPECT_EQ(changed.x1, edit.x1);
      EXPECT_EQ(changed.y0, edit.y0);
      EXPECT_EQ(changed.y1, edit.y1);
      const VIEW_PYRAMID fresh = built(f, pooling);
      ASSERT_EQ(pyramid.levels(), fresh.levels());
      for (int l = 0; l < fresh.levels(); l++)
        for (int i = 0; i < fresh.level(l).totalCells(); i++)
          ASSERT_TRUE(same(pyramid.level(l)[i], fresh.level(l)[i], 0))
              << "level " << l << " cell " << i << " after the edit at " << edit.x0 << ", "
              << edit.y0;
    }
  }
}

// The rows of f a band asks for, counting the calls and the rows given.
struct ROWS_FROM {
  const FIELD_2D& f;
  std::vector<int> given;  // times each level-0 row was asked for
  LEVEL0_ROWS rows() {
    given.assign(static_cast<size_t>(f.yRes()), 0);
    return [this](int y0, FIELD_2D& rows) {
      EXPECT_EQ(rows.xRes(), f.xRes());
      for (int y = 0; y < rows.yRes(); y++) {
        given[static_cast<size_t>(y0 + y)]++;
        for (int x = 0; x < f.xRes(); x++) rows(x, y) = f(x, y0 + y);
      }
    };
  }
};

TEST(ViewPyramid, ACoarseLevelFromBandsOfRowsIsTheLevelOfTheWholeBuild) {
  // odd, lopsided and a tall one, so that bands end short at the top
  const int sizes[][2] = {{37, 23}, {5, 70}, {64, 33}, {1, 9}, {300, 7}};
  for (POOLING pooling : kPoolings) {
    for (const auto& size : sizes) {
      const FIELD_2D f = randomField(size[0], size[1], 11 + size[0], 0.15);
      const VIEW_PYRAMID whole = built(f, pooling);
      for (int level = 0; level < whole.levels(); level++) {
        ROWS_FROM from{f, {}};
        FIELD_2D coarse;
        pooledLevel(f.xRes(), f.yRes(), level, pooling, from.rows(), coarse);
        ASSERT_EQ(coarse.xRes(), whole.level(level).xRes());
        ASSERT_EQ(coarse.yRes(), whole.level(level).yRes());
        EXPECT_EQ(levelSide(f.xRes(), level), coarse.xRes());
        for (int i = 0; i < coarse.totalCells(); i++)
          ASSERT_TRUE(same(coarse[i], whole.level(level)[i], 0))
              << size[0] << " x " << size[1] << " level " << level << " cell " << i;
        for (int y = 0; y < f.yRes(); y++) EXPECT_EQ(from.given[y], 1) << "row " << y;
      }
    }
  }
}

TEST(ViewPyramid, APyramidStartedAtACoarseLevelIsMadeWholeByTheNextReplace) {
  for (POOLING pooling : kPoolings) {
    const FIELD_2D f = randomField(45, 19, 5, 0.1);
    const VIEW_PYRAMID whole = built(f, pooling);
    const int first = 2;
    ROWS_FROM from{f, {}};
    FIELD_2D coarse;
    pooledLevel(f.xRes(), f.yRes(), first, pooling, from.rows(), coarse);
    VIEW_PYRAMID pyramid;
    const CELL_BOX changed = pyramid.startAt(coarse, first, f.xRes(), f.yRes(), pooling);
    EXPECT_EQ(coarse.totalCells(), 0);
    EXPECT_EQ(changed.x1, 45);
    EXPECT_EQ(changed.y1, 19);
    EXPECT_EQ(pyramid.finestMade(), first);
    EXPECT_EQ(pyramid.xRes(), 45);
    EXPECT_EQ(pyramid.yRes(), 19);
    ASSERT_EQ(pyramid.levels(), whole.levels());
    EXPECT_EQ(pyramid.level(0).totalCells(), 0) << "level 0 is never held";
    for (int l = first; l < whole.levels(); l++)
      for (int i = 0; i < whole.level(l).totalCells(); i++)
        ASSERT_TRUE(same(pyramid.level(l)[i], whole.level(l)[i], 0)) << "level " << l;
    // the same values given whole: every level made, all of it new
    FIELD_2D values = f;
    const CELL_BOX all = pyramid.replace(values, pooling);
    EXPECT_EQ(all.x0, 0);
    EXPECT_EQ(all.y0, 0);
    EXPECT_EQ(all.x1, 45);
    EXPECT_EQ(all.y1, 19);
    EXPECT_EQ(pyramid.finestMade(), 0);
    for (int l = 0; l < whole.levels(); l++)
      for (int i = 0; i < whole.level(l).totalCells(); i++)
        ASSERT_TRUE(same(pyramid.level(l)[i], whole.level(l)[i], 0)) << "level " << l;
  }
}

// Started again at the same level with new values: the level it replaces
// comes back to be filled next time, and the levels are those of a whole
// build of the new values; started at another level, nothing comes back.
TEST(ViewPyramid, APyramidStartedAgainAtItsLevelGivesTheOldLevelBack) {
  for (POOLING pooling : kPoolings) {
    const FIELD_2D f = randomField(45, 19, 6, 0.1);
    const FIELD_2D g = randomField(45, 19, 7, 0.2);
    const int first = 1;
    VIEW_PYRAMID pyramid;
    FIELD_2D coarse;
    ROWS_FROM fromF{f, {}};
    pooledLevel(f.xRes(), f.yRes(), first, pooling, fromF.rows(), coarse);
    const FIELD_2D levelOfF = coarse;
    pyramid.startAt(coarse, first, f.xRes(), f.yRes(), pooling);
    ROWS_FROM fromG{g, {}};
    pooledLevel(g.xRes(), g.yRes(), first, pooling, fromG.rows(), coarse);
    const CELL_BOX changed = pyramid.startAt(coarse, first, g.xRes(), g.yRes(), pooling);
    EXPECT_EQ(changed.x1, 45);
    EXPECT_EQ(changed.y1, 19);
    ASSERT_EQ(coarse.totalCells(), levelOfF.totalCells()) << "the old level given back";
    for (int i = 0; i < coarse.totalCells(); i++)
      ASSERT_TRUE(same(coarse[i], levelOfF[i], 0)) << "cell " << i;
    const VIEW_PYRAMID whole = built(g, pooling);
    for (int l = first; l < whole.levels(); l++)
      for (int i = 0; i < whole.level(l).totalCells(); i++)
        ASSERT_TRUE(same(pyramid.level(l)[i], whole.level(l)[i], 0)) << "level " << l;
    // another level: the pyramid is laid out anew
    FIELD_2D coarser;
    pooledLevel(g.xRes(), g.yRes(), first + 1, pooling, fromG.rows(), coarser);
    pyramid.startAt(coarser, first + 1, g.xRes(), g.yRes(), pooling);
    EXPECT_EQ(coarser.totalCells(), 0);
    EXPECT_EQ(pyramid.finestMade(), first + 1);
    EXPECT_EQ(pyramid.level(first).totalCells(), 0);
  }
}

TEST(ViewPyramid, DifferingBoxBoundsTheChangedCells) {
  const FIELD_2D a = randomField(40, 30, 9, 0.1);
  FIELD_2D b = a;
  EXPECT_TRUE(differingBox(a, b).empty());
  b(3, 17) = 2;
  b(29, 4) = kNaN;
  const CELL_BOX box = differingBox(a, b);
  EXPECT_EQ(box.x0, 3);
  EXPECT_EQ(box.x1, 30);
  EXPECT_EQ(box.y0, 4);
  EXPECT_EQ(box.y1, 18);
}

TEST(ViewPyramid, ABoxAtALevelHoldsTheCellsPoolingIt) {
  const CELL_BOX box = {5, 8, 6, 17};
  for (int level = 0; level < 6; level++) {
    const CELL_BOX at = boxAtLevel(box, level);
    const int side = 1 << level;
    EXPECT_EQ(at.x0, 5 / side);
    EXPECT_EQ(at.x1, 5 / side + 1);
    EXPECT_EQ(at.y0, 8 / side);
    EXPECT_EQ(at.y1, 16 / side + 1);
  }
}

TEST(ViewPyramid, TheLevelDrawnForAZoom) {
  const struct {
    double cellsPerPixel;
    int levels;
    int mean;     // coarsest level with at least one cell a pixel
    int largest;  // finest level whose cells are a pixel wide
  } cases[] = {{0.25, 8, 0, 0}, {1, 8, 0, 0},    {1.5, 8, 0, 1},  {2, 8, 1, 1}, {3.9, 8, 1, 2},
               {4, 8, 2, 2},    {59.6, 8, 5, 6}, {1000, 8, 7, 7}, {3, 1, 0, 0}, {100, 3, 2, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(levelOfDetail(c.cellsPerPixel, c.levels, false), c.mean) << c.cellsPerPixel;
    EXPECT_EQ(levelOfDetail(c.cellsPerPixel, c.levels, true), c.largest) << c.cellsPerPixel;
    // the rule itself: mean cells per pixel at least 1 (or level 0), largest cells at most 1 pixel
    const double meanCells = c.cellsPerPixel / std::pow(2.0, c.mean);
    EXPECT_TRUE(c.mean == 0 || meanCells >= 1) << c.cellsPerPixel;
    EXPECT_TRUE(c.mean == c.levels - 1 || meanCells < 2) << c.cellsPerPixel;
  }
}

}  // namespace
