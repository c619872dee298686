/*
 * Filters a field by weighting its half spectrum and transforming it back. update makes the
 * buffers and plan anew when the size changes, writes the weighted spectrum in one parallel pass,
 * runs the inverse, and scales the result in a second pass. The filter's weights are kept in a
 * table between calls, so a change of mask alone does not work them out again. difference needs an
 * update of the same size before it.
 */
#include "FILTERED_FIELD.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>

#include <fftw3.h>

#include "FREQUENCY.h"
#include "PARALLEL_ROWS.h"

namespace {

// Shifted row (or column) of element k of n.
int cellOf(int k, int n) {
  return shiftedCellOfElement(k, n);
}

}  // namespace

struct FILTERED_FIELD::PLAN {
  fftw_plan inverse = nullptr;
};

FILTERED_FIELD::FILTERED_FIELD() : _plan(new PLAN) {}

FILTERED_FIELD::~FILTERED_FIELD() {
  release();
}

void FILTERED_FIELD::release() {
  // The plan refers to both arrays, so it goes first. The pointers are cleared afterwards because
  // release runs again from resize and the destructor.
  if (_plan->inverse != nullptr) {
    fftw_destroy_plan(_plan->inverse);
  }
  fftw_free(_weighted);
  fftw_free(_inverse);
  _plan->inverse = nullptr;
  _weighted = nullptr;
  _inverse = nullptr;
  _xRes = _yRes = 0;
}

void FILTERED_FIELD::resize(const REAL_FFT& spectrum) {
  release();
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  const int hw = spectrum.halfWidth();
  _weighted = static_cast<COMPLEX*>(
      fftw_malloc(sizeof(COMPLEX) * static_cast<size_t>(spectrum.halfCells())));
  _inverse = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(w) * h));
  assert(_weighted != nullptr && _inverse != nullptr);
  // FFTW_ESTIMATE leaves the arrays alone while planning
  _plan->inverse = fftw_plan_dft_c2r_2d(h, w, reinterpret_cast<fftw_complex*>(_weighted), _inverse,
                                        FFTW_ESTIMATE);
  assert(_plan->inverse != nullptr);
  _xRes = w;
  _yRes = h;
  _filterHalf.assign(spectrum.halfCells(), 1.0f);
  // The radius of an element depends on w and h, so an old table is wrong at a new size even for
  // an equal filter.
  _tableValid = false;
  _cellX.resize(hw);
  _conjugateX.resize(hw);
  _frequencyX.resize(hw);
  // For w = 8, element 1 sits in shifted column 5 and its conjugate, element 7, in column 3, on
  // either side of the centre column 4.
  for (int k = 0; k < hw; k++) {
    _frequencyX[k] = signedFrequency(k, w);
    _cellX[k] = cellOf(k, w);
    _conjugateX[k] = conjugateCellOf(k, w);
  }
  _filtered.resizeAndWipe(w, h);
}

void FILTERED_FIELD::update(const REAL_FFT& spectrum, const PASS_MASK& mask,
                            const FREQUENCY_FILTER& filter) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  assert(w > 0 && mask.xRes() == w && mask.yRes() == h);
  const int hw = spectrum.halfWidth();
  if (w != _xRes || h != _yRes) {
    resize(spectrum);
  }
  // A new filter is tabled in the same pass that uses it.
  const bool filtering = !filter.passesAll();
  // With a filter that passes all, the table is neither read nor remade, so it stays valid for the
  // filter it holds.
  const bool tabling = filtering && !(_tableValid && _tabled == filter);

  const COMPLEX* half = spectrum.half();
  const FIELD_2D& weights = mask.weights();
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (int l = first; l < end; l++) {
      const float* row = weights.data() + static_cast<long long>(cellOf(l, h)) * w;
      const float* mirror = weights.data() + static_cast<long long>(conjugateCellOf(l, h)) * w;
      const long long at = static_cast<long long>(l) * hw;
      float* table = _filterHalf.data() + at;
      // Each band fills its own rows of the table before reading them below, so tabling needs no
      // pass of its own.
      if (tabling) {
        const int v = signedFrequency(l, h);
        for (int k = 0; k < hw; k++) {
          table[k] = static_cast<float>(filter.weight(frequencyRadius(_frequencyX[k], v, w, h)));
        }
      }
      const COMPLEX* in = half + at;
      COMPLEX* out = _weighted + at;
      for (int k = 0; k < hw; k++) {
        // The mean of the mask at k and -k: a cell passed on one side only, 1 and 0, weighs 0.5.
        double weight = 0.5 * (static_cast<double>(row[_cellX[k]]) + mirror[_conjugateX[k]]);
        if (filtering) {
          // The filter needs no such mean, since k and -k have the same radius.
          weight *= table[k];
        }
        out[k] = in[k] * weight;
      }
    }
  });
  if (tabling) {
    // Recorded after the pass, once every row of the table is filled.
    _tabled = filter;
    _tableValid = true;
  }

  fftw_execute(_plan->inverse);
  float* cells = _filtered.data();
  // FFTW's inverse is not normalised: a 4 x 2 field comes back 8 times too large.
  const double scale = 1.0 / (static_cast<double>(w) * h);
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    const long long from = static_cast<long long>(first) * w;
    const long long to = static_cast<long long>(end) * w;
    for (long long i = from; i < to; i++) {
      cells[i] = static_cast<float>(_inverse[i] * scale);
    }
  });
}

const FIELD_2D& FILTERED_FIELD::difference(const FIELD_2D& f) {
  assert(f.xRes() == _filtered.xRes() && f.yRes() == _filtered.yRes());
  if (_difference.xRes() != f.xRes() || _difference.yRes() != f.yRes()) {
    _difference.resizeAndWipe(f.xRes(), f.yRes());
  }
  const int w = f.xRes();
  PARALLEL_ROWS::shared().run(f.yRes(), [&](int first, int end) {
    for (long long i = static_cast<long long>(first) * w; i < static_cast<long long>(end) * w;
         i++) {
      _difference[i] = f[i] - _filtered[i];
    }
  });
  // The reference is to a member that the next call overwrites.
  return _difference;
}
