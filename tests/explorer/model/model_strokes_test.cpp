// The explorer's model while it is painted, without a window: after each of
// a table of strokes (at the edges, in the middle, several before the
// spectrum is asked for, one over the whole picture) the spectrum is the
// naive DFT of the painted picture and the very spectrum of a whole
// transform of it, also after another picture or frame came in between; a
// picture with missing cells too; the box of cells painted since a
// revision, and the whole field when more than strokes changed the picture.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EXPLORER_MODEL.h"
#include "REAL_FFT.h"
#include "fft_reference.h"
#include "lopsided_picture.h"

namespace {

const int kW = kLopsidedW;
const int kH = kLopsidedH;

// The model's spectrum: the naive DFT of its picture (to rounding), and bit
// for bit the split path's whole transform of what it transforms (strokes
// transform their rows again by that path).
void expectSpectrumOfPicture(const EXPLORER_MODEL& model, const FIELD_2D& transformed,
                             const std::string& what) {
  const REAL_FFT& got = model.spectrum();
  const std::vector<std::complex<double>> naive = naiveDFT(transformed);
  double largest = 0;
  for (const std::complex<double>& e : naive) largest = std::max(largest, std::abs(e));
  for (int l = 0; l < kH; l++)
    for (int k = 0; k < kW; k++)
      ASSERT_LT(std::abs(got.at(k, l) - naive[static_cast<size_t>(l) * kW + k]), 1e-9 * largest)
          << what << ": element (" << k << ", " << l << ")";
  const long long before = REAL_FFT::splitFrom();
  REAL_FFT::splitFrom(1);
  REAL_FFT whole;
  whole.forward(transformed);
  REAL_FFT::splitFrom(before);
  ASSERT_EQ(got.halfCells(), whole.halfCells()) << what;
  for (long long i = 0; i < got.halfCells(); i++)
    ASSERT_EQ(got.half()[i], whole.half()[i]) << what << ": element " << i;
}

struct STROKE {
  double x, y, radius;
  float value;
  bool spectrumAfter;  // asked for before the next stroke
};

// bottom row, top right corner, a cell in the middle, two strokes far apart
// with no spectrum between them, a stroke over the whole picture, one more
const STROKE kStrokes[] = {{5, 0, 1.5, 0.9f, true},   {36, 22, 2, 0.1f, true},
                           {18, 11, 0.5, 0.7f, true}, {3, 4, 1, 0.2f, false},
                           {30, 19, 1, 0.3f, true},   {18, 11, 40, 0.5f, true},
                           {10, 15, 3, 0.05f, true}};

TEST(ModelStrokes, EachStrokesSpectrumIsTheTransformOfThePaintedPicture) {
  EXPLORER_MODEL model;
  model.adopt(lopsidedPicture(3), "first");
  model.spectrum();
  int n = 0;
  for (const STROKE& s : kStrokes) {
    ASSERT_TRUE(model.paint(s.x, s.y, s.radius, s.value)) << "stroke " << n;
    if (s.spectrumAfter) {
      expectSpectrumOfPicture(model, model.picture(), "after stroke " + std::to_string(n));
    }
    n++;
  }
  // another picture in between: its strokes are its own
  model.adopt(lopsidedPicture(4), "second");
  ASSERT_TRUE(model.paint(20, 2, 1, 0.6f));
  expectSpectrumOfPicture(model, model.picture(), "a stroke on the second picture");
  // frames of a stack: a frame shown again with its strokes
  model.setFrameCount(2);
  const LOADED_FIELD f0 = lopsidedPicture(5), f1 = lopsidedPicture(6);
  model.showFrame(f0, 0, "f0");
  ASSERT_TRUE(model.paint(7, 7, 1, 0.8f));
  model.spectrum();
  model.showFrame(f1, 1, "f1");
  ASSERT_TRUE(model.paint(8, 20, 1, 0.4f));
  expectSpectrumOfPicture(model, model.picture(), "a stroke on frame 1");
  model.showFrame(f0, 0, "f0");
  ASSERT_TRUE(model.paint(30, 3, 1, 0.3f));
  expectSpectrumOfPicture(model, model.picture(), "frame 0 again, a stroke more");
}

TEST(ModelStrokes, AStrokeOnAPictureWithMissingCellsTransformsTheFilledPicture) {
  LOADED_FIELD field = lopsidedPicture(7);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  field.cells(2, 3) = nan;
  field.cells(30, 17) = nan;
  field.info.missingCells = 2;
  EXPLORER_MODEL model;
  model.adopt(std::move(field), "missing");
  model.spectrum();
  // a stroke away from them changes the mean they are taken as: every row changes
  ASSERT_TRUE(model.paint(15, 10, 1, 0.95f));
  FIELD_2D filled = model.picture();
  double sum = 0;
  int finite = 0;
  for (int i = 0; i < filled.totalCells(); i++)
    if (std::isfinite(filled[i])) {
      sum += filled[i];
      finite++;
    }
  const float mean = static_cast<float>(sum / finite);
  filled(2, 3) = mean;
  filled(30, 17) = mean;
  const REAL_FFT& got = model.spectrum();
  const std::vector<std::complex<double>> naive = naiveDFT(filled);
  for (int l = 0; l < kH; l++)
    for (int k = 0; k < kW; k++)
      ASSERT_LT(std::abs(got.at(k, l) - naive[static_cast<size_t>(l) * kW + k]), 1e-6)
          << "element (" << k << ", " << l << ")";
  // the missing cells painted: the picture's own transform again
  ASSERT_TRUE(model.paint(2, 3, 0.5, 0.5f));
  ASSERT_TRUE(model.paint(30, 17, 0.5, 0.5f));
  EXPECT_EQ(model.missingCells(), 0);
  expectSpectrumOfPicture(model, model.picture(), "no missing cell left");
}

bool isWhole(const CELL_BOX& box) {
  return box.x0 == 0 && box.y0 == 0 && box.x1 == kW && box.y1 == kH;
}

TEST(ModelStrokes, ThePaintedBoxSinceARevision) {
  EXPLORER_MODEL model;
  model.adopt(lopsidedPicture(8), "boxes");
  const long loaded = model.revisions().picture;
  EXPECT_TRUE(model.paintedSince(loaded).empty()) << "nothing painted";
  ASSERT_TRUE(model.paint(5, 4, 1, 0.9f));  // cells (4..6) x (3..5)
  const long first = model.revisions().picture;
  ASSERT_TRUE(model.paint(30, 20, 0.5, 0.9f));  // cell (30, 20)
  const long second = model.revisions().picture;
  EXPECT_FALSE(model.paint(30, 20, 0.5, 0.9f)) << "the same cell, the same value";
  const struct {
    long since;
    CELL_BOX box;
  } cases[] = {{second, {}}, {first, {30, 20, 31, 21}}, {loaded, {4, 3, 31, 21}}};
  for (const auto& c : cases) {
    const CELL_BOX got = model.paintedSince(c.since);
    EXPECT_EQ(got.empty(), c.box.empty()) << "since " << c.since;
    if (!c.box.empty()) {
      EXPECT_EQ(got.x0, c.box.x0) << "since " << c.since;
      EXPECT_EQ(got.y0, c.box.y0) << "since " << c.since;
      EXPECT_EQ(got.x1, c.box.x1) << "since " << c.since;
      EXPECT_EQ(got.y1, c.box.y1) << "since " << c.since;
    }
  }
  // before the picture came, and a revision it never had: the whole field
  EXPECT_TRUE(isWhole(model.paintedSince(loaded - 1)));
  EXPECT_TRUE(isWhole(model.paintedSince(second + 5)));
  // more strokes than are kept: the first ones are too long ago
  for (int i = 0; i < 100; i++) ASSERT_TRUE(model.paint(i % kW, 10, 0.5, 0.01f * (i % 50 + 1)));
  EXPECT_TRUE(isWhole(model.paintedSince(first)));
  const long recent = model.revisions().picture;
  ASSERT_TRUE(model.paint(12, 1, 0.5, 0.99f));
  EXPECT_EQ(model.paintedSince(recent).x0, 12);
  // another picture: no stroke of the old one counts
  model.adopt(lopsidedPicture(9), "another");
  EXPECT_TRUE(isWhole(model.paintedSince(recent)));
}

}  // namespace
