/*
 * Counts the non-finite cells of a field, and copies a field with those cells replaced.
 * fillMissingCells() needs two passes over the rows, because the mean from tally() must be
 * complete before the first replacement is written.
 */
#include "MISSING_CELLS.h"

#include <cmath>
#include <mutex>

#include "BIG_BLOCKS.h"
#include "PARALLEL_ROWS.h"

namespace {

// The sum and count of the finite cells, and the count of the others.
struct CELL_TALLY {
  double sum = 0;
  long long finite = 0;
  long long missing = 0;
};

CELL_TALLY tally(const FIELD_2D& f) {
  const int w = f.xRes();
  std::mutex mutex;
  CELL_TALLY total;
  // Each band sums into its own tally and takes the mutex once, at its end. Bands are added in the
  // order they finish, so the last bits of the sum can vary from run to run.
  PARALLEL_ROWS::shared().run(f.yRes(), [&](int first, int end) {
    CELL_TALLY local;
    for (long long i = static_cast<long long>(first) * w; i < static_cast<long long>(end) * w;
         i++) {
      const float v = f[static_cast<int>(i)];
      if (std::isfinite(v)) {
        local.sum += v;
        local.finite++;
      } else {
        local.missing++;
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    total.sum += local.sum;
    total.finite += local.finite;
    total.missing += local.missing;
  });
  return total;
}

}  // namespace

long long countMissingCells(const FIELD_2D& f) {
  return static_cast<long long>(countNonFinite(f.data(), static_cast<size_t>(f.totalCells())));
}

MISSING_FILL fillMissingCells(const FIELD_2D& f, FIELD_2D& filled) {
  const CELL_TALLY counts = tally(f);
  MISSING_FILL fill;
  fill.cells = counts.missing;
  // A field without a finite cell gets 0 here instead of 0 / 0. Cells 1, 3 and NaN give 4 / 2 = 2.
  fill.mean = counts.finite > 0 ? counts.sum / static_cast<double>(counts.finite) : 0.0;
  // A field of the right size is reused as it is, since the loop below writes every cell.
  if (filled.xRes() != f.xRes() || filled.yRes() != f.yRes()) {
    filled.resizeAndWipe(f.xRes(), f.yRes());
  }
  const float value = static_cast<float>(fill.mean);
  const int w = f.xRes();
  PARALLEL_ROWS::shared().run(f.yRes(), [&](int first, int end) {
    for (long long i = static_cast<long long>(first) * w; i < static_cast<long long>(end) * w;
         i++) {
      const float v = f[static_cast<int>(i)];
      filled[static_cast<int>(i)] = std::isfinite(v) ? v : value;
    }
  });
  return fill;
}
