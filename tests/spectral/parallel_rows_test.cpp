// The row pool hands out every row exactly once, for row counts below and
// well above its band count, on a fresh pool (whose workers may still be
// starting) and on the shared one, run after run; in chunks, every band is
// the chunk it should be; and passes back to back on a pool of many more
// threads than cores, whose workers often wake after their pass is over,
// never run a band twice, lose one, or run an ended pass's work.
#include <algorithm>
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "PARALLEL_ROWS.h"

namespace {

// chunk 0: run(); else runChunks() with bands of `chunk` rows
void expectEveryRowOnce(PARALLEL_ROWS& pool, int rows, int chunk = 0) {
  std::vector<std::atomic<int>> visits(rows);
  std::atomic<int> misplaced{0};
  const auto band = [&](int first, int end) {
    for (int row = first; row < end; row++) {
      visits[row]++;
    }
    // a chunk starts on a multiple of the chunk and ends a chunk later or at the end
    if (chunk > 0 && pool.threads() > 1 && rows > chunk &&
        (first % chunk != 0 || end != std::min(rows, first + chunk))) {
      misplaced++;
    }
  };
  if (chunk == 0) {
    pool.run(rows, band);
  } else {
    pool.runChunks(rows, chunk, band);
  }
  EXPECT_EQ(misplaced.load(), 0) << rows << " rows in chunks of " << chunk;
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

TEST(ParallelRows, ChunksCoverEveryRowOnce) {
  for (int threads : {1, 3, 16}) {
    PARALLEL_ROWS pool(threads);
    for (int rows : {1, 7, 16, 17, 257, 1000}) {
      for (int chunk : {1, 4, 16, 300}) {
        expectEveryRowOnce(pool, rows, chunk);
      }
    }
  }
}

TEST(ParallelRows, PassesBackToBackOnABusyPoolRunEachBandOnce) {
  PARALLEL_ROWS pool(64);
  for (int pass = 0; pass < 400; pass++) {
    const int rows = 130 + pass % 7;
    // each pass has its own counts: a late worker running an ended pass's
    // band would write into counts that are gone (the sanitizer build) or
    // miscount the next pass's
    std::vector<std::atomic<int>> visits(rows);
    const auto band = [&](int first, int end) {
      for (int row = first; row < end; row++) visits[row]++;
    };
    if (pass % 2 == 0) {
      pool.run(rows, band);
    } else {
      pool.runChunks(rows, 3, band);
    }
    for (int row = 0; row < rows; row++) ASSERT_EQ(visits[row].load(), 1) << "pass " << pass;
  }
}

}  // namespace
