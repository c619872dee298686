// The row plan, the blocked column plan and their run.
#include "FORWARD_PLAN_2D.h"

#include <algorithm>
#include <cstring>

#include <fftw3.h>

struct FORWARD_PLAN_2D::PLANS {
  fftw_plan rows = nullptr;
  fftw_plan columns = nullptr;
};

FORWARD_PLAN_2D::FORWARD_PLAN_2D() : _plans(new PLANS) {}

FORWARD_PLAN_2D::~FORWARD_PLAN_2D() {
  release();
}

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
  _plans->rows =
      fftw_plan_many_dft_r2c(1, rowLength, yRes, reinterpret_cast<double*>(frequency), nullptr, 1,
                             2 * _stride, spectrum, nullptr, 1, _stride, flags);
  int columnLength[1] = {yRes};
  _plans->columns = fftw_plan_many_dft(1, columnLength, kBlock, block, nullptr, kBlock, 1, block,
                                       nullptr, kBlock, 1, FFTW_FORWARD, flags);
  if (_plans->rows == nullptr || _plans->columns == nullptr) {
    release();
    return false;
  }
  _made = true;
  return true;
}

void FORWARD_PLAN_2D::execute() {
  fftw_execute(_plans->rows);
  const fftw_plan columns = _plans->columns;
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
  if (_plans->rows != nullptr)
    fftw_destroy_plan(_plans->rows);
  if (_plans->columns != nullptr)
    fftw_destroy_plan(_plans->columns);
  if (_block != nullptr)
    fftw_free(_block);
  _plans->rows = nullptr;
  _plans->columns = nullptr;
  _block = nullptr;
  _made = false;
}
