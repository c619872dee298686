/*
 * Works out one radial weight for each stored element of a half spectrum, then multiplies a copy
 * of the spectrum by those weights and inverts the copy. Both loops are split by rows over the
 * shared pool, and each range writes only its own span, so they need no lock.
 */
#include "VOLUME_FILTER.h"

#include <cmath>

#include "PARALLEL_ROWS.h"

void volumeFilterWeights(const FREQUENCY_FILTER& filter, const VOLUME_FREQUENCIES& f,
                         std::vector<double>& weights) {
  const int width = f.halfWidth();
  const int h = f.yRes();
  const int rows = h * f.zRes();
  // Widened before the product, so that the element count may exceed the range of int.
  weights.resize(static_cast<size_t>(width) * rows);
  PARALLEL_ROWS::shared().run(rows, [&](int first, int end) {
    for (int row = first; row < end; row++) {
      // Rows run along y first, then z: with h = 4, row 9 is y = 1 of plane z = 2.
      const double y = f.fy(row % h), z = f.fz(row / h);
      double* target = weights.data() + static_cast<size_t>(row) * width;
      for (int k = 0; k < width; k++) {
        const double x = f.fx(k);
        target[k] = filter.weight(std::sqrt(x * x + y * y + z * z));
      }
    }
  });
}

void filteredVolume(REAL_FFT_3D& spectrum, const FREQUENCY_FILTER& filter, std::vector<double>& out,
                    const CELL_SIZE& cell) {
  const VOLUME_FREQUENCIES f(spectrum.xRes(), spectrum.yRes(), spectrum.zRes(), cell);
  std::vector<double> weights;
  volumeFilterWeights(filter, f, weights);
  std::vector<REAL_FFT_3D::COMPLEX> weighted(weights.size());
  const REAL_FFT_3D::COMPLEX* half = spectrum.half();
  const int width = f.halfWidth();
  PARALLEL_ROWS::shared().run(spectrum.yRes() * spectrum.zRes(), [&](int first, int end) {
    const size_t from = static_cast<size_t>(first) * width;
    const size_t to = static_cast<size_t>(end) * width;
    for (size_t i = from; i < to; i++) {
      weighted[i] = half[i] * weights[i];
    }
  });
  // The inverse writes through a bare pointer, so out must have its full size beforehand.
  out.resize(static_cast<size_t>(spectrum.cells()));
  spectrum.inverse(weighted.data(), out.data());
}
