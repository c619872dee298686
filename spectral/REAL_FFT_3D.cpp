#include "REAL_FFT_3D.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include <fftw3.h>

#include "HUGE_PAGES.h"
#include "PARALLEL_ROWS.h"

namespace {

// Measured in bench/bench_volume.cpp: where every thread of the pool gets a
// plane, the planes and columns split by hand beat FFTW's threaded 3-D plan
// at every size from 16^3 (the smallest measured) on, 3 to 7 times at 256^3
// and 512^3 and by hundreds at extents with large prime factors; with fewer
// planes than threads (2048 x 2048 x 4) FFTW's plan wins.
long long splitCells = 16LL * 16 * 16;
int planesToSplit = 0;  // 0: the pool's threads
// Columns along z transformed together: their elements of one plane are
// adjacent in the half spectrum.
const int kColumnBlock = 8;
// Column blocks a thread takes at a time.
const int kBlocksAChunk = 4;

// Later plans use `threads` FFTW threads (0: one per core).
void planWithThreads(int threads) {
  static const bool ready = fftw_init_threads() != 0;
  assert(ready);
  (void)ready;
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  fftw_plan_with_nthreads(threads);
}

struct FFTW_FREE {
  void operator()(void* block) const { fftw_free(block); }
};
template <typename T>
using FFTW_ARRAY = std::unique_ptr<T[], FFTW_FREE>;

template <typename T>
FFTW_ARRAY<T> allocate(long long count) {
  const size_t bytes = sizeof(T) * static_cast<size_t>(std::max(1LL, count));
  T* block = static_cast<T*>(fftw_malloc(bytes));
  assert(block != nullptr);
  adviseHugePages(block, bytes);
  return FFTW_ARRAY<T>(block);
}

struct PLAN {
  fftw_plan plan = nullptr;
  PLAN() = default;
  explicit PLAN(fftw_plan p) : plan(p) { assert(p != nullptr); }
  ~PLAN() {
    if (plan != nullptr) {
      fftw_destroy_plan(plan);
    }
  }
  PLAN(const PLAN&) = delete;
  PLAN& operator=(PLAN&& other) noexcept {
    std::swap(plan, other.plan);
    return *this;
  }
};

fftw_complex* asFftw(REAL_FFT_3D::COMPLEX* p) {
  return reinterpret_cast<fftw_complex*>(p);
}

}  // namespace

// Every transform runs in place in the half spectrum: the cells are copied
// into it as FFTW's in-place layout wants them (each row padded to
// 2 * halfWidth doubles), so that a volume costs its half spectrum and no
// more (about 8 bytes a cell, 1 GB at 512^3, where a copy of the cells in
// double would cost as much again). The inverse works likewise in a scratch
// copy, since FFTW's complex-to-real transforms overwrite their input.
struct REAL_FFT_3D::IMPL {
  int w = 0, h = 0, d = 0;
  FFTW_ARRAY<COMPLEX> half;
  FFTW_ARRAY<COMPLEX> scratch;  // made on the first inverse
  bool split = false;
  // the whole volume, FFTW's threads
  PLAN forward, inverse;
  // split: one plane and blocks of kColumnBlock columns along z (and the
  // narrower block at the end of a row, if any), one thread each; the
  // inverse's made on the first inverse
  PLAN plane, inversePlane;
  PLAN columns, lastColumns, inverseColumns, inverseLastColumns;

  int halfWidth() const { return w / 2 + 1; }
  long long planeHalf() const { return static_cast<long long>(halfWidth()) * h; }
  long long halfCells() const { return planeHalf() * d; }

  void planSplit(bool inverseToo);
  // planeWork(z, plane) for every plane z of `data`, over the cores.
  template <typename PLANE_WORK>
  void overPlanes(COMPLEX* data, const PLANE_WORK& planeWork) const;
  // The 1-D transforms along z of every column of `from` into `to` (the
  // same array or one of the same size).
  void columnPass(const COMPLEX* from, COMPLEX* to, const PLAN& block, const PLAN& lastBlock) const;
  // Runs a plane plan (made on plane 0 of `half`) on `plane`.
  void runPlane(const PLAN& plan, COMPLEX* plane, bool toReal) const;
};

void REAL_FFT_3D::splitFrom(long long cells, int planes) {
  splitCells = cells;
  planesToSplit = planes;
}

long long REAL_FFT_3D::splitFrom() {
  return splitCells;
}

int REAL_FFT_3D::splitPlanes() {
  return planesToSplit;
}

REAL_FFT_3D::REAL_FFT_3D() : _impl(std::make_unique<IMPL>()) {}
REAL_FFT_3D::~REAL_FFT_3D() = default;

REAL_FFT_3D::REAL_FFT_3D(REAL_FFT_3D&& other) noexcept
    : _xRes(other._xRes),
      _yRes(other._yRes),
      _zRes(other._zRes),
      _half(other._half),
      _impl(std::move(other._impl)) {
  other._xRes = other._yRes = other._zRes = 0;
  other._half = nullptr;
  other._impl = std::make_unique<IMPL>();
}

REAL_FFT_3D& REAL_FFT_3D::operator=(REAL_FFT_3D&& other) noexcept {
  std::swap(_xRes, other._xRes);
  std::swap(_yRes, other._yRes);
  std::swap(_zRes, other._zRes);
  std::swap(_half, other._half);
  std::swap(_impl, other._impl);
  return *this;
}

bool REAL_FFT_3D::split() const {
  return _impl->split;
}

namespace {

fftw_plan columnPlan(int zRes, int columns, int sign) {
  FFTW_ARRAY<fftw_complex> sample = allocate<fftw_complex>(static_cast<long long>(zRes) * columns);
  // element (m, j) of the block at m * columns + j: the columns interleaved
  const int n[1] = {zRes};
  return fftw_plan_many_dft(1, n, columns, sample.get(), nullptr, columns, 1, sample.get(), nullptr,
                            columns, 1, sign, FFTW_ESTIMATE);
}

double* asReal(REAL_FFT_3D::COMPLEX* p) {
  return reinterpret_cast<double*>(p);
}

}  // namespace

void REAL_FFT_3D::IMPL::planSplit(bool inverseToo) {
  // plans on one thread each: the planes and columns are spread over the
  // cores by hand; FFTW_ESTIMATE leaves the arrays alone while planning
  planWithThreads(1);
  const int width = halfWidth();
  const int block = std::min(kColumnBlock, width);
  const bool last = width > kColumnBlock && width % kColumnBlock != 0;
  if (!inverseToo) {
    plane = PLAN(fftw_plan_dft_r2c_2d(h, w, asReal(half.get()), asFftw(half.get()), FFTW_ESTIMATE));
    columns = PLAN(columnPlan(d, block, FFTW_FORWARD));
    if (last) {
      lastColumns = PLAN(columnPlan(d, width % kColumnBlock, FFTW_FORWARD));
    }
  } else {
    inversePlane =
        PLAN(fftw_plan_dft_c2r_2d(h, w, asFftw(half.get()), asReal(half.get()), FFTW_ESTIMATE));
    inverseColumns = PLAN(columnPlan(d, block, FFTW_BACKWARD));
    if (last) {
      inverseLastColumns = PLAN(columnPlan(d, width % kColumnBlock, FFTW_BACKWARD));
    }
  }
  // plans made elsewhere after these keep FFTW's threads
  planWithThreads(0);
}

template <typename PLANE_WORK>
void REAL_FFT_3D::IMPL::overPlanes(COMPLEX* data, const PLANE_WORK& planeWork) const {
  PARALLEL_ROWS::shared().runChunks(d, 1, [&](int first, int end) {
    for (int z = first; z < end; z++) {
      planeWork(z, data + z * planeHalf());
    }
  });
}

void REAL_FFT_3D::IMPL::runPlane(const PLAN& plan, COMPLEX* target, bool toReal) const {
  // FFTW runs a plan on other arrays of the alignment it was made for: a
  // plane that lies otherwise goes through a copy
  FFTW_ARRAY<COMPLEX> copy;
  COMPLEX* at = target;
  const size_t bytes = sizeof(COMPLEX) * static_cast<size_t>(planeHalf());
  if (fftw_alignment_of(asReal(target)) != fftw_alignment_of(asReal(half.get()))) {
    copy = allocate<COMPLEX>(planeHalf());
    at = copy.get();
    std::memcpy(static_cast<void*>(at), target, bytes);
  }
  if (toReal) {
    fftw_execute_dft_c2r(plan.plan, asFftw(at), asReal(at));
  } else {
    fftw_execute_dft_r2c(plan.plan, asReal(at), asFftw(at));
  }
  if (copy) {
    std::memcpy(static_cast<void*>(target), at, bytes);
  }
}

void REAL_FFT_3D::IMPL::columnPass(const COMPLEX* from, COMPLEX* to, const PLAN& block,
                                   const PLAN& lastBlock) const {
  const int width = halfWidth();
  const int blocksARow = (width + kColumnBlock - 1) / kColumnBlock;
  const long long stride = planeHalf();
  PARALLEL_ROWS::shared().runChunks(blocksARow * h, kBlocksAChunk, [&](int first, int end) {
    FFTW_ARRAY<COMPLEX> buffer = allocate<COMPLEX>(static_cast<long long>(d) * kColumnBlock);
    COMPLEX* gathered = buffer.get();
    for (int b = first; b < end; b++) {
      const int k0 = (b % blocksARow) * kColumnBlock;
      const int count = std::min(kColumnBlock, width - k0);
      const size_t bytes = sizeof(COMPLEX) * static_cast<size_t>(count);
      const long long column = static_cast<long long>(b / blocksARow) * width + k0;
      for (int m = 0; m < d; m++) {
        std::memcpy(static_cast<void*>(gathered + static_cast<long long>(m) * count),
                    from + column + m * stride, bytes);
      }
      const PLAN& plan = count == std::min(kColumnBlock, width) ? block : lastBlock;
      assert(plan.plan != nullptr);
      fftw_execute_dft(plan.plan, asFftw(gathered), asFftw(gathered));
      for (int m = 0; m < d; m++) {
        std::memcpy(static_cast<void*>(to + column + m * stride),
                    gathered + static_cast<long long>(m) * count, bytes);
      }
    }
  });
}

void REAL_FFT_3D::resize(int xRes, int yRes, int zRes) {
  assert(xRes > 0 && yRes > 0 && zRes > 0);
  // the y-z rows are counted in int
  assert(static_cast<long long>(yRes) * zRes <= INT_MAX);
  if (xRes == _xRes && yRes == _yRes && zRes == _zRes) {
    return;
  }
  _impl = std::make_unique<IMPL>();
  IMPL& impl = *_impl;
  _xRes = impl.w = xRes;
  _yRes = impl.h = yRes;
  _zRes = impl.d = zRes;
  impl.half = allocate<COMPLEX>(halfCells());
  _half = impl.half.get();
  const int planes = planesToSplit > 0 ? planesToSplit : PARALLEL_ROWS::shared().threads();
  impl.split = cells() >= splitCells && zRes >= std::max(2, planes);
  if (impl.split) {
    impl.planSplit(false);
    return;
  }
  planWithThreads(0);
  impl.forward =
      PLAN(fftw_plan_dft_r2c_3d(zRes, yRes, xRes, asReal(_half), asFftw(_half), FFTW_ESTIMATE));
}

template <typename ROW>
void REAL_FFT_3D::forwardRows(const ROW& row) {
  IMPL& impl = *_impl;
  const int width = halfWidth();
  // row r of the cells into the first W doubles of padded row r
  auto fill = [&](int first, int end) {
    for (int r = first; r < end; r++) {
      row(r, asReal(_half + static_cast<long long>(r) * width));
    }
  };
  if (!impl.split) {
    PARALLEL_ROWS::shared().run(_yRes * _zRes, fill);
    fftw_execute(impl.forward.plan);
    return;
  }
  // each plane filled and transformed by one thread, in its cache
  impl.overPlanes(_half, [&](int z, COMPLEX* plane) {
    fill(z * _yRes, (z + 1) * _yRes);
    impl.runPlane(impl.plane, plane, false);
  });
  impl.columnPass(_half, _half, impl.columns, impl.lastColumns);
}

void REAL_FFT_3D::forward(const FIELD_3D& f) {
  forward(f.data(), f.xRes(), f.yRes(), f.zRes());
}

void REAL_FFT_3D::forward(const float* cells, int xRes, int yRes, int zRes) {
  resize(xRes, yRes, zRes);
  const long long w = _xRes;
  forwardRows([&](int r, double* padded) {
    const float* from = cells + r * w;
    for (long long x = 0; x < w; x++) {
      padded[x] = from[x];
    }
  });
}

void REAL_FFT_3D::forward(const double* cells, int xRes, int yRes, int zRes) {
  resize(xRes, yRes, zRes);
  const long long w = _xRes;
  forwardRows([&](int r, double* padded) {
    std::memcpy(padded, cells + r * w, sizeof(double) * static_cast<size_t>(w));
  });
}

void REAL_FFT_3D::inverse(const COMPLEX* half, double* out) {
  assert(_xRes > 0);
  IMPL& impl = *_impl;
  if (!impl.scratch) {
    impl.scratch = allocate<COMPLEX>(halfCells());
    if (impl.split) {
      impl.planSplit(true);
    } else {
      planWithThreads(0);
      impl.inverse = PLAN(fftw_plan_dft_c2r_3d(_zRes, _yRes, _xRes, asFftw(impl.scratch.get()),
                                               asReal(impl.scratch.get()), FFTW_ESTIMATE));
    }
  }
  const int width = halfWidth();
  const long long w = _xRes;
  COMPLEX* scratch = impl.scratch.get();
  const double scale = 1.0 / static_cast<double>(cells());
  // rows [first, end) of the half into the scratch, and out of its padded
  // rows, scaled, once transformed
  auto copyIn = [&](int first, int end) {
    std::memcpy(static_cast<void*>(scratch + static_cast<long long>(first) * width),
                half + static_cast<long long>(first) * width,
                sizeof(COMPLEX) * static_cast<size_t>(end - first) * width);
  };
  auto copyOut = [&](int first, int end) {
    for (int r = first; r < end; r++) {
      const double* from = asReal(scratch + static_cast<long long>(r) * width);
      double* to = out + r * w;
      for (long long x = 0; x < w; x++) {
        to[x] = from[x] * scale;
      }
    }
  };
  if (!impl.split) {
    PARALLEL_ROWS::shared().run(_yRes * _zRes, copyIn);
    fftw_execute(impl.inverse.plan);
    PARALLEL_ROWS::shared().run(_yRes * _zRes, copyOut);
    return;
  }
  // the columns read from the half, written to the scratch: no copy first
  impl.columnPass(half, scratch, impl.inverseColumns, impl.inverseLastColumns);
  impl.overPlanes(scratch, [&](int z, COMPLEX* plane) {
    impl.runPlane(impl.inversePlane, plane, true);
    copyOut(z * _yRes, (z + 1) * _yRes);
  });
}
