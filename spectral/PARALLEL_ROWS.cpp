#include "PARALLEL_ROWS.h"

#include <algorithm>
#include <atomic>
#include <cassert>

PARALLEL_ROWS::PARALLEL_ROWS(int threads) {
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  _threads = threads;
  // the calling thread takes the last band itself
  for (int i = 0; i < threads - 1; i++) {
    _workers.emplace_back([this, i] { work(i); });
  }
}

PARALLEL_ROWS::~PARALLEL_ROWS() {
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
  static PARALLEL_ROWS pool;
  return pool;
}

namespace {
void bandOf(int index, int bands, int rows, int& first, int& end) {
  first = static_cast<int>(static_cast<long long>(rows) * index / bands);
  end = static_cast<int>(static_cast<long long>(rows) * (index + 1) / bands);
}
}  // namespace

void PARALLEL_ROWS::run(int rows, const std::function<void(int, int)>& band) {
  const int bands = threads();
  if (bands == 1 || rows < 2 * bands) {
    if (rows > 0) {
      band(0, rows);
    }
    return;
  }
  dispatch(rows, band);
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
  std::atomic<int> next{0};
  dispatch(threads(), [&](int, int) {
    for (int c = next++; c < chunks; c = next++) {
      band(c * chunk, std::min(rows, (c + 1) * chunk));
    }
  });
}

void PARALLEL_ROWS::dispatch(int rows, const std::function<void(int, int)>& band) {
  const int bands = threads();
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _band = &band;
    _rows = rows;
    _pending = bands - 1;
    _generation++;
  }
  _start.notify_all();
  int first, end;
  bandOf(bands - 1, bands, rows, first, end);
  band(first, end);
  std::unique_lock<std::mutex> lock(_mutex);
  _done.wait(lock, [this] { return _pending == 0; });
  _band = nullptr;
}

void PARALLEL_ROWS::work(int index) {
  long seen = 0;
  const int bands = threads();
  for (;;) {
    const std::function<void(int, int)>* band;
    int rows;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _start.wait(lock, [&] { return _stopping || _generation != seen; });
      if (_stopping) {
        return;
      }
      seen = _generation;
      band = _band;
      rows = _rows;
    }
    int first, end;
    bandOf(index, bands, rows, first, end);
    (*band)(first, end);
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _pending--;
    }
    _done.notify_one();
  }
}
