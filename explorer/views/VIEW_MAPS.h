// The explorer's views: each turns a field or a spectrum into a FIELD_2D of
// the field's size with values in [0, 1], the input of a colour map, and
// says the range of the values it shows, for the colour bar. Spectrum views
// are in the shifted layout (FREQUENCY.h): cell (x, y) holds element
// (elementOfShiftedCell(x, W), elementOfShiftedCell(y, H)). Rows are the
// field's rows (row 0 at the bottom of a picture). The passes run over the
// cores (PARALLEL_ROWS). Every view the explorer shows or saves is made
// here, from the numbers of the spectral library.
//
// Missing cells (NaN or infinite in the picture, MISSING_CELLS.h) are NaN
// in a view of a space field and kept out of its range; the fields derived
// from the picture (g, f_w, p, s) are made from its filled copy, so that
// spectrum views have none.
#ifndef VIEW_MAPS_H
#define VIEW_MAPS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "FOURIER_ANALYSIS.h"
#include "FREQUENCY_FILTER.h"
#include "HALF_ROWS_PASS.h"
#include "PASS_MASK.h"
#include "PERIODIC_SMOOTH.h"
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

// The magnitude view a row at a time, never held whole (a saved picture of
// a big field): the very values spectrumView gives. row() may be called
// from several threads at once; the spectrum must outlive the object.
class MAGNITUDE_ROWS {
 public:
  explicit MAGNITUDE_ROWS(const REAL_FFT& spectrum);
  // Row y (the field's, 0 at the bottom) into xRes() values.
  void row(int y, float* out) const;
  int xRes() const { return _spectrum.xRes(); }
  int yRes() const { return _spectrum.yRes(); }
  const VIEW_RANGE& range() const { return _range; }

 private:
  const REAL_FFT& _spectrum;
  float _scale = 0;
  VIEW_RANGE _range;
};

// The picture: its cells for a picture file, (f - low) / (high - low) for a
// raw field (0 where high = low), with low and high the extremes of the
// finite cells of `reference` (the picture itself, or the picture a derived
// field is compared with). NaN where f or reference is not finite.
void pictureView(const FIELD_2D& f, bool rawField, const FIELD_2D& reference, FIELD_2D& out,
                 VIEW_RANGE& range);

// Rows [y0, y1) of the picture view of a picture (not a raw field: its
// cells are the view's), f its own reference, into `rows` (f's width by
// y1 - y0): the view's very cells.
void pictureRows(const FIELD_2D& f, int y0, int y1, FIELD_2D& rows);

// Level `level` of the pyramids (VIEW_PYRAMID.h, each pooled as the view
// is) of the picture view of f (its own reference) and of the magnitude
// view, made without the whole view: the very cells pooling the whole view
// up would give, and its range. A big field's first frame needs no more.
void pictureLevel(const FIELD_2D& f, bool rawField, int level, FIELD_2D& out, VIEW_RANGE& range);
void magnitudeLevel(const REAL_FFT& spectrum, int level, FIELD_2D& out, VIEW_RANGE& range);

// magnitudeLevel as a visitor of a pass over the half spectrum's rows, so
// that it can share the pass of the radial profile: each stored row is read
// once for both places it shows in. Pooled by the largest value, a cell of
// the level is the largest |F| as float of its block of the whole view; the
// root, the rounding to float and the logarithm keep the order, so it is the
// root of the block's largest |F|^2, and only the level's cells need roots
// and logarithms. Each band of rows keeps level rows of its own; finish()
// takes the largest of them.
class MAGNITUDE_LEVEL_PASS : public HALF_ROWS_VISITOR {
 public:
  MAGNITUDE_LEVEL_PASS(int xRes, int yRes, int level);
  std::unique_ptr<BAND> band() override;
  // After the pass: the level, mapped as the magnitude view maps it, and
  // the view's range.
  void finish(FIELD_2D& out, VIEW_RANGE& range);
  // A band's level rows, and its largest |F|^2 (from its own thread).
  void take(std::map<int, std::vector<float>>&& rows, double top);

 private:
  int _w, _h, _level;
  std::mutex _mutex;
  std::vector<std::pair<int, std::vector<float>>> _rows;
  double _top = 0;
};

// A signed field d: 0.5 + 0.5 d / max |d|, and 0.5 everywhere where max |d|
// is below 1e-6 of `scale` (the largest magnitude of the field d comes from).
// NaN, out of max |d|, where d or the field `missing` (if given) is not finite.
void signedView(const FIELD_2D& d, double scale, FIELD_2D& out, VIEW_RANGE& range,
                const FIELD_2D* missing = nullptr);

// Largest |cell| of the finite cells of f.
double largestMagnitude(const FIELD_2D& f);

// ---- the filtered picture ----

// The difference view of d = f - g (FILTERED_FIELD::difference): 0.5 +
// 0.5 d / max |d|, and 0.5 everywhere where max |d| is below 1e-6 of max |f|;
// f is the picture, its missing cells missing.
void differenceView(const FIELD_2D& difference, const FIELD_2D& f, FIELD_2D& out,
                    VIEW_RANGE& range);

// The filtered view: g as pictureView shows a picture, with the range of f
// for a raw field ((g - min f) / (max f - min f)), so that the two compare.
void filteredView(const FIELD_2D& g, bool rawField, const FIELD_2D& f, FIELD_2D& out,
                  VIEW_RANGE& range);

// The mask view: mask x filter in the shifted layout, the weights as they
// are (not symmetrised), in [0, 1]. The filter is given as its weights
// (FREQUENCY_FILTER::fill), which a caller can keep from one stroke to the
// next, or as the filter itself.
void weightsView(const PASS_MASK& mask, const FIELD_2D& filterWeights, FIELD_2D& out,
                 VIEW_RANGE& range);
void weightsView(const PASS_MASK& mask, const FREQUENCY_FILTER& filter, FIELD_2D& out,
                 VIEW_RANGE& range);

// The weighted spectrum: ln(1 + |w F|) / max as the magnitude view, with w
// the symmetrised weights that reach the transform (so it is the magnitude
// view of g's own spectrum). The filter given as for weightsView.
void weightedSpectrumView(const REAL_FFT& spectrum, const PASS_MASK& mask,
                          const FIELD_2D& filterWeights, FIELD_2D& out, VIEW_RANGE& range);
void weightedSpectrumView(const REAL_FFT& spectrum, const PASS_MASK& mask,
                          const FREQUENCY_FILTER& filter, FIELD_2D& out, VIEW_RANGE& range);

// ---- the analysis ----

// The `windowed` view: f_w as signedView shows it, with max |f| as the
// scale of its flat test (0.5 everywhere where max |f_w| < 1e-6 max |f|);
// without a window (none or periodic-smooth) f - mean f. f is the filled
// picture; the non-finite cells of `missing` (the picture) are missing.
void windowedView(const FIELD_2D& f, const ANALYSIS& analysis, FIELD_2D& out, VIEW_RANGE& range,
                  const FIELD_2D* missing = nullptr);

// The `periodic` view: p of `decomposition` (made from f, filled), mapped as the
// picture view maps f (its own cells for a picture file; with f's range
// for a raw field).
void periodicView(const PERIODIC_SMOOTH& decomposition, const FIELD_2D& f, bool rawField,
                  FIELD_2D& out, VIEW_RANGE& range);

// The `smooth` view: s of `decomposition` (made from f, filled) as signedView
// shows it, with max |f| as the scale and f's missing cells missing.
void smoothView(const PERIODIC_SMOOTH& decomposition, const FIELD_2D& f, FIELD_2D& out,
                VIEW_RANGE& range);

#endif
