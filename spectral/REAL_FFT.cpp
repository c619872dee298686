#include "REAL_FFT.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <thread>

#include <fftw3.h>

#include "PARALLEL_ROWS.h"

namespace {

int planThreads = 0;

void initialiseThreads() {
  static bool done = false;
  if (!done) {
    done = true;
    const int ok = fftw_init_threads();
    assert(ok != 0);
    (void)ok;
  }
  int threads = planThreads;
  if (threads <= 0) {
    threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  fftw_plan_with_nthreads(threads);
}

template <typename T>
T* allocate(long long count) {
  T* block = static_cast<T*>(fftw_malloc(sizeof(T) * static_cast<size_t>(count)));
  assert(block != nullptr);
  return block;
}

}  // namespace

void REAL_FFT::useThreads(int threads) {
  planThreads = threads;
}

REAL_FFT::~REAL_FFT() {
  release();
}

void REAL_FFT::release() {
  if (_forwardPlan != nullptr) {
    fftw_destroy_plan(_forwardPlan);
  }
  if (_inversePlan != nullptr) {
    fftw_destroy_plan(_inversePlan);
  }
  fftw_free(_cells);
  fftw_free(_half);
  fftw_free(_scratch);
  fftw_free(_inverseOut);
  _forwardPlan = _inversePlan = nullptr;
  _cells = _inverseOut = nullptr;
  _half = _scratch = nullptr;
  _xRes = _yRes = 0;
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
  _cells = allocate<double>(cells);
  _half = allocate<COMPLEX>(halfCells());
  initialiseThreads();
  // FFTW_ESTIMATE leaves the arrays alone while planning
  _forwardPlan = fftw_plan_dft_r2c_2d(yRes, xRes, _cells, reinterpret_cast<fftw_complex*>(_half),
                                      FFTW_ESTIMATE);
  assert(_forwardPlan != nullptr);
}

void REAL_FFT::forward(const FIELD_2D& f) {
  resize(f.xRes(), f.yRes());
  const float* cells = f.data();
  // the copies over all cores too: serial, they cost as much as the transform
  PARALLEL_ROWS::shared().run(_yRes, [&](int first, int end) {
    const long long from = static_cast<long long>(first) * _xRes;
    const long long to = static_cast<long long>(end) * _xRes;
    for (long long i = from; i < to; i++) {
      _cells[i] = cells[i];
    }
  });
  fftw_execute(_forwardPlan);
}

void REAL_FFT::forward(const double* cells, int xRes, int yRes) {
  resize(xRes, yRes);
  PARALLEL_ROWS::shared().run(_yRes, [&](int first, int end) {
    const size_t from = static_cast<size_t>(first) * _xRes;
    std::memcpy(_cells + from, cells + from,
                sizeof(double) * static_cast<size_t>(end - first) * _xRes);
  });
  fftw_execute(_forwardPlan);
}

void REAL_FFT::inverse(const COMPLEX* half, double* out) {
  assert(_xRes > 0);
  if (_inversePlan == nullptr) {
    _scratch = allocate<COMPLEX>(halfCells());
    _inverseOut = allocate<double>(static_cast<long long>(_xRes) * _yRes);
    initialiseThreads();
    _inversePlan = fftw_plan_dft_c2r_2d(_yRes, _xRes, reinterpret_cast<fftw_complex*>(_scratch),
                                        _inverseOut, FFTW_ESTIMATE);
    assert(_inversePlan != nullptr);
  }
  std::memcpy(static_cast<void*>(_scratch), half,
              sizeof(COMPLEX) * static_cast<size_t>(halfCells()));
  fftw_execute(_inversePlan);
  const double scale = 1.0 / (static_cast<double>(_xRes) * _yRes);
  PARALLEL_ROWS::shared().run(_yRes, [&](int first, int end) {
    const long long from = static_cast<long long>(first) * _xRes;
    const long long to = static_cast<long long>(end) * _xRes;
    for (long long i = from; i < to; i++) {
      out[i] = _inverseOut[i] * scale;
    }
  });
}
