/*
 * Splits a fill into nearly equal contiguous slices, one per thread, the calling thread taking the
 * first, and returns once all are joined.
 */
#include "BIG_BLOCKS.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Below this, starting threads costs more than the fill.
const size_t kThreadedCount = size_t(8) << 20;

}  // namespace

void fillBlock(float* block, size_t count, float value) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Integer division: 8388607 cells give 1 thread, 8388608 give up to 5, 16777216 up to 9.
  const size_t threads = std::min(cores, count / kThreadedCount * 4 + 1);
  if (threads <= 1) {
    std::fill(block, block + count, value);
    return;
  }
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; t++) {
    workers.emplace_back(
        [=] { std::fill(block + count * t / threads, block + count * (t + 1) / threads, value); });
  }
  std::fill(block, block + count / threads, value);
  for (std::thread& worker : workers) {
    worker.join();
  }
}
