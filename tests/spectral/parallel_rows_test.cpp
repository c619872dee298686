// The row pool hands out every row exactly once, for row counts below and
// well above its band count, on a fresh pool (whose workers may still be
// starting) and on the shared one, run after run.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "PARALLEL_ROWS.h"

namespace {

void expectEveryRowOnce(PARALLEL_ROWS& pool, int rows) {
  std::vector<std::atomic<int>> visits(rows);
  pool.run(rows, [&](int first, int end) {
    for (int row = first; row < end; row++) {
      visits[row]++;
    }
  });
  for (int row = 0; row < rows; row++) {
    EXPECT_EQ(visits[row].load(), 1)
        << "row " << row << " of " << rows << ", " << pool.threads() << " threads";
  }
}

TEST(ParallelRows, EveryRowIsVisitedExactlyOnce) {
  for (int threads : {0, 3, 16}) {
    PARALLEL_ROWS pool(threads);
    for (int rows : {1, 2, 5, 31, 70, 257, 1024}) {
      for (int repeat = 0; repeat < 3; repeat++) {
        expectEveryRowOnce(pool, rows);
      }
    }
  }
  for (int rows : {70, 1000}) {
    expectEveryRowOnce(PARALLEL_ROWS::shared(), rows);
  }
}

}  // namespace
