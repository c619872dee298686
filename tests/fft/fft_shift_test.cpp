// The quadrant shift: explicit rows and columns of odd length, the general
// rule on lopsided sizes, and shift twice as the identity on even sizes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FIELD_2D_FFT.h"
#include "fft_reference.h"

namespace {

// Runs FIELD_2D_FFT::shift in place and compares the result with hand-written cells, with the
// index rule in shiftedSource, and with the untouched original after a second shift. Each suite
// takes its sizes as test parameters, so a new size is one more entry in its list.
struct ShiftCase {
  const char* name;
  int x;
  int y;
  std::vector<float> before;  // row by row
  std::vector<float> after;
};

// googletest finds this overload by argument type and prints the name in place of the raw bytes.
void PrintTo(const ShiftCase& c, std::ostream* os) {
  *os << c.name;
}

class ShiftTableTest : public testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftTableTest, MovesCellsAsListed) {
  const ShiftCase& c = GetParam();
  FIELD_2D f(c.x, c.y);
  // Both lists need x * y entries, since they are indexed up to totalCells().
  for (int i = 0; i < f.totalCells(); i++) f[i] = c.before[i];
  FIELD_2D_FFT::shift(f);
  ASSERT_EQ(f.xRes(), c.x);
  ASSERT_EQ(f.yRes(), c.y);
  for (int i = 0; i < f.totalCells(); i++) EXPECT_EQ(f[i], c.after[i]) << "cell " << i;
}

// In ThreeByTwo, cell (0, 0) comes from column (0 + 3 / 2) % 3 = 1 and row (0 + 2 / 2) % 2 = 1,
// which is index 1 + 1 * 3 = 4.
INSTANTIATE_TEST_SUITE_P(
    Fields, ShiftTableTest,
    testing::Values(ShiftCase{"Row3", 3, 1, {10, 11, 12}, {11, 12, 10}},
                    ShiftCase{"Row5", 5, 1, {0, 1, 2, 3, 4}, {2, 3, 4, 0, 1}},
                    ShiftCase{"Column3", 1, 3, {10, 11, 12}, {11, 12, 10}},
                    ShiftCase{"Column5", 1, 5, {0, 1, 2, 3, 4}, {2, 3, 4, 0, 1}},
                    ShiftCase{"Single", 1, 1, {7}, {7}}, ShiftCase{"Row2", 2, 1, {1, 2}, {2, 1}},
                    // 3 wide, 2 high: columns rotate by one, the rows swap
                    ShiftCase{"ThreeByTwo", 3, 2, {0, 1, 2, 3, 4, 5}, {4, 5, 3, 1, 2, 0}}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

class ShiftRuleTest : public testing::TestWithParam<Size> {};

TEST_P(ShiftRuleTest, EveryCellComesFromHalfAGridAway) {
  const FIELD_2D original = lopsidedField(GetParam().x, GetParam().y, 5);
  FIELD_2D f(original);
  FIELD_2D_FFT::shift(f);
  for (int y = 0; y < f.yRes(); y++)
    for (int x = 0; x < f.xRes(); x++)
      EXPECT_EQ(f(x, y), original(shiftedSource(x, f.xRes()), shiftedSource(y, f.yRes())))
          << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShiftRuleTest,
                         testing::Values(Size{4, 4}, Size{5, 5}, Size{6, 3}, Size{3, 6}, Size{7, 4},
                                         Size{2, 9}),
                         sizeName);

class ShiftTwiceTest : public testing::TestWithParam<Size> {};

// Two moves by n / 2 add up to n only when n is even; for n = 5 they add up to 4.
TEST_P(ShiftTwiceTest, RestoresEvenSizes) {
  const FIELD_2D original = lopsidedField(GetParam().x, GetParam().y, 6);
  FIELD_2D f(original);
  FIELD_2D_FFT::shift(f);
  // A shift that did nothing would also pass the final comparison, so some cell must change first.
  bool moved = false;
  for (int i = 0; i < f.totalCells(); i++) moved = moved || f[i] != original[i];
  EXPECT_TRUE(moved);
  FIELD_2D_FFT::shift(f);
  for (int i = 0; i < f.totalCells(); i++) EXPECT_EQ(f[i], original[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(EvenSizes, ShiftTwiceTest,
                         testing::Values(Size{4, 4}, Size{6, 2}, Size{2, 8}, Size{8, 6}), sizeName);

}  // namespace
