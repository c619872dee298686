#include "BIG_BLOCKS.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Below this, starting threads costs more than the pass.
const size_t kThreadedCount = size_t(8) << 20;

// Calls pass(begin, end) over `count` cells cut into one band per thread,
// the first band on the calling thread.
template <typename PASS>
void overBands(size_t count, PASS pass) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min(cores, count / kThreadedCount * 4 + 1);
  if (threads <= 1) {
    pass(size_t(0), count);
    return;
  }
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; t++) {
    workers.emplace_back([=] { pass(count * t / threads, count * (t + 1) / threads); });
  }
  pass(size_t(0), count / threads);
  for (std::thread& worker : workers) {
    worker.join();
  }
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
