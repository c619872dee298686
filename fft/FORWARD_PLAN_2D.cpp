// The row plan, the blocked column plan and their run.
#include "FORWARD_PLAN_2D.h"

#include <algorithm>
#include <cstring>

#include <fftw3.h>

namespace {

// The FFTW plan an opaque handle stands for, and back.
template <typename HANDLE>
fftw_plan planOf(HANDLE* handle) {
  return reinterpret_cast<fftw_plan>(handle);
}
template <typename HANDLE>
HANDLE* handleOf(fftw_plan plan) {
  return reinterpret_cast<HANDLE*>(plan);
}

// What the header held when it named FFTW's types: FIELD_2D_FFT, which holds
// a FORWARD_PLAN_2D, keeps the size and layout programs were built with.
struct FFTW_TYPED_LAYOUT {
  int yRes, half, stride;
  fftw_complex *frequency, *block;
  fftw_plan rows, columns;
};
static_assert(sizeof(FORWARD_PLAN_2D) == sizeof(FFTW_TYPED_LAYOUT) &&
                  alignof(FORWARD_PLAN_2D) == alignof(FFTW_TYPED_LAYOUT),
              "FORWARD_PLAN_2D changes FIELD_2D_FFT's layout");

}  // namespace

bool FORWARD_PLAN_2D::make(int xRes, int yRes, std::complex<double>* frequency, unsigned flags) {
  release();
  _yRes = yRes;
  _half = xRes / 2 + 1;
  // A row stride of an odd number of cache lines (four elements each) walks
  // through every cache set; one near a power of two, as xRes / 2 + 1 is for
  // the usual picture sizes, hits a few sets only once pages are large.
  // Wide rows have the room: xRes / 2 + 8 is at most xRes from 16 on.
  _stride = _half;
  if (xRes >= 16)
    while (_stride % 8 != 4) _stride++;
  _frequency = frequency;
  // zeroed: columns past the picture's edge in the last block are
  // transformed too and then dropped, and should hold plain numbers
  const size_t blockBytes = sizeof(fftw_complex) * kBlock * static_cast<size_t>(yRes);
  _block = static_cast<std::complex<double>*>(fftw_malloc(blockBytes));
  std::memset(static_cast<void*>(_block), 0, blockBytes);

  fftw_complex* const spectrum = reinterpret_cast<fftw_complex*>(frequency);
  fftw_complex* const block = reinterpret_cast<fftw_complex*>(_block);
  int rowLength[1] = {xRes};
  _rows = handleOf<PLAN>(fftw_plan_many_dft_r2c(1, rowLength, yRes,
                                                reinterpret_cast<double*>(frequency), nullptr, 1,
                                                2 * _stride, spectrum, nullptr, 1, _stride, flags));
  int columnLength[1] = {yRes};
  _columns = handleOf<PLAN>(fftw_plan_many_dft(1, columnLength, kBlock, block, nullptr, kBlock, 1,
                                               block, nullptr, kBlock, 1, FFTW_FORWARD, flags));
  if (_rows == nullptr || _columns == nullptr) {
    release();
    return false;
  }
  return true;
}

void FORWARD_PLAN_2D::execute() {
  fftw_execute(planOf(_rows));
  const fftw_plan columns = planOf(_columns);
  for (int first = 0; first < _half; first += kBlock) {
    const size_t width = sizeof(fftw_complex) * std::min(kBlock, _half - first);
    for (int y = 0; y < _yRes; y++)
      std::memcpy(static_cast<void*>(_block + static_cast<size_t>(y) * kBlock),
                  _frequency + static_cast<size_t>(y) * _stride + first, width);
    fftw_execute(columns);
    for (int y = 0; y < _yRes; y++)
      std::memcpy(static_cast<void*>(_frequency + static_cast<size_t>(y) * _stride + first),
                  _block + static_cast<size_t>(y) * kBlock, width);
  }
}

void FORWARD_PLAN_2D::release() {
  if (_rows != nullptr)
    fftw_destroy_plan(planOf(_rows));
  if (_columns != nullptr)
    fftw_destroy_plan(planOf(_columns));
  if (_block != nullptr)
    fftw_free(_block);
  _rows = nullptr;
  _columns = nullptr;
  _block = nullptr;
}
