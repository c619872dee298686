// The row plan, the blocked column plan and their run.
#include "FORWARD_PLAN_2D.h"

#include <algorithm>
#include <cstring>

bool FORWARD_PLAN_2D::make(int xRes, int yRes, fftw_complex* frequency, unsigned flags) {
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
  _block = static_cast<fftw_complex*>(fftw_malloc(blockBytes));
  std::memset(static_cast<void*>(_block), 0, blockBytes);

  int rowLength[1] = {xRes};
  _rows = fftw_plan_many_dft_r2c(1, rowLength, yRes, reinterpret_cast<double*>(frequency), nullptr,
                                 1, 2 * _stride, frequency, nullptr, 1, _stride, flags);
  int columnLength[1] = {yRes};
  _columns = fftw_plan_many_dft(1, columnLength, kBlock, _block, nullptr, kBlock, 1, _block,
                                nullptr, kBlock, 1, FFTW_FORWARD, flags);
  if (_rows == nullptr || _columns == nullptr) {
    release();
    return false;
  }
  return true;
}

void FORWARD_PLAN_2D::execute() {
  fftw_execute(_rows);
  for (int first = 0; first < _half; first += kBlock) {
    const size_t width = sizeof(fftw_complex) * std::min(kBlock, _half - first);
    for (int y = 0; y < _yRes; y++)
      std::memcpy(_block + static_cast<size_t>(y) * kBlock,
                  _frequency + static_cast<size_t>(y) * _stride + first, width);
    fftw_execute(_columns);
    for (int y = 0; y < _yRes; y++)
      std::memcpy(_frequency + static_cast<size_t>(y) * _stride + first,
                  _block + static_cast<size_t>(y) * kBlock, width);
  }
}

void FORWARD_PLAN_2D::release() {
  if (_rows != nullptr)
    fftw_destroy_plan(_rows);
  if (_columns != nullptr)
    fftw_destroy_plan(_columns);
  if (_block != nullptr)
    fftw_free(_block);
  _rows = nullptr;
  _columns = nullptr;
  _block = nullptr;
}
