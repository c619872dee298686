// How each view is pooled zoomed out: every view of the space side by the
// mean; of the spectrum side (the spectrogram too) by the largest value, but the signed real and
// imaginary parts by the value farthest from their zero and the phase (an
// angle, not a size) by the mean. The coarse levels a big field opens
// with, made without the whole view, are the levels of the whole view's
// pyramid, cell for cell, with the same range; the profile made in the same
// pass is the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DATA_WINDOW.h"
#include "EXPLORER_MODEL.h"
#include "RADIAL_PROFILE.h"
#include "VIEW_TABLE.h"

namespace {

TEST(ViewPooling, SpaceViewsByTheMeanSpectrumViewsByTheirLargest) {
  int count = 0;
  const VIEW_INFO* views = viewTable(count);
  ASSERT_EQ(count, 13);
  for (int i = 0; i < count; i++) {
    const VIEW view = views[i].view;
    POOLING expected = POOLING::MEAN;
    if (views[i].spectrumSide) {
      const std::string name = views[i].name;
      expected = name == "phase"                         ? POOLING::MEAN
                 : name == "real" || name == "imaginary" ? POOLING::FARTHEST
                                                         : POOLING::LARGEST;
    }
    EXPECT_EQ(static_cast<int>(poolingOfView(view)), static_cast<int>(expected)) << views[i].name;
  }
}

// A raw field of lopsided size with spread values, a few missing cells
// and one bright cell, so that the range and the peaks are not symmetric;
// a raw one may lie far from 0 (its cells `offset` more) or spread over
// most of the floats (`scale` times more).
LOADED_FIELD fieldWithGaps(int w, int h, bool picture, float offset = 0, float scale = 1) {
  std::mt19937 random(w * 31 + h);
  std::uniform_real_distribution<float> value(-3, 5);
  LOADED_FIELD field;
  field.cells = FIELD_2D(w, h);
  for (int i = 0; i < w * h; i++)
    field.cells[i] = picture ? (value(random) + 3) / 8 : value(random) * scale + offset;
  field.cells(1, 0) = picture ? 40 : 8 * scale + offset;
  if (!picture) {
    field.cells(w - 1, h / 2) = std::numeric_limits<float>::quiet_NaN();
    field.cells(2, h - 1) = -std::numeric_limits<float>::infinity();
    field.info.missingCells = 2;
  }
  field.info.picture = picture;
  return field;
}

TEST(ViewPooling, CoarseLevelsMadeAloneAreThoseOfTheWholeView) {
  // {width, height, offset and scale of a raw field's cells}
  const float cases[][4] = {{37, 22, 0, 1}, {24, 41, 0, 1},    {64, 31, 0, 1},
                            {45, 27, 0, 1}, {37, 22, 1e6f, 1}, {33, 20, 0, 3e37f}};
  for (const auto& size : cases) {
    for (bool picture : {false, true}) {
      EXPLORER_MODEL model;
      model.adopt(fieldWithGaps(static_cast<int>(size[0]), static_cast<int>(size[1]), picture,
                                size[2], size[3]),
                  "gaps");
      for (VIEW view : {VIEW::PICTURE, VIEW::MAGNITUDE}) {
        FIELD_2D values;
        VIEW_RANGE range;
        computeView(model, view, values, range);
        VIEW_PYRAMID whole;
        whole.replace(values, poolingOfView(view));
        for (int level = 1; level < whole.levels(); level++) {
          FIELD_2D coarse;
          VIEW_RANGE coarseRange;
          ASSERT_TRUE(computeViewLevel(model, view, level, coarse, coarseRange));
          EXPECT_EQ(coarseRange.low, range.low);
          EXPECT_EQ(coarseRange.high, range.high);
          EXPECT_EQ(coarseRange.unit, range.unit);
          const FIELD_2D& expected = whole.level(level);
          ASSERT_EQ(coarse.xRes(), expected.xRes());
          ASSERT_EQ(coarse.yRes(), expected.yRes());
          for (int i = 0; i < coarse.totalCells(); i++) {
            if (std::isnan(expected[i]))
              ASSERT_TRUE(std::isnan(coarse[i])) << "cell " << i;
            else if (view == VIEW::PICTURE && !picture)
              // a raw field's cells pooled before they are mapped: to rounding
              ASSERT_NEAR(coarse[i], expected[i], 1e-6)
                  << size[0] << " x " << size[1] << " level " << level << " cell " << i;
            else
              ASSERT_EQ(coarse[i], expected[i])
                  << size[0] << " x " << size[1] << " view " << static_cast<int>(view) << " level "
                  << level << " cell " << i;
          }
        }
      }
      FIELD_2D none;
      VIEW_RANGE range;
      EXPECT_FALSE(computeViewLevel(model, VIEW::PHASE, 1, none, range));
      EXPECT_EQ(none.totalCells(), 0);
    }
  }
}

// The model makes the first coarse magnitude level in the same pass as the
// radial profile: the profile it then shows is the profile made alone, bit
// for bit, under no analysis and under a window.
TEST(ViewPooling, TheProfileMadeWithTheCoarseMagnitudeIsTheProfileMadeAlone) {
  for (const bool windowed : {false, true}) {
    EXPLORER_MODEL model;
    model.adopt(fieldWithGaps(45, 27, false), "gaps");
    if (windowed) {
      DATA_WINDOW hann;
      std::string message;
      ASSERT_TRUE(parseDataWindow("hann", hann, message)) << message;
      model.setAnalysis(ANALYSIS::windowed(hann));
    }
    FIELD_2D coarse;
    VIEW_RANGE range;
    ASSERT_TRUE(computeViewLevel(model, VIEW::MAGNITUDE, 2, coarse, range));
    const std::vector<PROFILE_BIN> shown = model.profile();
    const std::vector<PROFILE_BIN> alone = radialProfile(model.analysedSpectrum());
    ASSERT_EQ(shown.size(), alone.size());
    for (size_t b = 0; b < alone.size(); b++) {
      ASSERT_EQ(shown[b].bin, alone[b].bin);
      ASSERT_EQ(shown[b].cells, alone[b].cells);
      ASSERT_EQ(shown[b].meanPower, alone[b].meanPower) << "bin " << b;
      ASSERT_EQ(shown[b].hasAnisotropy, alone[b].hasAnisotropy) << "bin " << b;
      if (alone[b].hasAnisotropy) {
        ASSERT_EQ(shown[b].anisotropyDb, alone[b].anisotropyDb) << "bin " << b;
      }
    }
  }
}

}  // namespace
