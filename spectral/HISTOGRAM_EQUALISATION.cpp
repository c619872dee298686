/*
 * Does the equaliser's whole calculation in the constructor, so that operator() afterwards only
 * reads tables. The cells are sorted, then cut into ranges that threads walk side by side, writing
 * one result per distinct value to _keyY or _y according to the bucket of its key. lastAtMost()
 * finds where a walk starts and interpolated() turns the position reached into a result.
 */
#include "HISTOGRAM_EQUALISATION.h"

#include <algorithm>

#include "PARALLEL_ROWS.h"

HISTOGRAM_EQUALISER::HISTOGRAM_EQUALISER(const FIELD_2D& field, const DISPLAY_LIMITS& limits)
    : _sorted(field), _d(_sorted.values().data()), _n(_sorted.size()) {
  _least = _d[0];
  _range = static_cast<double>(_d[_n - 1]) - _least;
  // Also covers a single cell: past this return _n is at least 2, so neither _step nor t() divides
  // by zero.
  if (_range == 0) {
    return;
  }
  // np.linspace(0, 1, n): i * (1 / (n - 1)), the last 1
  _step = 1.0 / static_cast<double>(_n - 1);
  _bottom = static_cast<float>(interpolated(0, lastAtMost(0)));
  _top = static_cast<float>(interpolated(1, lastAtMost(1)));
  _y.reset(new float[static_cast<size_t>(_n)]);
  _keyY.resize(static_cast<size_t>(_sorted.countedBuckets()));
  PARALLEL_ROWS::shared().runChunks(_sorted.countedBuckets(), 1, [&](int c0, int c1) {
    for (int c = c0; c < c1; c++) {
      _keyY[static_cast<size_t>(c)].resize(1 << 16);
    }
  });
  // Ranges of the sorted cells, each walked by one thread from a j found
  // by bisection.
  const long long most = 4LL * PARALLEL_ROWS::shared().threads();
  // One range per 65536 cells, between 1 and four per thread: 1,000,000 cells on 8 threads give
  // 15.
  const int ranges = static_cast<int>(std::max(1LL, std::min(most, _n >> 16)));
  PARALLEL_ROWS::shared().runChunks(ranges, 1, [&](int r0, int r1) {
    for (int r = r0; r < r1; r++) {
      const long long first = _n * r / ranges, end = _n * (r + 1) / ranges;
      long long j = -1;
      for (long long p = first; p < end; p++) {
        // Looks back past the range's first cell, so a run split between two ranges is written by
        // one thread alone.
        if (p > 0 && orderKey(_d[p]) == orderKey(_d[p - 1])) {
          continue;  // a run's value is looked up at its start
        }
        const double x = intervalPosition(_d[p], limits);
        if (j < 0) {
          j = lastAtMost(x);
        }
        while (j + 1 < _n && t(j + 1) <= x) {
          j++;
        }
        const float y = static_cast<float>(interpolated(x, j));
        const uint32_t key = orderKey(_d[p]);
        const int counted = _sorted.countedBucket(key);
        if (counted >= 0) {
          _keyY[static_cast<size_t>(counted)][key & 0xffffu] = y;
        } else {
          _y[p] = y;
        }
      }
    }
  });
}

long long HISTOGRAM_EQUALISER::lastAtMost(double x) const {
  // t_0 = 0 <= x: the answer is at least 0
  long long low = 0, high = _n;  // t_low <= x < t_high (t_n infinite)
  // middle stays strictly between the ends, so t(_n) is never read. With t = 0, 0.25, 0.5, 0.75, 1
  // and x = 0.6, low goes to 2, high to 3, and 2 is returned.
  while (high - low > 1) {
    const long long middle = low + (high - low) / 2;
    if (t(middle) <= x) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

double HISTOGRAM_EQUALISER::interpolated(double x, long long j) const {
  if (j == _n - 1) {
    return y(j);
  }
  const double tj = t(j);
  if (tj == x) {
    return y(j);
  }
  // x lies strictly between t(j) and t(j + 1) here, so the divisor is above 0 even where cells
  // repeat.
  const double slope = (y(j + 1) - y(j)) / (t(j + 1) - tj);
  return slope * (x - tj) + y(j);
}
