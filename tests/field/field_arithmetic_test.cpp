// FIELD_2D storage and arithmetic: construction, copies, assignment, the
// element-wise operators with their size assertions, statistics,
// normalisation and the checker pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <cmath>
#include <limits>

#include "FIELD_2D.h"
#include "test_support.h"

namespace {

// Each test builds a small field with known cells, applies one operation and compares the complete
// result, mostly through expectCells, whose list is in row-major order. The fields come from
// lopsided(), from fieldFromRows or from a sized constructor, and no state is shared between
// tests. A fatal size mismatch in expectCells returns from that helper alone, so the calling test
// goes on to its next statement. Float comparison there allows a few units in the last place,
// matches equal infinities and fails on NaN. Refused input is tested with death tests, which run
// the statement in a child process and match the assertion text, so the parent's field keeps its
// cells.
void expectCells(const FIELD_2D& field, const std::vector<float>& cells) {
  ASSERT_EQ(field.totalCells(), static_cast<int>(cells.size()));
  for (int i = 0; i < field.totalCells(); i++) EXPECT_FLOAT_EQ(field[i], cells[i]) << "cell " << i;
}

FIELD_2D lopsided() {
  // 3 x 2, every cell distinct so flips and transposes show
  return fieldFromRows({{1, 2, 3}, {4, 5, 6}});
}

}  // namespace

TEST(FieldStorage, ConstructedFieldsAreZeroOrEmpty) {
  FIELD_2D sized(3, 2);
  EXPECT_EQ(sized.xRes(), 3);
  EXPECT_EQ(sized.yRes(), 2);
  EXPECT_EQ(sized.totalCells(), 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(sized[i], 0.0f);

  FIELD_2D empty;
  EXPECT_EQ(empty.xRes(), 0);
  EXPECT_EQ(empty.yRes(), 0);
  EXPECT_EQ(empty.totalCells(), 0);
  EXPECT_EQ(empty.data(), nullptr);
}

// Fields big enough to be filled on several threads: every cell, the first
// and last of each thread's share among them, gets the value.
TEST(FieldStorage, BigFieldsAreFilledToTheLastCell) {
  // The first size has 16793603 cells. All three counts are odd, so they can't be split evenly
  // over an even number of threads. The single-column and single-row shapes catch a split that
  // relies on having many rows or many columns.
  for (const auto& size : {std::pair<int, int>{4099, 4097}, {1, 9000001}, {12000001, 1}}) {
    FIELD_2D f(size.first, size.second);
    // The constructor already left zeros, so without these marks a wipe that did nothing would
    // pass unnoticed.
    f[0] = 5.0f;
    f[f.totalCells() - 1] = 5.0f;
    f.resizeAndWipe(size.first, size.second);
    int wrong = 0;
    // Mismatches are counted, each comparison adding 0 or 1, so that a bad fill gives one failure
    // instead of millions. The count is not reset before the second loop, so a failed wipe also
    // fails the check after the fill.
    for (int i = 0; i < f.totalCells(); i++) wrong += f[i] != 0.0f;
    EXPECT_EQ(wrong, 0) << size.first << " x " << size.second;
    f = 0.25f;
    for (int i = 0; i < f.totalCells(); i++) wrong += f[i] != 0.25f;
    EXPECT_EQ(wrong, 0) << size.first << " x " << size.second;
  }
}

// Cell (x, y) lies at index x + y * xRes: in the 3 x 2 field, (0, 1) is index 3 and holds 4, and
// (1, 1) is index 1 + 1 * 3 = 4.
TEST(FieldStorage, CellAccessIsRowMajor) {
  FIELD_2D field = lopsided();
  EXPECT_EQ(field(2, 0), 3.0f);
  EXPECT_EQ(field(0, 1), 4.0f);
  EXPECT_EQ(field[2 + 1 * 3], 6.0f);
  EXPECT_EQ(&field(1, 1), field.data() + 4);
}

TEST(FieldStorage, CopiesAreIndependent) {
  FIELD_2D source = lopsided();
  FIELD_2D copy(source);
  // Writing to both sides afterwards shows shared cells in either direction.
  copy(0, 0) = 9;
  source(2, 1) = -1;
  expectCells(copy, {9, 2, 3, 4, 5, 6});
  expectCells(source, {1, 2, 3, 4, 5, -1});
}

TEST(FieldStorage, AssignmentTakesSizeAndCells) {
  // The target starts with 25 cells and other values, so a leftover size or cell would show.
  FIELD_2D target(5, 5);
  target = 7.0f;
  FIELD_2D source = lopsided();
  target = source;
  EXPECT_EQ(target.xRes(), 3);
  EXPECT_EQ(target.yRes(), 2);
  expectCells(target, {1, 2, 3, 4, 5, 6});
  source(0, 0) = 42;
  EXPECT_EQ(target(0, 0), 1.0f);
}

TEST(FieldStorage, SelfAssignmentKeepsCells) {
  FIELD_2D field = lopsided();
  const float* before = field.data();
  // The reference makes this a self-assignment without writing field = field, which some compilers
  // warn about. An assignment that released its cells before copying would lose them here.
  FIELD_2D& alias = field;
  field = alias;
  EXPECT_EQ(field.data(), before);
  expectCells(field, {1, 2, 3, 4, 5, 6});
}

TEST(FieldStorage, ResizeAndWipe) {
  FIELD_2D field = lopsided();
  const float* before = field.data();
  // An unchanged size keeps the same buffer, so pointers from data() still hold, but the cells
  // must be zeroed all the same.
  field.resizeAndWipe(3, 2);
  EXPECT_EQ(field.data(), before);
  expectCells(field, {0, 0, 0, 0, 0, 0});

  field(1, 1) = 5;
  // Going from 6 to 8 cells must also drop the 5 written just before.
  field.resizeAndWipe(2, 4);
  EXPECT_EQ(field.xRes(), 2);
  EXPECT_EQ(field.yRes(), 4);
  expectCells(field, std::vector<float>(8, 0.0f));
}

// A field left unwiped has its size and owns its cells like any other: what
// is written is read back, a copy is deep, a move leaves it empty.
TEST(FieldStorage, UnwipedFieldHoldsWhatIsWritten) {
  FIELD_2D field = FIELD_2D::unwiped(3, 2);
  EXPECT_EQ(field.xRes(), 3);
  EXPECT_EQ(field.yRes(), 2);
  EXPECT_EQ(field.totalCells(), 6);
  // Every cell is written before any is read, because an unwiped field promises nothing about its
  // initial contents.
  for (int i = 0; i < 6; i++) field[i] = static_cast<float>(i + 1);
  const FIELD_2D copy = field;
  field(2, 1) = -7;
  expectCells(copy, {1, 2, 3, 4, 5, 6});
  expectCells(field, {1, 2, 3, 4, 5, -7});
  const FIELD_2D moved = std::move(field);
  EXPECT_EQ(field.totalCells(), 0);
  expectCells(moved, {1, 2, 3, 4, 5, -7});
}

TEST(FieldStorageDeathTest, OverflowingSizesAreRefused) {
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so a check made on the wrapped product
  // would let it through. The resize below, 2^20 by 2^12, reaches the same count.
  EXPECT_DEATH(FIELD_2D(65536, 65536), "cellCountFits");
  EXPECT_DEATH(FIELD_2D(-1, 4), "cellCountFits");
  EXPECT_DEATH(FIELD_2D::unwiped(65536, 65536), "cellCountFits");
  FIELD_2D field;
  EXPECT_DEATH(field.resizeAndWipe(1 << 20, 1 << 12), "cellCountFits");
}

TEST(FieldArithmetic, ScalarOperatorsInPlace) {
  FIELD_2D field = lopsided();
  field *= 2.0f;
  expectCells(field, {2, 4, 6, 8, 10, 12});
  field /= 4.0f;
  expectCells(field, {0.5, 1, 1.5, 2, 2.5, 3});
  field += -0.5f;
  expectCells(field, {0, 0.5, 1, 1.5, 2, 2.5});
  field = 3.0f;
  expectCells(field, {3, 3, 3, 3, 3, 3});
  // Division by a scalar has no guard: 3 / 0 gives infinity, whereas dividing by a field gives 0
  // for such a divisor.
  field /= 0.0f;
  EXPECT_TRUE(std::isinf(field[0]));
}

TEST(FieldArithmetic, FieldOperatorsInPlace) {
  FIELD_2D field = lopsided();
  // Each pair of cells adds up to 7, and since no cell is zero or tiny, the subtraction and
  // division bring back the starting values.
  FIELD_2D other = fieldFromRows({{6, 5, 4}, {3, 2, 1}});
  field += other;
  expectCells(field, {7, 7, 7, 7, 7, 7});
  field -= other;
  expectCells(field, {1, 2, 3, 4, 5, 6});
  field *= other;
  expectCells(field, {6, 10, 12, 12, 10, 6});
  field /= other;
  expectCells(field, {1, 2, 3, 4, 5, 6});
}

TEST(FieldArithmetic, DivisionGuardsTinyDivisors) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float justAbove = std::nextafter(1e-6f, 1.0f);  // the first float above 1e-6
  FIELD_2D numerator = fieldFromRows({{1, 1, 1, 1, 1, 3, 1}});
  // The quotient is taken only where the divisor's magnitude is strictly above 1e-6; otherwise the
  // cell becomes 0. So 0, both signs of 1e-6 and NaN give 0, while 3 / -1.5 gives -2 and the float
  // just past the limit still divides.
  FIELD_2D divisor = fieldFromRows({{0.0f, 1e-6f, -1e-6f, nan, 2e-6f, -1.5f, -justAbove}});
  numerator /= divisor;
  expectCells(numerator, {0, 0, 0, 0, 1 / 2e-6f, -2, 1 / -justAbove});
}

TEST(FieldArithmetic, FreeOperatorsLeaveOperandsAlone) {
  const FIELD_2D a = lopsided();
  const FIELD_2D b = fieldFromRows({{1, 1, 1}, {2, 2, 2}});
  expectCells(a * 2.0f, {2, 4, 6, 8, 10, 12});
  expectCells(2.0f * a, {2, 4, 6, 8, 10, 12});
  expectCells(a / 2.0f, {0.5, 1, 1.5, 2, 2.5, 3});
  expectCells(a + 1.0f, {2, 3, 4, 5, 6, 7});
  expectCells(1.0f + a, {2, 3, 4, 5, 6, 7});
  expectCells(a + b, {2, 3, 4, 6, 7, 8});
  expectCells(a - b, {0, 1, 2, 2, 3, 4});
  expectCells(a, {1, 2, 3, 4, 5, 6});
  expectCells(b, {1, 1, 1, 2, 2, 2});
}

// Each two-field operator names itself and checks width before height.
TEST(FieldArithmeticDeathTest, SizeMismatchAssertions) {
  FIELD_2D field(3, 2);
  const FIELD_2D wider(4, 2);
  const FIELD_2D taller(3, 5);
  // This field differs in both directions, so getting the width message for it proves that width
  // is checked first.
  const FIELD_2D both(4, 5);
  const std::string x = literal("input.xRes() == _xRes");
  const std::string y = literal("input.yRes() == _yRes");
  // The pattern wants the operator's name first and the failed condition after it, the order in
  // which glibc prints an assertion.
  auto in = [](const char* op) { return literal(op) + ".*"; };

  EXPECT_DEATH(field += wider, in("operator+=") + x);
  EXPECT_DEATH(field -= taller, in("operator-=") + y);
  EXPECT_DEATH(field *= wider, in("operator*=") + x);
  EXPECT_DEATH(field /= taller, in("operator/=") + y);
  EXPECT_DEATH(field /= both, in("operator/=") + x);
  // The free operators do their work through the in-place ones, so the message names operator+= or
  // operator-=.
  EXPECT_DEATH(FIELD_2D r = field + wider, in("operator+=") + x);
  EXPECT_DEATH(FIELD_2D r = field + taller, in("operator+=") + y);
  EXPECT_DEATH(FIELD_2D r = field - wider, in("operator-=") + x);
  EXPECT_DEATH(FIELD_2D r = field - taller, in("operator-=") + y);
}

TEST(FieldStatistics, SumMinMax) {
  FIELD_2D field = fieldFromRows({{3, -2, 7}, {0.5, 9, -4}});
  EXPECT_FLOAT_EQ(field.sum(), 13.5f);
  EXPECT_EQ(field.min(), -4.0f);
  EXPECT_EQ(field.max(), 9.0f);
  // A maximum search that started at 0 instead of at a cell would return 0 here.
  FIELD_2D allNegative = fieldFromRows({{-3, -1, -2}});
  EXPECT_EQ(allNegative.max(), -1.0f);
  // The sum of no cells is 0, while min and max refuse such fields.
  EXPECT_EQ(FIELD_2D(0, 3).sum(), 0.0f);
  EXPECT_EQ(FIELD_2D().sum(), 0.0f);
}

// The extreme first, in the middle and last, in a field long enough for
// normalize's eight interleaved runs and its tail: a walk that skips the first
// or last cell, a run or the tail shows as a wrong extreme, sum or stretch.
TEST(FieldStatistics, ExtremesWhereverTheyLie) {
  const int width = 7;
  const int height = 3;
  const int cells = width * height;  // 16 cells in the runs, 5 in the tail
  const float extreme = 50.0f;
  for (int place = 0; place < cells; place++)
    for (float sign : {1.0f, -1.0f}) {
      std::vector<float> values(cells);
      // These values run from -4 to 4, with 4 at cells 7 and 16 and -4 at cells 0, 9 and 18.
      // Replacing any one cell therefore leaves both ends of the range present elsewhere, and the
      // 50 or -50 is the only extreme of its sign.
      for (int i = 0; i < cells; i++) values[i] = static_cast<float>((i * 5) % 9 - 4);
      values[place] = sign * extreme;
      float lowest = values[0], highest = values[0], total = 0.0f;
      for (float v : values) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        total += v;  // small integers: exact in any order
      }
      FIELD_2D field(width, height);
      for (int i = 0; i < cells; i++) field[i] = values[i];
      SCOPED_TRACE(testing::Message() << "extreme " << sign * extreme << " at cell " << place);
      EXPECT_EQ(field.max(), highest);
      EXPECT_EQ(field.min(), lowest);
      EXPECT_EQ(sign > 0 ? field.max() : field.min(), sign * extreme);
      EXPECT_EQ(field.sum(), total);
      field.normalize();
      // With 50 the range is -4 to 50, so that cell maps to 54 / 54 = 1. With -50 it is the
      // minimum and maps to 0. The highest value is at least 4, so normalize's maximum starting at
      // 0 changes nothing here.
      EXPECT_EQ(field[place], sign > 0 ? 1.0f : 0.0f);
      for (int i = 0; i < cells; i++)
        EXPECT_NEAR(field[i], (values[i] - lowest) / (highest - lowest), 1e-6) << "cell " << i;
    }
}

TEST(FieldStatisticsDeathTest, MinMaxOfEmptyFields) {
  FIELD_2D noColumns(0, 4);
  // The width of 4 passes the first condition, so the one on height is reached.
  FIELD_2D noRows(4, 0);
  EXPECT_DEATH(noColumns.min(), literal("min") + ".*" + literal("_xRes > 0"));
  EXPECT_DEATH(noRows.min(), literal("min") + ".*" + literal("_yRes > 0"));
  EXPECT_DEATH(noColumns.max(), literal("max") + ".*" + literal("_xRes > 0"));
  EXPECT_DEATH(noRows.max(), literal("max") + ".*" + literal("_yRes > 0"));
}

TEST(FieldTransforms, Normalize) {
  struct Case {
    std::vector<float> in, out;
  };
  // A cell becomes (v - min) / (max - min). For {-4, -2} the maximum stays 0, so -2 gives 2 / 4 =
  // 0.5; for {-1, 2, 0.5} the last cell gives 1.5 / 3 = 0.5. Equal extremes give zeros instead of
  // a division by 0.
  const std::vector<Case> cases = {
      {{1, 3}, {0, 1}},       {{2, 2, 6}, {0, 0, 1}},
      {{-4, -2}, {0, 0.5}},    // the maximum used starts at 0
      {{5, 5, 5}, {0, 0, 0}},  // equal extremes
      {{0, 0}, {0, 0}},       {{-1, 2, 0.5}, {0, 1, 0.5}},
  };
  for (const Case& c : cases) {
    FIELD_2D field = fieldFromRows({c.in});
    field.normalize();
    SCOPED_TRACE(testing::PrintToString(c.in));
    expectCells(field, c.out);
  }
  FIELD_2D empty;
  // With no cell 0 to start the minimum from, an empty field must come through unchanged.
  empty.normalize();
  EXPECT_EQ(empty.totalCells(), 0);
}

TEST(FieldTransforms, AbsClearsSignBits) {
  FIELD_2D field = fieldFromRows({{-0.0f, -2.5f, 3.0f, -std::numeric_limits<float>::infinity()}});
  FIELD_2D& same = field.abs();
  EXPECT_EQ(&same, &field);
  // The sign bit is tested directly because -0 and 0 compare equal, so expectCells could not tell
  // them apart.
  EXPECT_FALSE(std::signbit(field[0]));
  expectCells(field, {0, 2.5, 3, std::numeric_limits<float>::infinity()});
}

TEST(FieldTransforms, LogToBase) {
  FIELD_2D field = fieldFromRows({{100, 1, 8, 0}});
  field.log(10);
  EXPECT_NEAR(field[0], 2.0f, 1e-6);
  EXPECT_EQ(field[1], 0.0f);
  EXPECT_NEAR(field[2], std::log10(8.0f), 1e-6);
  // The logarithm of 0 is passed on as negative infinity, not clamped.
  EXPECT_TRUE(std::isinf(field[3]) && field[3] < 0);
}

// Rendering of a board as text, top row last, '1' for set and '.' for kept.
std::vector<std::string> board(const FIELD_2D& field) {
  std::vector<std::string> rows;
  for (int y = 0; y < field.yRes(); y++) {
    std::string row;
    for (int x = 0; x < field.xRes(); x++) row += field(x, y) == 1.0f ? '1' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(FieldTransforms, Checkerboard) {
  struct Case {
    int xRes, yRes, xChecks, yChecks;
    std::vector<std::string> rows;  // row y = 0 first
  };
  // A check is the resolution divided by the number of checks, rounded down, and a cell is set
  // when its column and row check numbers add up to an even number. With 5 columns and 2 checks
  // the width is 2, so column 4 falls in check 2 and is set again. With 5 rows and 2 checks, row 4
  // does the same.
  const std::vector<Case> cases = {
      {4, 4, 2, 2, {"11..", "11..", "..11", "..11"}},
      {5, 4, 2, 2, {"11..1", "11..1", "..11.", "..11."}},  // remainder column is a third check
      {3, 5, 1, 2, {"111", "111", "...", "...", "111"}},
      {6, 1, 3, 1, {"11..11"}},
  };
  for (const Case& c : cases) {
    FIELD_2D field(c.xRes, c.yRes);
    field.setToCheckerboard(c.xChecks, c.yChecks);
    EXPECT_EQ(board(field), c.rows) << c.xRes << " x " << c.yRes;
  }

  FIELD_2D fives(4, 4);
  fives = 5.0f;
  // Only the set cells are written; the others keep their 5.
  fives.setToCheckerboard(2, 2);
  EXPECT_EQ(fives(2, 0), 5.0f);
  EXPECT_EQ(fives(0, 0), 1.0f);

  FIELD_2D empty;
  empty.setToCheckerboard(0, 0);  // no cells: nothing to divide
  EXPECT_EQ(empty.totalCells(), 0);
}

TEST(FieldTransformsDeathTest, CheckerboardRefusesZeroCheckSize) {
  FIELD_2D field(4, 3);
  EXPECT_DEATH(field.setToCheckerboard(0, 1), "xChecks");
  // Five checks over 4 columns would round down to a width of 0 and lead to a division by zero;
  // four checks over 3 rows do the same below.
  EXPECT_DEATH(field.setToCheckerboard(5, 1), "xChecks");
  EXPECT_DEATH(field.setToCheckerboard(2, 4), "yChecks");
  EXPECT_DEATH(field.setToCheckerboard(2, -1), "yChecks");
}
