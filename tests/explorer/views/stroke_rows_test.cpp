// What a stroke makes again in the views: the picture row's rows of the
// view are the whole view's rows (missing cells too), and the views a
// stroke changes everywhere, a raw field's picture and rows outside the
// field have none; a pane brought up to date after strokes holds the very
// pyramid a fresh pane makes, and tells its front ends only the box the
// strokes changed (the whole view where the view changed everywhere); a
// spectrum view of a small field wanted zoomed out starts at that level,
// with the cells of the whole view's pyramid there.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "EXPLORER_MODEL.h"
#include "PANE_VIEW.h"
#include "VIEW_TABLE.h"
#include "fft_reference.h"
#include "lopsided_picture.h"

namespace {

const int kW = kLopsidedW;
const int kH = kLopsidedH;

bool sameCells(const FIELD_2D& a, const FIELD_2D& b, std::string& where) {
  if (a.xRes() != b.xRes() || a.yRes() != b.yRes()) {
    where = "sizes differ";
    return false;
  }
  for (int y = 0; y < a.yRes(); y++)
    for (int x = 0; x < a.xRes(); x++) {
      const float p = a(x, y), q = b(x, y);
      if (std::isnan(p) != std::isnan(q) || (!std::isnan(p) && p != q)) {
        where = "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return false;
      }
    }
  return true;
}

// Every level the pane made is a fresh pane's, made for the same level.
void expectFreshPyramid(const PANE_VIEW& pane, const EXPLORER_MODEL& model, VIEW view, int wanted,
                        const std::string& what) {
  PANE_VIEW fresh;
  ASSERT_TRUE(fresh.update(model, view, wanted)) << what;
  ASSERT_EQ(pane.pyramid().finestMade(), fresh.pyramid().finestMade()) << what;
  ASSERT_EQ(pane.pyramid().levels(), fresh.pyramid().levels()) << what;
  for (int level = pane.pyramid().finestMade(); level < pane.pyramid().levels(); level++) {
    std::string where;
    ASSERT_TRUE(sameCells(pane.pyramid().level(level), fresh.pyramid().level(level), where))
        << what << ", level " << level << ": " << where;
  }
}

void expectBox(const CELL_BOX& got, const CELL_BOX& want, const std::string& what) {
  EXPECT_EQ(got.x0, want.x0) << what;
  EXPECT_EQ(got.y0, want.y0) << what;
  EXPECT_EQ(got.x1, want.x1) << what;
  EXPECT_EQ(got.y1, want.y1) << what;
}

const CELL_BOX kWhole{0, 0, kW, kH};

TEST(StrokeRows, ThePicturesRowsAreTheWholeViewsRows) {
  LOADED_FIELD field = lopsidedPicture(10);
  field.cells(6, 9) = std::numeric_limits<float>::quiet_NaN();
  field.info.missingCells = 1;
  EXPLORER_MODEL model;
  model.adopt(std::move(field), "rows");
  ASSERT_TRUE(model.paint(20, 12, 2, 0.4f));
  FIELD_2D whole;
  VIEW_RANGE range;
  computeView(model, VIEW::PICTURE, whole, range);
  const struct { int y0, y1; } bands[] = {{0, 1}, {kH - 1, kH}, {8, 14}, {0, kH}};
  for (const auto& b : bands) {
    FIELD_2D rows;
    ASSERT_TRUE(computeViewRows(model, VIEW::PICTURE, b.y0, b.y1, rows));
    ASSERT_EQ(rows.xRes(), kW);
    ASSERT_EQ(rows.yRes(), b.y1 - b.y0);
    for (int y = b.y0; y < b.y1; y++)
      for (int x = 0; x < kW; x++) {
        const float a = rows(x, y - b.y0), e = whole(x, y);
        ASSERT_TRUE(std::isnan(e) ? std::isnan(a) : a == e) << "cell (" << x << ", " << y << ")";
      }
  }
  // views whose other cells move with a stroke, and rows outside the field
  FIELD_2D rows;
  EXPECT_FALSE(computeViewRows(model, VIEW::MAGNITUDE, 0, 2, rows));
  EXPECT_FALSE(computeViewRows(model, VIEW::FILTERED, 0, 2, rows));
  EXPECT_FALSE(computeViewRows(model, VIEW::PICTURE, kH - 1, kH + 1, rows));
  EXPECT_FALSE(computeViewRows(model, VIEW::PICTURE, -1, 2, rows));
  EXPLORER_MODEL raw;
  raw.adopt(lopsidedPicture(11, false), "raw");  // stretched from its extremes
  EXPECT_FALSE(computeViewRows(raw, VIEW::PICTURE, 0, 2, rows));
  // only the picture's row has them
  int count = 0;
  const VIEW_INFO* table = viewTable(count);
  for (int i = 0; i < count; i++)
    EXPECT_EQ(table[i].computeRows != nullptr, table[i].view == VIEW::PICTURE) << table[i].name;
}

TEST(StrokeRows, APaneAfterStrokesTellsTheBoxTheyChanged) {
  EXPLORER_MODEL model;
  model.adopt(lopsidedPicture(12), "pane");
  PANE_VIEW picture, magnitude;
  ASSERT_TRUE(picture.update(model, VIEW::PICTURE, -1));
  ASSERT_TRUE(magnitude.update(model, VIEW::MAGNITUDE, -1));
  const long loaded = picture.revision();
  const long loadedMagnitude = magnitude.revision();
  // cells within 2 of (20, 12): (18..22) x (10..14); then cell (3, 1) by itself
  ASSERT_TRUE(model.paint(20, 12, 2, 0.99f));
  ASSERT_TRUE(picture.update(model, VIEW::PICTURE, -1));
  EXPECT_FALSE(picture.update(model, VIEW::PICTURE, -1)) << "up to date";
  const long first = picture.revision();
  EXPECT_GT(first, loaded);
  expectBox(picture.changedSince(loaded), {18, 10, 23, 15}, "one stroke");
  expectFreshPyramid(picture, model, VIEW::PICTURE, -1, "one stroke");
  ASSERT_TRUE(model.paint(3, 1, 0.5, 0.01f));
  ASSERT_TRUE(model.paint(21, 11, 0.5, 0.02f));  // two strokes, one update
  ASSERT_TRUE(picture.update(model, VIEW::PICTURE, -1));
  expectBox(picture.changedSince(first), {3, 1, 22, 12}, "two strokes");
  expectBox(picture.changedSince(loaded), {3, 1, 23, 15}, "every stroke");
  EXPECT_TRUE(picture.changedSince(picture.revision()).empty());
  expectFreshPyramid(picture, model, VIEW::PICTURE, -1, "three strokes");
  // the magnitude changes everywhere with a stroke
  ASSERT_TRUE(magnitude.update(model, VIEW::MAGNITUDE, -1));
  expectBox(magnitude.changedSince(loadedMagnitude), kWhole, "the magnitude");
  expectFreshPyramid(magnitude, model, VIEW::MAGNITUDE, -1, "the magnitude");
  // another picture of the same size: more than strokes changed it
  const long strokes = picture.revision();
  model.adopt(lopsidedPicture(13), "another");
  ASSERT_TRUE(picture.update(model, VIEW::PICTURE, -1));
  expectBox(picture.changedSince(strokes), kWhole, "another picture");
  expectFreshPyramid(picture, model, VIEW::PICTURE, -1, "another picture");
}

TEST(StrokeRows, ARawFieldsPicturePaneAfterAStrokeIsMadeWhole) {
  EXPLORER_MODEL model;
  model.adopt(lopsidedPicture(14, false), "raw");
  PANE_VIEW pane;
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, -1));
  const long before = pane.revision();
  // beyond the field's extremes: the stretch, and so every cell of the view, moves
  ASSERT_TRUE(model.paint(9, 5, 1, 50.0f));
  ASSERT_TRUE(pane.update(model, VIEW::PICTURE, -1));
  expectBox(pane.changedSince(before), kWhole, "a raw field's stroke");
  expectFreshPyramid(pane, model, VIEW::PICTURE, -1, "a raw field's stroke");
}

TEST(StrokeRows, ASmallFieldsSpectrumWantedZoomedOutStartsAtThatLevel) {
  EXPLORER_MODEL model;
  model.adopt(lopsidedPicture(15), "levels");
  PANE_VIEW whole;
  ASSERT_TRUE(whole.update(model, VIEW::MAGNITUDE, 0));
  ASSERT_EQ(whole.pyramid().finestMade(), 0);
  const struct {
    VIEW view;
    int wanted;
    int finest;
  } cases[] = {{VIEW::MAGNITUDE, 1, 1},
               {VIEW::MAGNITUDE, 3, 3},
               {VIEW::MAGNITUDE, -1, 0},
               {VIEW::PICTURE, 2, 0},  // a stroke changes its level 0 in a few rows: kept
               {VIEW::PHASE, 2, 0}};   // no level of its own
  for (const auto& c : cases) {
    const std::string what =
        viewInfo(c.view).name + std::string(" wanted at ") + std::to_string(c.wanted);
    PANE_VIEW pane;
    ASSERT_TRUE(pane.update(model, c.view, c.wanted)) << what;
    EXPECT_EQ(pane.pyramid().finestMade(), c.finest) << what;
    if (c.view == VIEW::MAGNITUDE) {
      for (int level = c.finest; level < whole.pyramid().levels(); level++) {
        std::string where;
        EXPECT_TRUE(sameCells(pane.pyramid().level(level), whole.pyramid().level(level), where))
            << what << ", level " << level << ": " << where;
      }
    }
  }
  // a closer look then makes level 0
  PANE_VIEW pane;
  ASSERT_TRUE(pane.update(model, VIEW::MAGNITUDE, 2));
  ASSERT_EQ(pane.pyramid().finestMade(), 2);
  EXPECT_FALSE(pane.update(model, VIEW::MAGNITUDE, 3)) << "a coarser look needs nothing more";
  ASSERT_TRUE(pane.update(model, VIEW::MAGNITUDE, 0));
  EXPECT_EQ(pane.pyramid().finestMade(), 0);
  expectFreshPyramid(pane, model, VIEW::MAGNITUDE, 0, "a closer look");
}

}  // namespace
