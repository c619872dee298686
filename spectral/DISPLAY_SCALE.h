// DISPLAY_SCALE: the display scales of astropy.visualization on a field's
// values, numbers only (the colours are the caller's). An interval gives
// the limits low and high from the finite cells; a stretch maps
// x = (v - low) / (high - low), clipped to [0, 1], to y in [0, 1].
//
// Intervals:
//   minmax      the least and the greatest finite cell;
//   percentile  p in (0, 100] keeps p % of the finite cells, cutting
//               (100 - p) / 2 % at each end: np.percentile at q = (100 - p)
//               / 2 and 100 - q, interpolated linearly between the sorted
//               cells around rank (n - 1) q / 100, as NumPy rounds it;
//               found by counting (VALUE_ORDER.h), not by a sort;
//   limits      given, finite, low < high;
//   zscale      IRAF's zscale as astropy's ZScaleInterval (ZSCALE.h).
// Where the limits found are equal (a field of one value), x = v - low,
// clipped, undivided, as astropy takes it.
//
// Stretches of x, with a the parameter (NaN for the stretch's default):
//   linear  x;  sqrt  sqrt(x);  square  x^2;
//   log     log(a x + 1) / log(a + 1), a > 0 (1000);
//   asinh   asinh(x / a) / asinh(1 / a), 0 < a <= 1 (0.1);
//   sinh    sinh(x / a) / sinh(1 / a), 0 < a <= 1 (1 / 3);
//   histeq  the cumulative distribution of the finite cells, as astropy's
//           HistEqStretch(data): with d_0 <= ... <= d_{n-1} the finite cells
//           sorted and t_i = (d_i - d_0) / (d_{n-1} - d_0), y is the linear
//           interpolation at x of the points (t_i, i / (n - 1)) taking the
//           last of equal t_i (np.interp); 0 when every cell is equal.
// NaN cells stay NaN; infinite cells clip to 0 or 1. The arithmetic is
// double (the cells as they are, the limits as found), rounded to float
// once at the end. The passes run over all cores.
#ifndef DISPLAY_SCALE_H
#define DISPLAY_SCALE_H

#include <algorithm>
#include <cmath>
#include <string>

#include "FIELD_2D.h"
#include "ZSCALE.h"

enum class INTERVAL_KIND { MINMAX, PERCENTILE, LIMITS, ZSCALE };

struct DISPLAY_INTERVAL {
  INTERVAL_KIND kind = INTERVAL_KIND::MINMAX;
  double percentile = 100;  // PERCENTILE
  double low = 0;           // LIMITS
  double high = 1;
  ZSCALE_SETTINGS zscale;  // ZSCALE

  static DISPLAY_INTERVAL minMax();
  static DISPLAY_INTERVAL percentileOf(double percentile);
  static DISPLAY_INTERVAL limits(double low, double high);
  static DISPLAY_INTERVAL zscaleOf(const ZSCALE_SETTINGS& settings = ZSCALE_SETTINGS());
};

enum class STRETCH_KIND { LINEAR, SQRT, SQUARE, LOG, ASINH, SINH, HISTEQ };

struct DISPLAY_STRETCH {
  STRETCH_KIND kind = STRETCH_KIND::LINEAR;
  double a = NAN;  // the stretch's default when NaN
};

struct DISPLAY_LIMITS {
  double low = 0;
  double high = 1;
};

// x of a value v under the limits: (v - low) / (high - low) clipped to
// [0, 1], v - low clipped where the limits are equal; NaN for NaN.
inline double intervalPosition(double v, const DISPLAY_LIMITS& limits) {
  double x = v - limits.low;
  if (limits.high != limits.low) {
    x /= limits.high - limits.low;
  }
  return std::min(std::max(x, 0.0), 1.0);
}

// "linear", "sqrt", "square", "log", "asinh", "sinh", "histeq"; false with
// a message listing them for any other name.
bool parseStretch(const std::string& name, STRETCH_KIND& kind, std::string& message);
const char* stretchName(STRETCH_KIND kind);
// Whether the stretch takes a, and its default (NaN for those without).
bool stretchTakesParameter(STRETCH_KIND kind);
double defaultStretchParameter(STRETCH_KIND kind);

// False with a message when a setting is out of its range.
bool checkInterval(const DISPLAY_INTERVAL& interval, std::string& message);
bool checkStretch(const DISPLAY_STRETCH& stretch, std::string& message);

// The limits of the interval on the field; false with a message for a
// wrong interval or a field without a finite cell.
bool displayLimits(const FIELD_2D& field, const DISPLAY_INTERVAL& interval, DISPLAY_LIMITS& limits,
                   std::string& message);

// y of x (in [0, 1]) under a stretch other than histeq, whose y depends on
// the cells: for a colour bar's ticks.
double stretchOf(const DISPLAY_STRETCH& stretch, double x);

// The field's values scaled into `out` (made the field's size) and the
// limits found; false with a message, `out` left as it was, for a wrong
// interval or stretch or a field without a finite cell.
bool displayScale(const FIELD_2D& field, const DISPLAY_INTERVAL& interval,
                  const DISPLAY_STRETCH& stretch, FIELD_2D& out, DISPLAY_LIMITS& limits,
                  std::string& message);

#endif
