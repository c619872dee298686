/*
 * Runs numbered pieces of work on the calling thread and a pool of sleeping workers. run() and
 * runChunks() turn rows into pieces, dispatch() publishes the pass under _mutex, and each thread
 * that joins claims pieces in takePieces() by advancing one atomic ticket. The members describe a
 * single pass, so two dispatches on one pool must not overlap.
 */
#include "PARALLEL_ROWS.h"

#include <algorithm>
#include <atomic>
#include <cassert>

PARALLEL_ROWS::PARALLEL_ROWS(int threads) {
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  _threads = threads;
  // the calling thread works too
  for (int i = 0; i < threads - 1; i++) {
    _workers.emplace_back([this] { work(); });
  }
}

// The flag is set under the mutex so that no worker can miss it between its test and its wait. The
// joins must end before the members that the workers use are destroyed.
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
  // Multiplies in 64 bits before dividing, so neighbouring bands share a bound and leave no gap:
  // 10 rows in 4 bands give [0, 2), [2, 5), [5, 7), [7, 10).
  first = static_cast<int>(static_cast<long long>(rows) * index / bands);
  end = static_cast<int>(static_cast<long long>(rows) * (index + 1) / bands);
}
}  // namespace

void PARALLEL_ROWS::run(int rows, const std::function<void(int, int)>& band) {
  const int bands = threads();
  // Short passes stay on the calling thread, so a dispatched band has at least two rows.
  if (bands == 1 || rows < 2 * bands) {
    if (rows > 0) {
      band(0, rows);
    }
    return;
  }
  dispatch(bands, [&](int index) {
    int first, end;
    bandOf(index, bands, rows, first, end);
    band(first, end);
  });
}

void PARALLEL_ROWS::runChunks(int rows, int chunk, const std::function<void(int, int)>& band) {
  assert(chunk > 0);
  // Rounds up without the overflow that rows + chunk - 1 could meet: 10 rows in chunks of 4 give 9
  // / 4 + 1 = 3, the last of 2 rows.
  const int chunks = rows <= 0 ? 0 : (rows - 1) / chunk + 1;
  if (threads() == 1 || chunks < 2) {
    if (rows > 0) {
      band(0, rows);
    }
    return;
  }
  dispatch(chunks, [&](int c) { band(c * chunk, std::min(rows, (c + 1) * chunk)); });
}

void PARALLEL_ROWS::dispatch(int pieces, const std::function<void(int)>& piece) {
  unsigned generation;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    generation = ++_generation;
    _piece = &piece;
    _pieces = pieces;
    _piecesDone.store(0);
    _ticket.store(static_cast<unsigned long long>(generation) << 32);
  }
  _start.notify_all();
  takePieces(generation, &piece, pieces);
  std::unique_lock<std::mutex> lock(_mutex);
  _done.wait(lock, [&] { return _piecesDone.load() == pieces; });
  _piece = nullptr;
}

void PARALLEL_ROWS::takePieces(unsigned generation, const std::function<void(int)>* piece,
                               int pieces) {
  const unsigned long long mine = static_cast<unsigned long long>(generation) << 32;
  unsigned long long ticket = _ticket.load();
  for (;;) {
    // another pass's ticket, or none left: this pass needs nothing more of us
    if ((ticket & ~0xFFFFFFFFull) != mine || static_cast<int>(ticket & 0xFFFFFFFFu) >= pieces) {
      return;
    }
    // The exchange compares the generation along with the piece number, so a late thread cannot
    // claim from a newer pass. A successful claim also keeps *piece alive, because dispatch()
    // waits until the claimed piece is counted as done.
    if (!_ticket.compare_exchange_weak(ticket, ticket + 1)) {
      continue;  // ticket now holds what another thread left
    }
    (*piece)(static_cast<int>(ticket & 0xFFFFFFFFu));
    if (_piecesDone.fetch_add(1) + 1 == pieces) {
      // under the mutex, so that the caller cannot miss it between its check and its wait
      { std::lock_guard<std::mutex> lock(_mutex); }
      _done.notify_one();
    }
    ticket = _ticket.load();
  }
}

void PARALLEL_ROWS::work() {
  unsigned seen = 0;
  for (;;) {
    const std::function<void(int)>* piece;
    int pieces;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      // Compares generations instead of trusting the notification, so a worker that was busy when
      // it came still finds the pass. One that slept through several passes joins the latest only.
      _start.wait(lock, [&] { return _stopping || _generation != seen; });
      if (_stopping) {
        return;
      }
      seen = _generation;
      piece = _piece;
      pieces = _pieces;
    }
    // the pass may be over already: then its ticket is another's and nothing is taken
    if (piece != nullptr) {
      takePieces(seen, piece, pieces);
    }
  }
}
