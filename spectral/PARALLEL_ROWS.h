// PARALLEL_ROWS: spreads the rows of a whole-field pass over the cores. A
// fixed pool of worker threads, made once and kept for the life of the
// object; run() splits [0, rows) into one contiguous band per thread and
// returns when every band is done (runChunks: into bands of a given size
// taken as threads come free). The work must not call run() itself.
#ifndef PARALLEL_ROWS_H
#define PARALLEL_ROWS_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PARALLEL_ROWS {
 public:
  // threads = 0: one per core
  explicit PARALLEL_ROWS(int threads = 0);
  ~PARALLEL_ROWS();
  PARALLEL_ROWS(const PARALLEL_ROWS&) = delete;
  PARALLEL_ROWS& operator=(const PARALLEL_ROWS&) = delete;

  // Calls band(first, end) for disjoint bands that cover [0, rows).
  void run(int rows, const std::function<void(int first, int end)>& band);
  // The same with bands of `chunk` rows (the last one shorter), each taken by
  // the next thread free: a core slowed by other work holds up the pass by
  // one band at most, not by a whole share of it.
  void runChunks(int rows, int chunk, const std::function<void(int first, int end)>& band);

  int threads() const { return _threads; }

  // The process's shared pool, made on first use.
  static PARALLEL_ROWS& shared();

 private:
  void work(int index);
  // Every thread, the calling one last, calls band on its share of [0, rows).
  void dispatch(int rows, const std::function<void(int, int)>& band);

  int _threads = 1;  // fixed before the workers start: they split by it
  std::vector<std::thread> _workers;
  std::mutex _mutex;
  std::condition_variable _start;
  std::condition_variable _done;
  const std::function<void(int, int)>* _band = nullptr;
  int _rows = 0;
  long _generation = 0;
  int _pending = 0;
  bool _stopping = false;
};

#endif
