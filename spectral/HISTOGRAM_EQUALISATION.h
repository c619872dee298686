// HISTOGRAM_EQUALISATION: the histeq stretch of DISPLAY_SCALE, astropy's
// HistEqStretch(data) of a field's finite cells. With d_0 <= ... <= d_{n-1}
// the finite cells sorted (SORTED_VALUES), t_i = (d_i - d_0) / (d_{n-1} -
// d_0) and x a cell's place in the interval, y is np.interp(x, t,
// i / (n - 1)): j the last i with t_i <= x, y_j where t_j = x or j = n - 1,
// else the line from (t_j, y_j) to (t_{j+1}, y_{j+1}) at x.
//
// y depends on the cell's value alone: it is worked out once for every
// distinct value, by a walk along the sorted cells over all cores (x grows
// with the value, so j only moves on), and each cell then looks its value
// up: in a table by key for the values of a counted bucket (256 KB, where
// the cells crowd), by the place of the value among the sorted cells
// otherwise.
#ifndef HISTOGRAM_EQUALISATION_H
#define HISTOGRAM_EQUALISATION_H

#include <memory>
#include <vector>

#include "DISPLAY_SCALE.h"
#include "VALUE_ORDER.h"

class HISTOGRAM_EQUALISER {
 public:
  // The field's cells under the limits; the field must hold a finite cell.
  HISTOGRAM_EQUALISER(const FIELD_2D& field, const DISPLAY_LIMITS& limits);

  // y of a cell of the field that is not NaN; 0 for every cell when the
  // finite cells are all equal.
  float operator()(float v) const {
    if (_range == 0) {
      return 0;
    }
    if (!std::isfinite(v)) {
      return v > 0 ? _top : _bottom;
    }
    const uint32_t key = orderKey(v);
    const int counted = _sorted.countedBucket(key);
    if (counted >= 0) {
      return _keyY[static_cast<size_t>(counted)][key & 0xffffu];
    }
    return _y[_sorted.keysBelow(key)];
  }

 private:
  double t(long long i) const { return (static_cast<double>(_d[i]) - _least) / _range; }
  double y(long long i) const { return i == _n - 1 ? 1.0 : static_cast<double>(i) * _step; }
  // The last i with t_i <= x (0 <= x <= 1), by bisection.
  long long lastAtMost(double x) const;
  // np.interp's value at x from j, the last i with t_i <= x.
  double interpolated(double x, long long j) const;

  SORTED_VALUES _sorted;
  const float* _d;
  long long _n;
  double _least = 0;
  double _range = 0;
  double _step = 0;
  // y of the value of each run of equal keys: by key in a counted bucket,
  // by the place of the run's start otherwise (the rest left untouched)
  std::vector<std::vector<float>> _keyY;
  std::unique_ptr<float[]> _y;
  float _bottom = 0;  // y of x = 0 and x = 1: the infinite cells'
  float _top = 1;
};

#endif
