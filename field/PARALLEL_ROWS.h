// PARALLEL_ROWS: spreads the rows of a whole-field pass over the cores, for
// every library of the project (not installed). A fixed pool of worker
// threads, made once and kept for the life of the object; run() splits
// [0, rows) into one contiguous band per thread and returns when every band
// is done (runChunks: into bands of a given size taken as threads come
// free; runWorkers: the same, each thread keeping its own state over the
// bands it takes, on at most a given number of threads).
//
// The calling thread works on its own pass too, and the workers free at the
// time help it, so any thread may call at any time: passes from several
// threads at once share the workers, and a pass called from inside a band
// runs as any other (a pass never waits for a worker that has not joined
// it). In a child forked from a process whose pool was running, passes run
// on the calling thread alone: the workers were not forked with it.
#ifndef PARALLEL_ROWS_H
#define PARALLEL_ROWS_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PARALLEL_ROWS {
  struct JOB;  // one pass: its work, its bands and the workers in it

 public:
  // threads = 0: one per core
  explicit PARALLEL_ROWS(int threads = 0);
  ~PARALLEL_ROWS();
  PARALLEL_ROWS(const PARALLEL_ROWS&) = delete;
  PARALLEL_ROWS& operator=(const PARALLEL_ROWS&) = delete;

  // Calls band(first, end) for disjoint bands that cover [0, rows): one band
  // a thread, each thread taking the same band from one pass to the next
  // while it is free to (so that what a band left in a core's cache is
  // found there again).
  void run(int rows, const std::function<void(int first, int end)>& band);
  // The same with bands of `chunk` rows (the last one shorter), each taken by
  // the next thread free: a core slowed by other work holds up the pass by
  // one band at most, not by a whole share of it.
  void runChunks(int rows, int chunk, const std::function<void(int first, int end)>& band);

  // The bands of one thread's share of a runWorkers pass.
  class CHUNKS {
   public:
    // The next band of `chunk` rows nobody has taken yet; false when none is left.
    bool next(int& first, int& end);

   private:
    friend class PARALLEL_ROWS;
    CHUNKS(JOB& job, int preferred) : _job(job), _preferred(preferred) {}
    JOB& _job;
    int _preferred;  // run()'s band this thread takes first, -1 for none
    int _tried = 0;  // run()'s bands tried so far
  };
  // Calls work(chunks) once on each of at most `threads` threads, the
  // calling one among them (0: every thread of the pool), each taking bands
  // of `chunk` rows of [0, rows) from chunks.next() until none is left: what
  // a thread keeps over its bands (a buffer, a sum) is made once a thread,
  // not once a band. A work that returns before its bands run out (on an
  // error) leaves them to the others; once every work has returned, a band
  // not taken is not done.
  void runWorkers(int rows, int chunk, int threads, const std::function<void(CHUNKS&)>& work);

  int threads() const { return _threads; }

  // The process's shared pool, made on first use and kept until the process
  // ends. The workers of a pool start with its first pass that needs them:
  // a process whose passes are all small never has them.
  static PARALLEL_ROWS& shared();

 private:
  void startWorkers();
  void work(int index);
  // Runs the job's work on the calling thread and on the workers free to help.
  void share(JOB& job);
  // A pass with bands left that a worker may still join, or null (under _mutex).
  JOB* openJob();

  int _threads = 1;  // fixed before the workers start
  std::once_flag _started;
  unsigned _forks = 0;  // forks the process had been through when the workers started
  std::vector<std::thread> _workers;
  std::mutex _mutex;
  std::condition_variable _start;
  std::condition_variable _done;
  std::vector<JOB*> _jobs;  // the passes workers may still join, oldest first
  bool _stopping = false;
};

#endif
