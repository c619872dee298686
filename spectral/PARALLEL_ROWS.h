// PARALLEL_ROWS: spreads the rows of a whole-field pass over the cores. A
// fixed pool of worker threads, made once and kept for the life of the
// object; run() splits [0, rows) into one contiguous band per thread and
// returns when every band is done (runChunks: into bands of a given size).
// Bands are taken by whichever thread comes free first, the calling one
// too, and a pass ends when its bands are done: a worker that the system
// has not woken yet (a loaded machine) holds up no pass, and finds the
// pass over when it wakes. The work must not call run() itself.
#ifndef PARALLEL_ROWS_H
#define PARALLEL_ROWS_H

#include <atomic>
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
  void work();
  // piece(i) for every i in [0, pieces), each once, on the calling thread
  // and the workers; returns when all are done.
  void dispatch(int pieces, const std::function<void(int)>& piece);
  // Takes and does pieces of pass `generation` until none is left.
  void takePieces(unsigned generation, const std::function<void(int)>* piece, int pieces);

  int _threads = 1;
  std::vector<std::thread> _workers;
  std::mutex _mutex;
  std::condition_variable _start;
  std::condition_variable _done;
  // the pass under way, set under the mutex
  const std::function<void(int)>* _piece = nullptr;
  int _pieces = 0;
  unsigned _generation = 0;
  // the pass's generation (high 32 bits) and its next piece (low 32 bits):
  // a worker holding an earlier pass's generation takes nothing of this one
  std::atomic<unsigned long long> _ticket{0};
  std::atomic<int> _piecesDone{0};
  bool _stopping = false;
};

#endif
