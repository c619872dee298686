#include "REAL_FFT.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <thread>

#include <fftw3.h>

#include "HUGE_PAGES.h"
#include "PARALLEL_ROWS.h"

namespace {

int planThreads = 0;
// 2048^2 and up: below it FFTW's own threads do as well
long long splitCells = 2048LL * 2048;
// Columns transformed together: their elements of one row are contiguous
// in the half spectrum, and a block of a few thousand rows stays in cache.
const int kColumnBlock = 8;
// Rows a thread takes at a time in the row pass, and column blocks in the
// column pass: enough for the prefetchers to follow, few enough that a
// thread slowed by other work does not hold up the rest.
const int kRowsAChunk = 16;
const int kBlocksAChunk = 8;

// Sets the thread count for plans made after the call; existing plans keep theirs. A count of 0
// falls back to planThreads, then to the number of cores, which the standard library may report as
// 0, hence the floor of 1.
void initialiseThreads(int threads) {
  static bool done = false;
  if (!done) {
    done = true;
    const int ok = fftw_init_threads();
    assert(ok != 0);
    (void)ok;
  }
  if (threads <= 0) {
    threads = planThreads;
  }
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  fftw_plan_with_nthreads(threads);
}

// The elements are uninitialised, and the block must be released with fftw_free, not delete or
// free.
template <typename T>
T* allocate(long long count) {
  const size_t bytes = sizeof(T) * static_cast<size_t>(count);
  T* block = static_cast<T*>(fftw_malloc(bytes));
  assert(block != nullptr);
  adviseHugePages(block, bytes);
  return block;
}

// An FFTW-aligned block, freed with its owner: every thread's buffers have
// the alignment the plans were made for.
template <typename T>
class FFTW_BLOCK {
 public:
  explicit FFTW_BLOCK(long long count) : _data(allocate<T>(count)) {}
  ~FFTW_BLOCK() { fftw_free(_data); }
  FFTW_BLOCK(const FFTW_BLOCK&) = delete;
  FFTW_BLOCK& operator=(const FFTW_BLOCK&) = delete;
  T* get() const { return _data; }

 private:
  T* _data;
};

// A thread's buffers for row transforms, kept from one call to the next (a
// row or a few at a time) and freed when the thread ends.
struct ROW_BUFFERS {
  int width = 0;
  std::unique_ptr<FFTW_BLOCK<double>> in;
  std::unique_ptr<FFTW_BLOCK<fftw_complex>> out;

  void fit(int xRes) {
    if (xRes != width) {
      in = std::make_unique<FFTW_BLOCK<double>>(xRes);
      out = std::make_unique<FFTW_BLOCK<fftw_complex>>(xRes / 2 + 1);
      width = xRes;
    }
  }
};

// Every thread's row buffers, kept from one call to the next: the rows a
// reading thread transforms (transformRows) and the row pass of forwardSplit
// share them.
thread_local ROW_BUFFERS rowBuffers;

// A block of `count` elements for a chunk of the column pass: a small one
// kept by the thread from one transform to the next (a painted field's
// frames each make one), a large one held in `own` for the chunk alone, so
// that a big field's threads do not keep megabytes each.
fftw_complex* columnBlock(long long count, std::unique_ptr<FFTW_BLOCK<fftw_complex>>& own) {
  const long long kKeptElements = 16384;  // 256 KB
  if (count > kKeptElements) {
    own = std::make_unique<FFTW_BLOCK<fftw_complex>>(count);
    return own->get();
  }
  thread_local FFTW_BLOCK<fftw_complex> kept(kKeptElements);
  return kept.get();
}

void widen(const float* from, int count, double* to) {
  for (int i = 0; i < count; i++) {
    to[i] = from[i];
  }
}

fftw_plan columnPlan(int yRes, int columns) {
  FFTW_BLOCK<fftw_complex> sample(static_cast<long long>(yRes) * columns);
  // element (l, j) of the block at l * columns + j: the columns interleaved
  const int n[1] = {yRes};
  // Stride `columns` and distance 1 describe the interleaved columns. The plan is in place, so it
  // must be executed with the same block as input and output. The sample can be freed on return
  // because callers pass their own block to fftw_execute_dft.
  fftw_plan plan =
      fftw_plan_many_dft(1, n, columns, sample.get(), nullptr, columns, 1, sample.get(), nullptr,
                         columns, 1, FFTW_FORWARD, FFTW_ESTIMATE);
  assert(plan != nullptr);
  return plan;
}

// Row y, whose W values are in `in`, into row y of the half spectrum
// through `out` (both FFTW-aligned, as the row plan wants them).
inline void transformRow(fftw_plan rowPlan, int y, double* in, fftw_complex* out,
                         REAL_FFT::COMPLEX* half, int halfWidth) {
  fftw_execute_dft_r2c(rowPlan, in, out);
  std::memcpy(static_cast<void*>(half + static_cast<long long>(y) * halfWidth), out,
              sizeof(REAL_FFT::COMPLEX) * static_cast<size_t>(halfWidth));
}

}  // namespace

struct REAL_FFT::PLANS {
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  fftw_plan row = nullptr;          // one row, real to complex
  fftw_plan columns = nullptr;      // a block of columns
  fftw_plan lastColumns = nullptr;  // the narrower block at the end, if any
};

REAL_FFT::REAL_FFT() : _plans(new PLANS) {}

void REAL_FFT::useThreads(int threads) {
  planThreads = threads;
}

void REAL_FFT::splitFrom(long long cells) {
  splitCells = cells;
}

long long REAL_FFT::splitFrom() {
  return splitCells;
}

REAL_FFT::~REAL_FFT() {
  release();
}

void REAL_FFT::release() {
  for (fftw_plan* plan :
       {&_plans->forward, &_plans->inverse, &_plans->row, &_plans->columns, &_plans->lastColumns}) {
    if (*plan != nullptr) {
      fftw_destroy_plan(*plan);
      *plan = nullptr;
    }
  }
  fftw_free(_cells);
  fftw_free(_half);
  fftw_free(_scratch);
  fftw_free(_inverseOut);
  fftw_free(_rows);
  _cells = _inverseOut = nullptr;
  _half = _scratch = _rows = nullptr;
  _xRes = _yRes = 0;
  _split = false;
  _rowsKept = false;
  _rowsTransformed.clear();
}

void REAL_FFT::resize(int xRes, int yRes) {
  assert(xRes > 0 && yRes > 0);
  if (xRes == _xRes && yRes == _yRes) {
    return;
  }
  release();
  _xRes = xRes;
  _yRes = yRes;
  const long long cells = static_cast<long long>(xRes) * yRes;
  _half = allocate<COMPLEX>(halfCells());
  _split = cells >= splitCells;
  if (_split) {
    planSplit();
    return;
  }
  _cells = allocate<double>(cells);
  initialiseThreads(0);
  // FFTW_ESTIMATE leaves the arrays alone while planning
  _plans->forward = fftw_plan_dft_r2c_2d(yRes, xRes, _cells, reinterpret_cast<fftw_complex*>(_half),
                                         FFTW_ESTIMATE);
  assert(_plans->forward != nullptr);
}

void REAL_FFT::planSplit() {
  if (_plans->row != nullptr) {
    return;
  }
  // 1-D plans on one thread each: the rows and columns are spread by hand
  initialiseThreads(1);
  FFTW_BLOCK<double> row(_xRes);
  FFTW_BLOCK<fftw_complex> rowOut(halfWidth());
  _plans->row = fftw_plan_dft_r2c_1d(_xRes, row.get(), rowOut.get(), FFTW_ESTIMATE);
  assert(_plans->row != nullptr);
  _plans->columns = columnPlan(_yRes, std::min(kColumnBlock, halfWidth()));
  if (halfWidth() > kColumnBlock && halfWidth() % kColumnBlock != 0) {
    _plans->lastColumns = columnPlan(_yRes, halfWidth() % kColumnBlock);
  }
  // plans made elsewhere after these (the filtered field's) keep FFTW's threads
  initialiseThreads(0);
}

template <typename ROW, typename NEEDED>
void REAL_FFT::forwardSplit(const ROW& row, const NEEDED& needed, COMPLEX* rows, int rowFirst,
                            int rowEnd) {
  const int width = halfWidth();
  const fftw_plan rowPlan = _plans->row;
  const auto rowPass = [&](int first, int end) {
    ROW_BUFFERS& buffers = rowBuffers;
    buffers.fit(_xRes);
    for (int y = first; y < end; y++) {
      if (needed(y)) {
        row(y, buffers.in->get());
        transformRow(rowPlan, y, buffers.in->get(), buffers.out->get(), rows, width);
      }
    }
  };
  if (rowEnd - rowFirst <= kRowsAChunk) {
    rowPass(rowFirst, rowEnd);  // an edit's few rows: not worth waking the pool
  } else {
    PARALLEL_ROWS::shared().runChunks(rowEnd - rowFirst, kRowsAChunk, [&](int first, int end) {
      rowPass(rowFirst + first, rowFirst + end);
    });
  }
  const fftw_plan columnsPlan = _plans->columns;
  const fftw_plan lastColumnsPlan = _plans->lastColumns;
  const int blocks = (width + kColumnBlock - 1) / kColumnBlock;
  // at least two chunks a thread where there are enough blocks
  const int chunk =
      std::max(1, std::min(kBlocksAChunk, blocks / (2 * PARALLEL_ROWS::shared().threads())));
  PARALLEL_ROWS::shared().runChunks(blocks, chunk, [&](int first, int end) {
    std::unique_ptr<FFTW_BLOCK<fftw_complex>> own;
    fftw_complex* const block = columnBlock(static_cast<long long>(_yRes) * kColumnBlock, own);
    COMPLEX* gathered = reinterpret_cast<COMPLEX*>(block);
    for (int b = first; b < end; b++) {
      const int k0 = b * kColumnBlock;
      const int columns = std::min(kColumnBlock, width - k0);
      const size_t bytes = sizeof(COMPLEX) * static_cast<size_t>(columns);
      for (int l = 0; l < _yRes; l++) {
        std::memcpy(static_cast<void*>(gathered + static_cast<long long>(l) * columns),
                    rows + static_cast<long long>(l) * width + k0, bytes);
      }
      const fftw_plan plan =
          columns == std::min(kColumnBlock, width) ? columnsPlan : lastColumnsPlan;
      assert(plan != nullptr);
      fftw_execute_dft(plan, block, block);
      for (int l = 0; l < _yRes; l++) {
        std::memcpy(static_cast<void*>(_half + static_cast<long long>(l) * width + k0),
                    gathered + static_cast<long long>(l) * columns, bytes);
      }
    }
  });
}

void REAL_FFT::forwardSplitFrom(const FIELD_2D& f) {
  // rows already transformed while read are skipped
  const bool skip = !_rowsTransformed.empty();
  forwardSplit(
      [&](int y, double* row) { widen(f.data() + static_cast<long long>(y) * _xRes, _xRes, row); },
      [&](int y) { return !skip || _rowsTransformed[static_cast<size_t>(y)] == 0; }, _half, 0,
      _yRes);
}

void REAL_FFT::forwardEdited(const FIELD_2D& f, int first, int end) {
  if (f.xRes() != _xRes || f.yRes() != _yRes || !_rowsKept) {
    first = 0;
    end = f.yRes();
  }
  resize(f.xRes(), f.yRes());
  _rowsTransformed.clear();
  planSplit();
  if (_rows == nullptr) {
    _rows = allocate<COMPLEX>(halfCells());
  }
  first = std::max(0, first);
  end = std::min(_yRes, end);
  forwardSplit(
      [&](int y, double* row) { widen(f.data() + static_cast<long long>(y) * _xRes, _xRes, row); },
      [](int) { return true; }, _rows, first, end);
  _rowsKept = true;
}

void REAL_FFT::forward(const FIELD_2D& f) {
  resize(f.xRes(), f.yRes());
  _rowsTransformed.clear();
  _rowsKept = false;
  if (_split) {
    forwardSplitFrom(f);
    return;
  }
  const float* cells = f.data();
  // the copies over all cores too: serial, they cost as much as the transform
  PARALLEL_ROWS::shared().run(_yRes, [&](int first, int end) {
    const long long from = static_cast<long long>(first) * _xRes;
    const long long to = static_cast<long long>(end) * _xRes;
    for (long long i = from; i < to; i++) {
      _cells[i] = cells[i];
    }
  });
  fftw_execute(_plans->forward);
}

void REAL_FFT::forward(const double* cells, int xRes, int yRes) {
  resize(xRes, yRes);
  _rowsTransformed.clear();
  _rowsKept = false;
  if (_split) {
    forwardSplit(
        [&](int y, double* row) {
          std::memcpy(row, cells + static_cast<long long>(y) * _xRes,
                      sizeof(double) * static_cast<size_t>(_xRes));
        },
        [](int) { return true; }, _half, 0, _yRes);
    return;
  }
  PARALLEL_ROWS::shared().run(_yRes, [&](int first, int end) {
    const size_t from = static_cast<size_t>(first) * _xRes;
    std::memcpy(_cells + from, cells + from,
                sizeof(double) * static_cast<size_t>(end - first) * _xRes);
  });
  fftw_execute(_plans->forward);
}

void REAL_FFT::startRows(int xRes, int yRes) {
  resize(xRes, yRes);
  _rowsKept = false;
  _rowsTransformed.assign(_split ? static_cast<size_t>(yRes) : 0, 0);
}

void REAL_FFT::transformRows(const FIELD_2D& f, int first, int end) {
  assert(f.xRes() == _xRes && f.yRes() == _yRes && 0 <= first && first <= end && end <= _yRes);
  if (_rowsTransformed.empty()) {
    return;  // not split: finishRows does it all
  }
  ROW_BUFFERS& buffers = rowBuffers;
  buffers.fit(_xRes);
  const fftw_plan rowPlan = _plans->row;
  const int width = halfWidth();
  for (int y = first; y < end; y++) {
    widen(f.data() + static_cast<long long>(y) * _xRes, _xRes, buffers.in->get());
    transformRow(rowPlan, y, buffers.in->get(), buffers.out->get(), _half, width);
    _rowsTransformed[static_cast<size_t>(y)] = 1;
  }
}

void REAL_FFT::finishRows(const FIELD_2D& f) {
  if (_rowsTransformed.empty() || f.xRes() != _xRes || f.yRes() != _yRes) {
    forward(f);
    return;
  }
  forwardSplitFrom(f);
  _rowsTransformed.clear();
}

void REAL_FFT::inverse(const COMPLEX* half, double* out) {
  assert(_xRes > 0);
  if (_plans->inverse == nullptr) {
    _scratch = allocate<COMPLEX>(halfCells());
    _inverseOut = allocate<double>(static_cast<long long>(_xRes) * _yRes);
    initialiseThreads(0);
    _plans->inverse = fftw_plan_dft_c2r_2d(_yRes, _xRes, reinterpret_cast<fftw_complex*>(_scratch),
                                           _inverseOut, FFTW_ESTIMATE);
    assert(_plans->inverse != nullptr);
  }
  std::memcpy(static_cast<void*>(_scratch), half,
              sizeof(COMPLEX) * static_cast<size_t>(halfCells()));
  fftw_execute(_plans->inverse);
  const double scale = 1.0 / (static_cast<double>(_xRes) * _yRes);
  PARALLEL_ROWS::shared().run(_yRes, [&](int first, int end) {
    const long long from = static_cast<long long>(first) * _xRes;
    const long long to = static_cast<long long>(end) * _xRes;
    for (long long i = from; i < to; i++) {
      out[i] = _inverseOut[i] * scale;
    }
  });
}
