// Moving and copying fields, normalize against its rule, and the grey level of every byte value
// through the PNG reader's conversion tables: each must be the very float of the reference
// arithmetic (byte / 255 in double for grey, the float mean of the three
// channel levels for colour), in every colour type.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <utility>
#include <vector>

#include "FIELD_2D.h"
#include "test_support.h"

namespace {

TEST(FieldMove, ConstructionTakesTheCellsAndEmptiesTheSource) {
  FIELD_2D source = fieldFromRows({{1, 2, 3}, {4, 5, 6}});
  const float* cells = source.data();
  FIELD_2D moved(std::move(source));
  EXPECT_EQ(moved.xRes(), 3);
  EXPECT_EQ(moved.yRes(), 2);
  EXPECT_EQ(moved.data(), cells);
  EXPECT_EQ(moved(2, 1), 6.0f);
  EXPECT_EQ(source.xRes(), 0);
  EXPECT_EQ(source.yRes(), 0);
  EXPECT_EQ(source.totalCells(), 0);
  EXPECT_EQ(source.data(), nullptr);
}

TEST(FieldMove, AssignmentReplacesSizeAndCells) {
  FIELD_2D target(5, 7);
  target = 9.0f;
  FIELD_2D source = fieldFromRows({{1, 2}, {3, 4}, {5, 6}});
  target = std::move(source);
  EXPECT_EQ(target.xRes(), 2);
  EXPECT_EQ(target.yRes(), 3);
  EXPECT_EQ(target.totalCells(), 6);
  EXPECT_EQ(target(0, 2), 5.0f);
  EXPECT_EQ(target(1, 0), 2.0f);
  EXPECT_EQ(source.data(), nullptr);

  // a moved-from field is usable again, like a default one
  source = target;
  EXPECT_EQ(source(1, 2), 6.0f);
}

TEST(FieldMove, SelfAssignmentKeepsTheCells) {
  FIELD_2D field = fieldFromRows({{1, 2}, {3, 4}});
  FIELD_2D& alias = field;
  field = std::move(alias);
  EXPECT_EQ(field.xRes(), 2);
  EXPECT_EQ(field(1, 1), 4.0f);
}

// Copy assignment writes over a field of the same size without reallocating
// and must still replace every cell; another size takes the new size.
TEST(FieldCopy, AssignmentOverEverySizeReplacesEveryCell) {
  const FIELD_2D source = fieldFromRows({{1, 2, 3}, {4, 5, 6}});
  FIELD_2D same(3, 2);
  same = -7.0f;
  const float* cells = same.data();
  same = source;
  EXPECT_EQ(same.data(), cells);
  FIELD_2D wider(4, 2);
  wider = -7.0f;
  FIELD_2D empty;
  for (FIELD_2D* target : {&same, &wider, &empty}) {
    *target = source;
    ASSERT_EQ(target->xRes(), 3);
    ASSERT_EQ(target->yRes(), 2);
    for (int i = 0; i < 6; i++) EXPECT_EQ((*target)[i], source[i]) << "cell " << i;
  }
  // and an empty source empties the target
  same = FIELD_2D();
  EXPECT_EQ(same.totalCells(), 0);
}

// normalize against a plain reading of its rule, cell by cell in order: the
// minimum starts at cell 0 and the maximum at 0, NaN cells are passed over,
// equal extremes give zeros. Lengths around the interleaving of the search
// catch a lost tail or run.
std::vector<float> referenceNormalize(std::vector<float> cells) {
  float low = cells[0];
  float high = 0.0f;
  for (float v : cells) {
    if (v < low)
      low = v;
    if (v > high)
      high = v;
  }
  const float scale = 1.0f / (high - low);
  for (float& v : cells) v = high > low ? (v - low) * scale : 0.0f;
  return cells;
}

TEST(FieldNormalize, MatchesTheRuleForEveryLengthAndPlaceOfTheExtremes) {
  const float nan = std::nanf("");
  for (int length : {1, 3, 7, 8, 9, 15, 16, 17, 31, 100}) {
    for (int place = 0; place < length; place++) {
      std::vector<float> base(length);
      for (int i = 0; i < length; i++) base[i] = 0.25f + 0.01f * ((i * 7) % 11);
      std::vector<float> low = base, high = base, nanAt = base, negative = base;
      low[place] = -3.0f;  // the minimum anywhere, the tail included
      high[place] = 9.5f;  // the maximum anywhere
      nanAt[place] = nan;  // a NaN passed over, or carried through from cell 0
      for (float& v : negative) v = -v;
      negative[place] = -0.125f;  // every cell negative: the maximum stays 0
      for (const auto& cells : {low, high, nanAt, negative}) {
        FIELD_2D field(length, 1);
        for (int i = 0; i < length; i++) field[i] = cells[i];
        field.normalize();
        const std::vector<float> expected = referenceNormalize(cells);
        for (int i = 0; i < length; i++) {
          if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(field[i]))
                << length << " cells, place " << place << ", cell " << i;
          else
            EXPECT_EQ(field[i], expected[i])
                << length << " cells, place " << place << ", cell " << i;
        }
      }
    }
  }
}

// 256 pixels wide, one row: pixel x carries byte x in its first channel and
// other, lopsided bytes in the others, so a swapped channel shows.
struct LevelCase {
  const char* name;
  int colorType;
  int channels;
};

class GreyLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(GreyLevels, EveryByteValueGivesTheReferenceFloat) {
  const LevelCase& c = GetParam();
  std::vector<unsigned char> row;
  for (int x = 0; x < 256; x++) {
    const int bytes[4] = {x, (255 - x) ^ 0x35, (x * 7 + 3) % 256, (x * 11) % 256};
    for (int k = 0; k < c.channels; k++) row.push_back(static_cast<unsigned char>(bytes[k]));
  }
  TempDir dir;
  writeTestPng(dir.file("levels.png"), 256, 1, 8, c.colorType, false, {row});
  FIELD_2D field;
  field.readPNG(dir.file("levels.png"));
  ASSERT_EQ(field.xRes(), 256);
  for (int x = 0; x < 256; x++) {
    const unsigned char* pixel = &row[x * c.channels];
    float expected;
    if (c.channels <= 2)
      expected = static_cast<float>(pixel[0] / 255.0);
    else
      expected = ((pixel[0] / 255.0f + pixel[1] / 255.0f) + pixel[2] / 255.0f) / 3.0f;
    EXPECT_EQ(field(x, 0), expected) << "pixel " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, GreyLevels,
                         testing::Values(LevelCase{"grey", PNG_COLOR_TYPE_GRAY, 1},
                                         LevelCase{"greyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 2},
                                         LevelCase{"rgb", PNG_COLOR_TYPE_RGB, 3},
                                         LevelCase{"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 4}),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
