// How each view is pooled zoomed out: every view of the space side by the
// mean; of the spectrum side (the spectrogram too) by the largest value, but the signed real and
// imaginary parts by the value farthest from their zero and the phase (an
// angle, not a size) by the mean.
#include <gtest/gtest.h>

#include "VIEW_NAMES.h"
#include "VIEW_POOLING.h"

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

}  // namespace
