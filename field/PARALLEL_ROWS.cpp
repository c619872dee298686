#include "PARALLEL_ROWS.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>

namespace {

// Forks this process has been through (counted in the child): a pool whose
// workers started before the last one has none in this process.
std::atomic<unsigned> forks{0};

void countForks() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { forks++; }); });
}

// The bands of run(): band `index` of `bands` even bands of [0, rows).
void bandOf(int index, int bands, int rows, int& first, int& end) {
  first = static_cast<int>(static_cast<long long>(rows) * index / bands);
  end = static_cast<int>(static_cast<long long>(rows) * (index + 1) / bands);
}

const int kInlineBands = 64;

// The work of run() and runChunks(): every band a thread takes goes to `band`.
std::function<void(PARALLEL_ROWS::CHUNKS&)> eachBand(const std::function<void(int, int)>& band) {
  return [&band](PARALLEL_ROWS::CHUNKS& chunks) {
    int first, end;
    while (chunks.next(first, end)) {
      band(first, end);
    }
  };
}

}  // namespace

struct PARALLEL_ROWS::JOB {
  // chunk > 0: bands of `chunk` rows handed out in order; chunk 0: run()'s
  // even bands, each claimed by the first thread to try it.
  JOB(const std::function<void(CHUNKS&)>& work, int rows, int chunk, int bands, int helpers)
      : work(work), rows(rows), chunk(chunk), bands(bands), helpers(helpers) {
    if (chunk == 0) {
      if (bands > kInlineBands) {
        heapClaims.reset(new std::atomic<bool>[static_cast<size_t>(bands)]);
        claimed = heapClaims.get();
      }
      for (int b = 0; b < bands; b++) claimed[b] = false;
    }
  }
  JOB(const JOB&) = delete;
  JOB& operator=(const JOB&) = delete;

  bool bandsLeft() const { return taken.load(std::memory_order_relaxed) < bands; }

  const std::function<void(CHUNKS&)>& work;
  const int rows;
  const int chunk;
  const int bands;
  int helpers;                // workers that may still join (under the pool's mutex)
  int active = 0;             // workers in it now (under the pool's mutex)
  std::atomic<int> taken{0};  // bands handed out (chunked: the next one)
  std::atomic<bool> inlineClaims[kInlineBands];
  std::unique_ptr<std::atomic<bool>[]> heapClaims;
  std::atomic<bool>* claimed = inlineClaims;
};

bool PARALLEL_ROWS::CHUNKS::next(int& first, int& end) {
  JOB& job = _job;
  if (job.chunk > 0) {
    const int c = job.taken.fetch_add(1);
    if (c >= job.bands) {
      return false;
    }
    const long long start = static_cast<long long>(c) * job.chunk;
    first = static_cast<int>(start);
    end = static_cast<int>(std::min<long long>(job.rows, start + job.chunk));
    return true;
  }
  // its own band first, then the others after it in turn
  while (_tried < job.bands) {
    const int b = (std::max(_preferred, 0) + _tried) % job.bands;
    _tried++;
    if (!job.claimed[b].exchange(true)) {
      job.taken++;
      bandOf(b, job.bands, job.rows, first, end);
      return true;
    }
  }
  return false;
}

PARALLEL_ROWS::PARALLEL_ROWS(int threads) {
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  _threads = threads;
  countForks();
}

void PARALLEL_ROWS::startWorkers() {
  std::call_once(_started, [this] {
    _forks = forks;
    // the calling thread takes the last band itself
    for (int i = 0; i < _threads - 1; i++) {
      _workers.emplace_back([this, i] { work(i); });
    }
  });
}

PARALLEL_ROWS::~PARALLEL_ROWS() {
  if (forks != _forks) {
    // in a forked child: the workers are not in this process
    for (std::thread& worker : _workers) {
      worker.detach();
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping = true;
  }
  _start.notify_all();
  for (std::thread& worker : _workers) {
    worker.join();
  }
}

PARALLEL_ROWS& PARALLEL_ROWS::shared() {
  // never destroyed: threads still running passes while the process exits
  // find it whole
  static PARALLEL_ROWS* const pool = new PARALLEL_ROWS;
  return *pool;
}

void PARALLEL_ROWS::run(int rows, const std::function<void(int, int)>& band) {
  const int bands = threads();
  if (bands == 1 || rows < 2 * bands) {
    if (rows > 0) {
      band(0, rows);
    }
    return;
  }
  const std::function<void(CHUNKS&)> work = eachBand(band);
  JOB job(work, rows, 0, bands, bands - 1);
  share(job);
}

void PARALLEL_ROWS::runChunks(int rows, int chunk, const std::function<void(int, int)>& band) {
  assert(chunk > 0);
  const int chunks = rows <= 0 ? 0 : (rows - 1) / chunk + 1;
  if (threads() == 1 || chunks < 2) {
    if (rows > 0) {
      band(0, rows);
    }
    return;
  }
  const std::function<void(CHUNKS&)> work = eachBand(band);
  JOB job(work, rows, chunk, chunks, std::min(threads(), chunks) - 1);
  share(job);
}

void PARALLEL_ROWS::runWorkers(int rows, int chunk, int threads,
                               const std::function<void(CHUNKS&)>& work) {
  assert(chunk > 0);
  const int chunks = rows <= 0 ? 0 : (rows - 1) / chunk + 1;
  const int most = threads <= 0 ? _threads : std::min(threads, _threads);
  JOB job(work, std::max(rows, 0), chunk, chunks, std::max(0, std::min(most, chunks) - 1));
  share(job);
}

PARALLEL_ROWS::JOB* PARALLEL_ROWS::openJob() {
  for (JOB* job : _jobs) {
    if (job->helpers > 0 && job->bandsLeft()) {
      return job;
    }
  }
  return nullptr;
}

void PARALLEL_ROWS::share(JOB& job) {
  CHUNKS mine(job, job.bands - 1);
  if (job.helpers > 0) {
    startWorkers();
  }
  if (job.helpers == 0 || forks != _forks) {
    job.work(mine);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _jobs.push_back(&job);
  }
  if (job.helpers >= static_cast<int>(_workers.size())) {
    _start.notify_all();
  } else {
    for (int i = 0; i < job.helpers; i++) {
      _start.notify_one();
    }
  }
  // the job lives on this stack: no worker may be left in it, even when
  // the work throws
  struct LEAVE {
    PARALLEL_ROWS& pool;
    JOB& job;
    ~LEAVE() {
      std::unique_lock<std::mutex> lock(pool._mutex);
      pool._jobs.erase(std::find(pool._jobs.begin(), pool._jobs.end(), &job));
      pool._done.wait(lock, [this] { return job.active == 0; });
    }
  } leave{*this, job};
  job.work(mine);
}

void PARALLEL_ROWS::work(int index) {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    JOB* job = nullptr;
    _start.wait(lock, [&] { return _stopping || (job = openJob()) != nullptr; });
    if (_stopping) {
      return;
    }
    job->helpers--;
    job->active++;
    lock.unlock();
    CHUNKS chunks(*job, index);
    job->work(chunks);
    lock.lock();
    if (--job->active == 0) {
      _done.notify_all();
    }
  }
}
