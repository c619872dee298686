// FORWARD_PLAN_2D's padded row stride: at least the half spectrum's row and
// never past a full row (the in-place rows must fit the frequency buffer and
// move out to full rows without overtaking each other), and an odd number of
// four-element cache lines once there is room for padding.
#include <complex>

#include <fftw3.h>
#include <gtest/gtest.h>

#include "FORWARD_PLAN_2D.h"

namespace {

TEST(ForwardPlan, RowStrideFitsBetweenHalfAndFullRow) {
  for (int xRes = 1; xRes <= 300; xRes++) {
    for (int yRes : {1, 2, 5}) {
      const size_t cells = static_cast<size_t>(xRes) * yRes;
      auto* frequency =
          static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * cells));
      FORWARD_PLAN_2D plan;
      ASSERT_TRUE(plan.make(xRes, yRes, frequency, FFTW_ESTIMATE)) << xRes << "x" << yRes;
      EXPECT_GE(plan.rowStride(), xRes / 2 + 1) << xRes;
      EXPECT_LE(plan.rowStride(), xRes) << xRes;
      if (xRes >= 16) {
        EXPECT_EQ(plan.rowStride() % 8, 4) << xRes;
      }
      plan.release();
      EXPECT_FALSE(plan.made());
      fftw_free(frequency);
    }
  }
}

}  // namespace
