/*
 * Hands the squared magnitudes of each half-spectrum row to a visitor, in parallel bands of rows.
 */
#include "HALF_ROWS_PASS.h"

#include <vector>

#include "PARALLEL_ROWS.h"

void halfRowNorms(const REAL_FFT::COMPLEX* row, int count, double* norms) {
  for (int k = 0; k < count; k++) {
    // The squared magnitude, without a root: 3 + 4i gives 25.
    norms[k] = row[k].real() * row[k].real() + row[k].imag() * row[k].imag();
  }
}

void visitHalfRows(const REAL_FFT& spectrum, HALF_ROWS_VISITOR& visitor) {
  const int halfWidth = spectrum.halfWidth();
  PARALLEL_ROWS::shared().run(spectrum.yRes(), [&](int first, int end) {
    // Each band of rows gets its own object and buffer. The buffer is refilled for every row, so
    // row must use the norms before it returns.
    const std::unique_ptr<HALF_ROWS_VISITOR::BAND> band = visitor.band();
    std::vector<double> norms(static_cast<size_t>(halfWidth));
    for (int l = first; l < end; l++) {
      halfRowNorms(spectrum.half() + static_cast<long long>(l) * halfWidth, halfWidth,
                   norms.data());
      band->row(l, norms.data());
    }
  });
}
