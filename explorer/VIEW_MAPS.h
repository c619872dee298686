// The explorer's views: each turns a field or a spectrum into a FIELD_2D of
// the field's size with values in [0, 1], the input of a colour map, and
// says the range of the values it shows, for the colour bar. Spectrum views
// are in the shifted layout (FREQUENCY.h): cell (x, y) holds element
// (elementOfShiftedCell(x, W), elementOfShiftedCell(y, H)). Rows are the
// field's rows (row 0 at the bottom of a picture). The passes run over the
// cores (PARALLEL_ROWS).
#ifndef VIEW_MAPS_H
#define VIEW_MAPS_H

#include <string>

#include "FIELD_2D.h"
#include "REAL_FFT.h"

// What a view's 0 and 1 stand for, in the unit named.
struct VIEW_RANGE {
  double low = 0;
  double high = 1;
  std::string unit;  // "", "ln(1+|F|)", "degrees", ...
};

enum class SPECTRUM_VIEW { MAGNITUDE, PHASE, REAL, IMAGINARY };

// magnitude: ln(1 + |F|) / max; phase: (atan2 + pi) / 2 pi, 0 phase below
// 1e-6 of the largest |F|; real and imaginary: 0.5 + 0.5 t / max |t| with
// t = sign(x) ln(1 + |x|).
void spectrumView(const REAL_FFT& spectrum, SPECTRUM_VIEW view, FIELD_2D& out, VIEW_RANGE& range);

// The picture: its cells for a picture file, (f - low) / (high - low) for a
// raw field (0 where high = low), with low and high the extremes of
// `reference` (the picture itself, or the picture a derived field is
// compared with).
void pictureView(const FIELD_2D& f, bool rawField, const FIELD_2D& reference, FIELD_2D& out,
                 VIEW_RANGE& range);

// A signed field d: 0.5 + 0.5 d / max |d|, and 0.5 everywhere where max |d|
// is below 1e-6 of `scale` (the largest magnitude of the field d comes from).
void signedView(const FIELD_2D& d, double scale, FIELD_2D& out, VIEW_RANGE& range);

// Largest |cell| of f.
double largestMagnitude(const FIELD_2D& f);

#endif
