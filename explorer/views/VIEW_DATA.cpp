/*
 * Computes the plain numbers of the spectrum, weight and space views, laid out for a data file.
 * The spectral functions ask dataFrequency which FFT element belongs to each output cell, then
 * look up the spectrum by element and the weights by shifted cell. The row order passed in changes
 * both that element and the phase turn, so it must match how the file's rows are written. The
 * space functions put NaN where the picture has no finite value. All of them write through
 * fillRows.
 */
#include "VIEW_DATA.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "DATA_WINDOW.h"
#include "FREQUENCY.h"
#include "PARALLEL_ROWS.h"

namespace {

const double kPi = 3.14159265358979323846;

// Element of fft2's output that fftshift puts at index i of n.
int fftshiftSource(int i, int n) {
  // In C++ the remainder of a negative number is not positive, so n is added and the remainder
  // taken again: for n 5, index 0 gives -2 and then 3.
  return ((i - n / 2) % n + n) % n;
}

template <typename PER_CELL>
void fillRows(FIELD_2D& out, int w, int h, PER_CELL perCell) {
  if (out.xRes() != w || out.yRes() != h) {
    out.resizeAndWipe(w, h);
  }
  // perCell may run on several threads at once, so it must only read what it shares, and out must
  // not be a field it reads at other cells.
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      for (int x = 0; x < w; x++) {
        out(x, y) = static_cast<float>(perCell(x, y));
      }
    }
  });
}

}  // namespace

bool dataFileFirstRowAtTop(DATA_FILE_KIND kind) {
  // Any kind but FITS counts as having its first row at the top, including one added to the enum
  // later.
  return kind != DATA_FILE_KIND::FITS;
}

DATA_FREQUENCY dataFrequency(int x, int y, int w, int h, bool firstRowAtTop) {
  DATA_FREQUENCY frequency;
  frequency.k = fftshiftSource(x, w);
  if (!firstRowAtTop) {
    frequency.l = fftshiftSource(y, h);
    return frequency;
  }
  // the file's row i is the field's row h - 1 - y: A[i][j] = f(j, h - 1 - i)
  const int p = fftshiftSource(h - 1 - y, h);
  // Reversing the rows gives the field's element at -p times exp(2 pi i p / h), because -p (h - 1)
  // / h differs from p / h by whole turns. For h 4 and y 0, p is 1, l is 3 and turn is pi / 2.
  frequency.l = conjugateElement(p, h);
  frequency.turn = 2 * kPi * p / h;
  return frequency;
}

void spectrumData(const REAL_FFT& spectrum, SPECTRUM_VIEW part, bool firstRowAtTop, FIELD_2D& out) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  double floor = 0;
  if (part == SPECTRUM_VIEW::PHASE) {
    // Half the spectrum is enough to find the maximum, as the other half of a real field's
    // transform has the same magnitudes.
    for (long long i = 0; i < spectrum.halfCells(); i++) {
      floor = std::max(floor, std::abs(spectrum.half()[i]));
    }
    floor *= 1e-6;
  }
  fillRows(out, w, h, [&](int x, int y) {
    const DATA_FREQUENCY at = dataFrequency(x, y, w, h, firstRowAtTop);
    const REAL_FFT::COMPLEX f = spectrum.at(at.k, at.l);
    // The turn has unit length and can't change the magnitude, so it is skipped here.
    if (part == SPECTRUM_VIEW::MAGNITUDE) {
      return std::abs(f);
    }
    const REAL_FFT::COMPLEX g = at.turn == 0 ? f : f * std::polar(1.0, at.turn);
    switch (part) {
      case SPECTRUM_VIEW::PHASE: {
        // Below a millionth of the largest magnitude the phase is mostly rounding noise, so 0 is
        // written instead.
        if (std::abs(f) < floor) {
          return 0.0;
        }
        const double phase = std::atan2(g.imag(), g.real());
        return phase <= -kPi ? kPi : phase;
      }
      case SPECTRUM_VIEW::REAL:
        return g.real();
      case SPECTRUM_VIEW::IMAGINARY:
        return g.imag();
      case SPECTRUM_VIEW::MAGNITUDE:
        break;
    }
    return std::abs(f);
  });
}

void weightsData(const PASS_MASK& mask, const FIELD_2D& filterWeights, bool firstRowAtTop,
                 FIELD_2D& out) {
  const int w = mask.xRes();
  const int h = mask.yRes();
  assert(filterWeights.xRes() == w && filterWeights.yRes() == h);
  const FIELD_2D& weights = mask.weights();
  fillRows(out, w, h, [&](int x, int y) {
    const DATA_FREQUENCY at = dataFrequency(x, y, w, h, firstRowAtTop);
    // The mask and filter are stored by shifted cell, so the element is converted back. The mask
    // is taken as it stands, while weightedSpectrumData averages it with its conjugate cell: with
    // a filter of 1, weight 1 opposite weight 0 gives 1 here and a factor of 0.5 there.
    const int cx = shiftedCellOfElement(at.k, w);
    const int cy = shiftedCellOfElement(at.l, h);
    return static_cast<double>(filterWeights(cx, cy)) * weights(cx, cy);
  });
}

void weightedSpectrumData(const REAL_FFT& spectrum, const PASS_MASK& mask,
                          const FIELD_2D& filterWeights, bool firstRowAtTop, FIELD_2D& out) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  assert(mask.xRes() == w && mask.yRes() == h);
  assert(filterWeights.xRes() == w && filterWeights.yRes() == h);
  const FIELD_2D& weights = mask.weights();
  fillRows(out, w, h, [&](int x, int y) {
    const DATA_FREQUENCY at = dataFrequency(x, y, w, h, firstRowAtTop);
    const int cx = shiftedCellOfElement(at.k, w);
    const int cy = shiftedCellOfElement(at.l, h);
    // the mask symmetrised as the filtered field uses it; the filter is even
    const double m = 0.5 * (static_cast<double>(weights(cx, cy)) +
                            weights(conjugateCellOf(at.k, w), conjugateCellOf(at.l, h)));
    return std::abs(spectrum.at(at.k, at.l)) * m * filterWeights(cx, cy);
  });
}

void spaceData(const FIELD_2D& values, const FIELD_2D& picture, FIELD_2D& out) {
  assert(values.xRes() == picture.xRes() && values.yRes() == picture.yRes());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  fillRows(out, values.xRes(), values.yRes(), [&](int x, int y) {
    // The picture is tested too, so a cell missing there stays missing even where values holds a
    // number.
    return std::isfinite(picture(x, y)) && std::isfinite(values(x, y))
               ? static_cast<double>(values(x, y))
               : nan;
  });
}

void windowedData(const FIELD_2D& filled, const ANALYSIS& analysis, const FIELD_2D& picture,
                  FIELD_2D& out) {
  std::vector<double> cells;
  if (analysis.kind == ANALYSIS_KIND::WINDOW) {
    windowedField(filled, analysis.window, cells);
  } else {
    centredField(filled, cells);
  }
  const int w = filled.xRes();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  fillRows(out, w, filled.yRes(), [&](int x, int y) {
    // cells is row by row; the index is widened to size_t before multiplying so that a large field
    // doesn't overflow int.
    return std::isfinite(picture(x, y)) ? cells[static_cast<size_t>(y) * w + x] : nan;
  });
}
