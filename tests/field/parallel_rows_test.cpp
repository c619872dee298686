// The row pool hands out every row exactly once, for row counts below and
// well above its band count, on a fresh pool (whose workers may still be
// starting) and on the shared one, run after run; in chunks, every band is
// the chunk it should be; runWorkers calls each thread's work once, on no
// more threads than asked; the workers start only when a pass splits. Passes called from several
// threads at once, from inside a band and in a forked child all finish, each row once; a work that
// throws on the calling thread leaves the pool as it was. Passes back to back on a pool of many
// more threads than cores, whose workers often wake after their pass is over, never run a band
// twice, lose one, or run an ended pass's work.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PARALLEL_ROWS.h"

namespace {

// chunk 0: run(); else runChunks() with bands of `chunk` rows. The number
// of rows visited other than once, and of bands misplaced.
int wrongRows(PARALLEL_ROWS& pool, int rows, int chunk = 0) {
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
  int wrong = misplaced.load();
  for (int row = 0; row < rows; row++) {
    wrong += visits[row].load() == 1 ? 0 : 1;
  }
  return wrong;
}

void expectEveryRowOnce(PARALLEL_ROWS& pool, int rows, int chunk = 0) {
  EXPECT_EQ(wrongRows(pool, rows, chunk), 0)
      << rows << " rows in chunks of " << chunk << ", " << pool.threads() << " threads";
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

int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) {
      return std::stoi(line.substr(8));
    }
  }
  return -1;
}

// A process whose passes are all too small to split never has the workers
// (a program killed while publishing a small field is gone at once); the
// first pass that splits starts them.
TEST(ParallelRows, WorkersStartWithTheFirstPassThatSplits) {
  const int before = threadsOfThisProcess();
  ASSERT_GT(before, 0);
  PARALLEL_ROWS pool(8);
  expectEveryRowOnce(pool, 15);      // fewer than two rows a band
  expectEveryRowOnce(pool, 40, 40);  // one chunk
  std::atomic<int> rows{0};
  pool.runWorkers(100, 10, 1, [&](PARALLEL_ROWS::CHUNKS& chunks) {
    int first, end;
    while (chunks.next(first, end)) rows += end - first;
  });
  EXPECT_EQ(rows.load(), 100);
  EXPECT_EQ(threadsOfThisProcess(), before);
  expectEveryRowOnce(pool, 1000);
  EXPECT_EQ(threadsOfThisProcess(), before + 7);
}

// runWorkers: each thread's work is called once and takes chunk-sized bands
// until none is left; every row once; no more threads at once than asked.
TEST(ParallelRows, WorkersTakeChunksOnAtMostTheThreadsAsked) {
  struct CASE {
    int poolThreads, rows, chunk, threads;
  };
  const CASE cases[] = {{1, 50, 7, 0},   {4, 0, 3, 0},   {4, 1, 3, 4},
                        {4, 100, 3, 1},  {4, 100, 3, 2}, {8, 1000, 16, 3},
                        {8, 1000, 1, 0}, {3, 64, 4, 16}, {16, 5, 1, 16}};
  for (const CASE& c : cases) {
    PARALLEL_ROWS pool(c.poolThreads);
    const int allowed = c.threads == 0 ? c.poolThreads : std::min(c.threads, c.poolThreads);
    std::vector<std::atomic<int>> visits(c.rows);
    std::atomic<int> inside{0}, most{0}, calls{0}, misplaced{0};
    std::mutex mutex;
    std::set<std::thread::id> callers;
    bool twice = false;
    pool.runWorkers(c.rows, c.chunk, c.threads, [&](PARALLEL_ROWS::CHUNKS& chunks) {
      calls++;
      {
        std::lock_guard<std::mutex> lock(mutex);
        twice = twice || !callers.insert(std::this_thread::get_id()).second;
      }
      const int now = ++inside;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      int first, end;
      while (chunks.next(first, end)) {
        if (first % c.chunk != 0 || end != std::min(c.rows, first + c.chunk)) {
          misplaced++;
        }
        for (int row = first; row < end; row++) {
          visits[row]++;
        }
        // long enough that the workers free join in
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      inside--;
    });
    const std::string what = std::to_string(c.rows) + " rows, chunks of " +
                             std::to_string(c.chunk) + ", " + std::to_string(c.threads) +
                             " threads asked of " + std::to_string(c.poolThreads);
    EXPECT_FALSE(twice) << what;
    EXPECT_GE(calls.load(), 1) << what;  // the caller's at least
    EXPECT_LE(most.load(), allowed) << what;
    EXPECT_LE(calls.load(), allowed) << what;
    EXPECT_LE(calls.load(), std::max(1, (c.rows + c.chunk - 1) / c.chunk)) << what;
    EXPECT_EQ(misplaced.load(), 0) << what;
    for (int row = 0; row < c.rows; row++) {
      ASSERT_EQ(visits[row].load(), 1) << what << ", row " << row;
    }
  }
}

// Passes from several threads at once on one pool (the field readers' and
// the window's), each of its own rows: all finish, each row once.
TEST(ParallelRows, PassesFromSeveralThreadsAtOnceEachVisitTheirRowsOnce) {
  for (int poolThreads : {2, 8}) {
    PARALLEL_ROWS pool(poolThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; t++) {
      callers.emplace_back([&, t] {
        for (int repeat = 0; repeat < 40; repeat++) {
          const int rows = 17 + 61 * t + repeat;
          wrong += wrongRows(pool, rows, repeat % 3 == 0 ? 0 : 1 + t);
        }
      });
    }
    for (std::thread& caller : callers) {
      caller.join();
    }
    EXPECT_EQ(wrong.load(), 0) << poolThreads << " threads";
  }
}

// A band that runs a pass of its own on the same pool: the inner passes
// finish and every inner and outer row is visited once.
TEST(ParallelRows, PassesInsideBandsFinish) {
  for (int poolThreads : {1, 3, 8}) {
    PARALLEL_ROWS pool(poolThreads);
    std::atomic<int> wrongInner{0};
    std::vector<std::atomic<int>> outer(40);
    pool.runChunks(40, 3, [&](int first, int end) {
      for (int row = first; row < end; row++) {
        outer[row]++;
        wrongInner += wrongRows(pool, 50 + row, row % 2 == 0 ? 0 : 4);
      }
    });
    EXPECT_EQ(wrongInner.load(), 0) << poolThreads << " threads";
    for (int row = 0; row < 40; row++) {
      EXPECT_EQ(outer[row].load(), 1) << "row " << row << ", " << poolThreads << " threads";
    }
  }
}

// A child forked once the pool's workers run (as the forked readers of the
// formats library are) has none of them: its passes run on its one thread,
// each row once, and end. The parent waits for it with a deadline.
TEST(ParallelRows, PassesInAForkedChildFinish) {
  PARALLEL_ROWS pool(6);
  expectEveryRowOnce(pool, 600);
  expectEveryRowOnce(PARALLEL_ROWS::shared(), 600);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int wrong = wrongRows(pool, 600) + wrongRows(pool, 600, 7) +
                wrongRows(PARALLEL_ROWS::shared(), 1000) +
                wrongRows(PARALLEL_ROWS::shared(), 1000, 9);
    std::atomic<int> rows{0};
    pool.runWorkers(100, 10, 0, [&](PARALLEL_ROWS::CHUNKS& chunks) {
      int first, end;
      while (chunks.next(first, end)) rows += end - first;
    });
    wrong += rows.load() == 100 ? 0 : 1;
    ::_exit(wrong == 0 ? 0 : 1);
  }
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the forked child's passes did not end within 60 s";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's passes missed or repeated rows";
}

// A work that throws on the calling thread: the exception reaches the
// caller once the workers have left the pass, and the pool goes on.
TEST(ParallelRows, AWorkThatThrowsOnTheCallerLeavesThePoolUsable) {
  PARALLEL_ROWS pool(4);
  const std::thread::id caller = std::this_thread::get_id();
  for (int repeat = 0; repeat < 20; repeat++) {
    EXPECT_THROW(pool.runWorkers(400, 1, 0,
                                 [&](PARALLEL_ROWS::CHUNKS& chunks) {
                                   if (std::this_thread::get_id() == caller) {
                                     throw std::runtime_error("refused");
                                   }
                                   int first, end;
                                   while (chunks.next(first, end)) {
                                     std::this_thread::sleep_for(std::chrono::microseconds(20));
                                   }
                                 }),
                 std::runtime_error);
    expectEveryRowOnce(pool, 300);
    expectEveryRowOnce(pool, 300, 5);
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
