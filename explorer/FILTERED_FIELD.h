// FILTERED_FIELD: the field g = Re(IDFT(weights x F)) / (W H) of a field f
// with spectrum F, for the weights mask x filter (PASS_MASK, SPECTRUM_FILTER),
// made again on every mask stroke, filter change or picture edit. A mask need
// not be symmetric (a loaded one): Re(IDFT(w F)) is the inverse of the
// Hermitian spectrum ((w(k) + w(-k)) / 2) F, so the weights are symmetrised
// and the half spectrum goes through FFTW's threaded complex-to-real
// inverse. One pass over the half spectrum over the cores; no allocation
// once the size is set.
//
// Also the views of the filtered picture, in [0, 1] as VIEW_MAPS.h gives
// them: filtered, difference, mask (the weights) and the weighted spectrum.
#ifndef FILTERED_FIELD_H
#define FILTERED_FIELD_H

#include <complex>
#include <vector>

#include "FIELD_2D.h"
#include "PASS_MASK.h"
#include "REAL_SPECTRUM.h"
#include "SPECTRUM_FILTER.h"
#include "VIEW_MAPS.h"

class FILTERED_FIELD {
 public:
  using COMPLEX = std::complex<double>;

  // Makes g from the spectrum of f (already transformed), the mask and the
  // filter; the mask must have the spectrum's size. Runs the spectrum's
  // inverse transform (its plan is made on the first call of a size).
  void update(REAL_SPECTRUM& spectrum, const PASS_MASK& mask, const SPECTRUM_FILTER& filter);

  // g of the last update, the field's size.
  const FIELD_2D& filtered() const { return _filtered; }

  // d = f - g, for f the field of the last update's spectrum.
  const FIELD_2D& difference(const FIELD_2D& f);

  // The difference view: 0.5 + 0.5 d / max |d|, and 0.5 everywhere where
  // max |d| is below 1e-6 of max |f|.
  void differenceView(const FIELD_2D& f, FIELD_2D& out, VIEW_RANGE& range);

 private:
  int _xRes = 0;
  int _yRes = 0;
  std::vector<COMPLEX> _weighted;  // the weighted half spectrum
  std::vector<double> _inverse;    // the inverse transform's output
  std::vector<float> _filterHalf;  // the filter's weight of every half element
  SPECTRUM_FILTER _tabled;         // the filter _filterHalf holds
  bool _tableValid = false;
  std::vector<int> _cellX, _conjugateX;  // shifted columns of element k and -k
  FIELD_2D _filtered;
  FIELD_2D _difference;
};

// The filtered view: g as pictureView shows a picture, with the range of f
// for a raw field ((g - min f) / (max f - min f)), so that the two compare.
void filteredView(const FIELD_2D& g, bool rawField, const FIELD_2D& f, FIELD_2D& out,
                  VIEW_RANGE& range);

// The mask view: mask x filter in the shifted layout, the weights as they
// are (not symmetrised), in [0, 1].
void weightsView(const PASS_MASK& mask, const SPECTRUM_FILTER& filter, FIELD_2D& out,
                 VIEW_RANGE& range);

// The weighted spectrum: ln(1 + |w F|) / max as the magnitude view, with w
// the symmetrised weights that reach the transform (so it is the magnitude
// view of g's own spectrum).
void weightedSpectrumView(const REAL_SPECTRUM& spectrum, const PASS_MASK& mask,
                          const SPECTRUM_FILTER& filter, FIELD_2D& out, VIEW_RANGE& range);

#endif
