// Missing cells (NaN and infinite) in the explorer's model, views, readout
// and colours, on a lopsided raw field with NaN, +inf and -inf cells: each
// view against its formula written here over the finite cells, the spectrum
// against the naive DFT of the field filled here with the mean of its finite
// cells, painting over a missing cell, and the missing colour.
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COLORMAP.h"
#include "DATA_WINDOW.h"
#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_MODEL.h"
#include "VIEW_TABLE.h"
#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_KEYS.h"
#include "FILE_SUMMARY.h"
#include "MISSING_CELLS.h"
#include "PERIODIC_SMOOTH.h"
#include "READOUT.h"
#include "fft_reference.h"
#include "filter_reference.h"

namespace {

using reference::COMPLEX;

// Checks how missing cells travel through the explorer, from the count and fill to the model, its
// views, its spectrum, the pointer's readout and the colours. Tests that need a field share one 7
// x 5 field with five missing cells, and work out their expectations from it with small helpers.
// Missing cells leave the range and the mean alone, stand as the mean wherever a transform needs a
// number, and come out as NaN in the views laid out over the picture's cells. The spectrum's own
// views stay finite throughout.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One missing cell: where it lies and which of the non-finite values is put there.
struct CELL {
  int x, y;
  float value;
};

// 7 x 5 cells in [-1, 2) with NaN, +inf and -inf at lopsided places.
const CELL kMissing[] = {{1, 0, kNan}, {6, 4, kNan}, {3, 2, kNan}, {0, 3, kInf}, {5, 1, -kInf}};

FIELD_2D fieldWithMissingCells() {
  // Each value v becomes 3v - 1, so the finite range is not 0 to 1 and a view that skipped its
  // stretch would not match.
  FIELD_2D f = lopsidedField(7, 5, 13);
  f *= 3.0f;
  f += -1.0f;
  for (const CELL& c : kMissing) f(c.x, c.y) = c.value;
  return f;
}

// Goes by the list of places, not by the field's contents, so it still answers true for a cell
// that has since been painted.
bool missingAt(int x, int y) {
  for (const CELL& c : kMissing)
    if (c.x == x && c.y == y)
      return true;
  return false;
}

// The mean of the finite cells and the field with the others set to it,
// worked out here.
double finiteMean(const FIELD_2D& f) {
  // Summed in double, since the mean is compared to within 1e-12 further down. With no finite cell
  // at all the result would be 0 / 0, a NaN.
  double sum = 0;
  int count = 0;
  for (int i = 0; i < f.totalCells(); i++) {
    if (std::isfinite(f[i])) {
      sum += f[i];
      count++;
    }
  }
  return sum / count;
}

FIELD_2D filledByHand(const FIELD_2D& f) {
  FIELD_2D filled = f;
  // The mean is rounded to float once, before it is stored, because the fill is later compared
  // cell by cell for exact equality.
  const float mean = static_cast<float>(finiteMean(f));
  for (int i = 0; i < f.totalCells(); i++)
    if (!std::isfinite(f[i]))
      filled[i] = mean;
  return filled;
}

// Hands the model a copy of f as a raw field, not a picture, so the caller can go on using f for
// its expectations.
void loadRawField(EXPLORER_MODEL& model, const FIELD_2D& f) {
  LOADED_FIELD field;
  field.cells = f;
  field.info.picture = false;
  field.info.format = "field file";
  // A fixed number, not counted from f: this helper fits only a field holding the five cells of
  // kMissing.
  field.info.missingCells = 5;
  model.adopt(std::move(field), "missing.field");
}

// The extremes of the finite cells of f.
void finiteRange(const FIELD_2D& f, double& low, double& high) {
  // The two start the wrong way round, at +inf and -inf, so the first finite cell sets both. If no
  // cell were finite they would stay that way.
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (int i = 0; i < f.totalCells(); i++) {
    if (std::isfinite(f[i])) {
      low = std::min(low, static_cast<double>(f[i]));
      high = std::max(high, static_cast<double>(f[i]));
    }
  }
}

// Checks a signed view of d: 0.5 + 0.5 d / max |d| over the cells that are
// not missing, NaN at the missing ones.
void expectSignedView(const FIELD_2D& view, const VIEW_RANGE& range, const std::vector<double>& d,
                      const char* name) {
  // The largest size is taken over the cells that are not missing, with d stored row by row: cell
  // (x, y) is at y * 7 + x.
  double largest = 0;
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++)
      if (!missingAt(x, y))
        largest = std::max(largest, std::fabs(d[y * 7 + x]));
  // Keeps the division by largest below meaningful. A failed ASSERT leaves only this helper, and
  // the calling test goes on.
  ASSERT_GT(largest, 1e-3) << name;
  // The range is symmetric about zero, so d = 0 lands on 0.5. With a largest of 2, d = -1 gives
  // 0.5 - 0.25 = 0.25.
  EXPECT_NEAR(range.high, largest, 1e-5 * largest) << name;
  EXPECT_NEAR(range.low, -largest, 1e-5 * largest) << name;
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 7; x++) {
      if (missingAt(x, y)) {
        EXPECT_TRUE(std::isnan(view(x, y))) << name << " " << x << "," << y;
      } else {
        EXPECT_NEAR(view(x, y), 0.5 + 0.5 * d[y * 7 + x] / largest, 1e-5)
            << name << " " << x << "," << y;
      }
    }
  }
}

TEST(MissingCells, CountedAndFilledWithTheMeanOfTheFiniteCells) {
  const FIELD_2D f = fieldWithMissingCells();
  EXPECT_EQ(countMissingCells(f), 5);
  FIELD_2D filled;
  const MISSING_FILL fill = fillMissingCells(f, filled);
  EXPECT_EQ(fill.cells, 5);
  EXPECT_NEAR(fill.mean, finiteMean(f), 1e-12);
  const FIELD_2D expected = filledByHand(f);
  ASSERT_EQ(filled.xRes(), 7);
  ASSERT_EQ(filled.yRes(), 5);
  // Exact equality holds because both sides store the same mean rounded to float and copy the
  // finite cells untouched.
  for (int i = 0; i < f.totalCells(); i++) EXPECT_EQ(filled[i], expected[i]) << i;
  EXPECT_EQ(countMissingCells(expected), 0);
}

TEST(MissingCells, PictureViewStretchesTheFiniteRangeAndLeavesMissingCellsNaN) {
  const FIELD_2D f = fieldWithMissingCells();
  EXPLORER_MODEL model;
  loadRawField(model, f);
  EXPECT_EQ(model.missingCells(), 5);
  EXPECT_NEAR(model.missingFill(), finiteMean(f), 1e-6);
  double low, high;
  finiteRange(f, low, high);
  FIELD_2D view;
  VIEW_RANGE range;
  computeView(model, VIEW::PICTURE, view, range);
  // Had the infinite cells counted, the ends would be infinite and the stretch useless.
  EXPECT_DOUBLE_EQ(range.low, low);
  EXPECT_DOUBLE_EQ(range.high, high);
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 7; x++) {
      if (missingAt(x, y))
        EXPECT_TRUE(std::isnan(view(x, y))) << x << "," << y;
      else
        EXPECT_NEAR(view(x, y), (f(x, y) - low) / (high - low), 1e-6) << x << "," << y;
    }
  }
}

TEST(MissingCells, SpectrumIsTheNaiveDftOfTheFilledField) {
  const FIELD_2D f = fieldWithMissingCells();
  EXPLORER_MODEL model;
  loadRawField(model, f);
  // Every coefficient sums over all 35 cells, so one NaN left in the field would turn the whole
  // spectrum into NaN. Hence the filled field.
  const std::vector<COMPLEX> dft = naiveDFT(filledByHand(f));
  for (int l = 0; l < 5; l++) {
    for (int k = 0; k < 7; k++) {
      const COMPLEX e = model.spectrum().at(k, l);
      EXPECT_NEAR(e.real(), dft[l * 7 + k].real(), 1e-4) << k << "," << l;
      EXPECT_NEAR(e.imag(), dft[l * 7 + k].imag(), 1e-4) << k << "," << l;
    }
  }
  // the spectrum views have no missing cell
  for (VIEW view : {VIEW::MAGNITUDE, VIEW::PHASE, VIEW::REAL, VIEW::IMAGINARY, VIEW::WEIGHTED}) {
    // A missing cell has a place in the picture but none among the frequencies, so every value
    // here has to be finite.
    FIELD_2D values;
    VIEW_RANGE range;
    computeView(model, view, values, range);
    for (int i = 0; i < values.totalCells(); i++)
      EXPECT_TRUE(std::isfinite(values[i])) << viewInfo(view).name << " " << i;
    EXPECT_TRUE(std::isfinite(range.low) && std::isfinite(range.high)) << viewInfo(view).name;
  }
}

TEST(MissingCells, FilteredAndDifferenceViewsComeFromTheFilledFieldWithMissingCellsMissing) {
  const FIELD_2D f = fieldWithMissingCells();
  EXPLORER_MODEL model;
  loadRawField(model, f);
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  filter.shape = FILTER_SHAPE::GAUSSIAN;
  filter.period = 3;
  model.setFilter(filter);
  const FIELD_2D filled = filledByHand(f);
  // The filter worked out the long way: transform the filled field, multiply each coefficient by
  // the weight at its radius, transform back.
  std::vector<COMPLEX> spectrum = naiveDFT(filled);
  for (int l = 0; l < 5; l++)
    for (int k = 0; k < 7; k++)
      spectrum[l * 7 + k] *= reference::filterWeight(filter, reference::radiusOf(k, l, 7, 5));
  const std::vector<COMPLEX> g = reference::naiveInverse(spectrum, 7, 5);
  double low, high;
  finiteRange(f, low, high);
  FIELD_2D view;
  VIEW_RANGE range;
  computeView(model, VIEW::FILTERED, view, range);
  // The filtered view is stretched by the finite range of the raw field, not by the range of the
  // filtered values, so the two views can be compared by eye.
  EXPECT_DOUBLE_EQ(range.low, low);
  EXPECT_DOUBLE_EQ(range.high, high);
  std::vector<double> d(35);
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 7; x++) {
      // What the filter took away, measured from the filled field. At a missing cell this is a
      // number, yet the view has to show NaN there.
      d[y * 7 + x] = filled(x, y) - g[y * 7 + x].real();
      if (missingAt(x, y))
        EXPECT_TRUE(std::isnan(view(x, y))) << x << "," << y;
      else
        EXPECT_NEAR(view(x, y), (g[y * 7 + x].real() - low) / (high - low), 1e-5) << x << "," << y;
    }
  }
  computeView(model, VIEW::DIFFERENCE, view, range);
  expectSignedView(view, range, d, "difference");
}

TEST(MissingCells, WindowedPeriodicAndSmoothViewsShowMissingCellsMissing) {
  const FIELD_2D f = fieldWithMissingCells();
  EXPLORER_MODEL model;
  loadRawField(model, f);
  const FIELD_2D filled = filledByHand(f);
  // Filling with the mean leaves the mean where it was, apart from the rounding to float.
  const double mean = finiteMean(filled);  // every cell finite: the plain mean
  std::vector<double> centred(35);
  // With no window set, the windowed view is the filled field less its mean. A filled cell comes
  // out near 0 here, which would pass for mid-grey if the view did not mark it NaN.
  for (int i = 0; i < 35; i++) centred[i] = filled[i] - mean;
  FIELD_2D view;
  VIEW_RANGE range;
  computeView(model, VIEW::WINDOWED, view, range);
  expectSignedView(view, range, centred, "windowed without a window");

  // under a window: f_w of the filled field, as the window library makes it
  DATA_WINDOW hann;
  std::string message;
  ASSERT_TRUE(parseDataWindow("hann", hann, message)) << message;
  model.setAnalysis(ANALYSIS::windowed(hann));
  std::vector<double> byHand;
  windowedField(filled, hann, byHand);
  computeView(model, VIEW::WINDOWED, view, range);
  expectSignedView(view, range, byHand, "windowed by hann");

  // p and s of the filled field, as the decomposition gives them
  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(filled);
  double low, high;
  finiteRange(f, low, high);
  // The periodic part keeps the field's own range, while the smooth part further down is a signed
  // view centred on 0.5.
  computeView(model, VIEW::PERIODIC, view, range);
  EXPECT_DOUBLE_EQ(range.low, low);
  EXPECT_DOUBLE_EQ(range.high, high);
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 7; x++) {
      if (missingAt(x, y))
        EXPECT_TRUE(std::isnan(view(x, y))) << x << "," << y;
      else
        EXPECT_NEAR(view(x, y), (decomposition.periodic()[y * 7 + x] - low) / (high - low), 1e-5);
    }
  }
  computeView(model, VIEW::SMOOTH, view, range);
  expectSignedView(view, range, decomposition.smooth(), "smooth");
}

TEST(MissingCells, TheReadoutOverAMissingCellSaysNaN) {
  EXPLORER_SESSION session;
  EXPLORER_VIEWER viewer;
  loadRawField(session.model, fieldWithMissingCells());
  viewer.pointerPane = 0;
  for (const CELL& c : kMissing) {
    // Half a cell in from the corner is the cell's centre, so the point falls clearly in cell
    // (c.x, c.y).
    viewer.pointerX = c.x + 0.5;
    viewer.pointerY = c.y + 0.5;
    // The infinite cells read as NaN too: the readout does not tell the kinds of missing cell
    // apart.
    EXPECT_EQ(pointerReadout(session, viewer),
              "cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") value NaN");
  }
  viewer.pointerX = 2.5;
  viewer.pointerY = 4.5;
  char expected[64];
  std::snprintf(expected, sizeof(expected), "cell (2, 4) value %.6g",
                session.model.picture()(2, 4));
  EXPECT_EQ(pointerReadout(session, viewer), expected);
  EXPECT_EQ(describeCell(0, 0, -kInf), "cell (0, 0) value NaN");
}

TEST(MissingCells, PaintingAMissingCellGivesItAValueAndTheFillFollows) {
  FIELD_2D f = fieldWithMissingCells();
  EXPLORER_MODEL model;
  loadRawField(model, f);
  // Asked for before the stroke, so the comparison below also shows that a spectrum already made
  // follows the change.
  model.spectrum();
  ASSERT_TRUE(model.paint(1, 0, 0.5, 0.25f));  // the NaN at (1, 0) alone
  EXPECT_EQ(model.missingCells(), 4);
  EXPECT_EQ(model.picture()(1, 0), 0.25f);
  // The expected field gets the same stroke. Its mean is now over 31 cells instead of 30, so the
  // value standing in the other four missing cells moves as well.
  f(1, 0) = 0.25f;
  EXPECT_NEAR(model.missingFill(), finiteMean(f), 1e-6);
  const std::vector<COMPLEX> dft = naiveDFT(filledByHand(f));
  for (int l = 0; l < 5; l++) {
    for (int k = 0; k < 7; k++) {
      EXPECT_NEAR(model.spectrum().at(k, l).real(), dft[l * 7 + k].real(), 1e-4);
      EXPECT_NEAR(model.spectrum().at(k, l).imag(), dft[l * 7 + k].imag(), 1e-4);
    }
  }
  EXPECT_EQ(
      describeMissing(model.missingCells(), model.missingFill()),
      "4 missing cells taken as the mean " + [&] {
        char mean[32];
        std::snprintf(mean, sizeof(mean), "%.6g", finiteMean(f));
        return std::string(mean);
      }());
  // painting the rest leaves none, and the spectrum is the picture's own
  for (const CELL& c : kMissing) model.paint(c.x, c.y, 0.5, 0.5f);
  EXPECT_EQ(model.missingCells(), 0);
  EXPECT_EQ(describeMissing(0, 0), "");
  const std::vector<COMPLEX> painted = naiveDFT(model.picture());
  EXPECT_NEAR(model.spectrum().at(2, 3).real(), painted[3 * 7 + 2].real(), 1e-4);
  EXPECT_NEAR(model.spectrum().at(2, 3).imag(), painted[3 * 7 + 2].imag(), 1e-4);
}

TEST(MissingCells, TheMissingColourIsInNoMapAndEveryNaNGetsIt) {
  EXPECT_EQ(colourIndex(kNan), kMissingIndex);
  // 0.5 * 255 is 127.5, which goes down to 127. The 2.0 below lies past the top and is held at
  // 255.
  EXPECT_EQ(colourIndex(0.5f), 127);
  EXPECT_EQ(colourIndex(2.0f), 255);
  for (COLORMAP map :
       {COLORMAP::GREY, COLORMAP::VIRIDIS, COLORMAP::TWILIGHT, COLORMAP::DIVERGING}) {
    const RGB8* table = colormapTable(map);
    for (int i = 0; i < 256; i++) {
      // The distance adds up the differences of the three channels: 60, 50 and 41 make 151, just
      // enough to pass.
      const int distance = std::abs(table[i].r - kMissingColour.r) +
                           std::abs(table[i].g - kMissingColour.g) +
                           std::abs(table[i].b - kMissingColour.b);
      EXPECT_GT(distance, 150) << colormapName(map) << " entry " << i;
    }
  }
}

TEST(MissingCells, ThePanelLinesSayWhatWasReadAndHow) {
  FIELD_FILE_INFO info;
  info.type = "float32";
  info.byteOrder = "little-endian";
  info.order = "Fortran order";
  info.orientation = "first row at the top";
  EXPECT_EQ(describeHow(info), "float32, little-endian, Fortran order, first row at the top");
  // Parts that are not set leave no stray commas behind.
  EXPECT_EQ(describeHow(FIELD_FILE_INFO()), "");
  // One cell takes the singular, where four or five take "cells".
  EXPECT_EQ(describeMissing(1, 0.5), "1 missing cell taken as the mean 0.5");
  EXPLORER_MODEL model;
  loadRawField(model, fieldWithMissingCells());
  char mean[32];
  std::snprintf(mean, sizeof(mean), "%.6g", finiteMean(fieldWithMissingCells()));
  EXPECT_EQ(describeRead("missing.field", model),
            std::string(" Read missing.field: field file of 7 x 5 cells; 5 missing cells taken as "
                        "the mean ") +
                mean);
}

}  // namespace
