#include "BIG_BLOCKS.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "PARALLEL_ROWS.h"

namespace {

// Below this, waking threads costs more than the pass.
const size_t kThreadedCount = size_t(8) << 20;

// Calls pass(begin, end) over `count` cells cut into bands, a few for each
// kThreadedCount cells and at most one a core, each taken by the next
// thread free of the shared pool, the calling one among them.
template <typename PASS>
void overBands(size_t count, PASS pass) {
  if (count < kThreadedCount) {
    pass(size_t(0), count);
    return;
  }
  PARALLEL_ROWS& pool = PARALLEL_ROWS::shared();
  const size_t cores = static_cast<size_t>(pool.threads());
  const int bands = static_cast<int>(std::min(cores, count / kThreadedCount * 4 + 1));
  if (bands <= 1) {
    pass(size_t(0), count);
    return;
  }
  pool.runChunks(bands, 1, [&](int first, int end) {
    for (int b = first; b < end; b++) {
      pass(count * static_cast<size_t>(b) / static_cast<size_t>(bands),
           count * static_cast<size_t>(b + 1) / static_cast<size_t>(bands));
    }
  });
}

}  // namespace

void fillBlock(float* block, size_t count, float value) {
  overBands(count, [=](size_t begin, size_t end) { std::fill(block + begin, block + end, value); });
}

size_t countNonFinite(const float* block, size_t count) {
  std::atomic<size_t> total{0};
  overBands(count, [&](size_t begin, size_t end) {
    size_t band = 0;
    for (size_t i = begin; i < end; i++) {
      band += std::isfinite(block[i]) ? 0 : 1;
    }
    total += band;
  });
  return total.load();
}
