// Naive DFT, naive circular convolution and test-field builders used as
// references by the FIELD_2D_FFT tests.
#include "fft_reference.h"

#include <cmath>

// Builds expected values by direct summation in double precision, so that a fast transform can be
// checked against something that shares none of its steps. Both sums visit every input cell for
// every output cell, so the cost grows with the square of the cell count.
std::vector<std::complex<double>> naiveDFT(const FIELD_2D& f) {
  const int X = f.xRes();
  const int Y = f.yRes();
  const double twoPi = 2.0 * std::acos(-1.0);
  std::vector<std::complex<double>> F(static_cast<size_t>(X) * Y);
  for (int v = 0; v < Y; v++)
    for (int u = 0; u < X; u++) {
      std::complex<double> sum = 0.0;
      for (int y = 0; y < Y; y++)
        for (int x = 0; x < X; x++) {
          const double phase =
              -twoPi * (static_cast<double>(u * x) / X + static_cast<double>(v * y) / Y);
          sum += static_cast<double>(f(x, y)) * std::polar(1.0, phase);
        }
      F[v * X + u] = sum;
    }
  return F;
}

FIELD_2D naiveCircularConvolution(const FIELD_2D& a, const FIELD_2D& b) {
  const int X = a.xRes();
  const int Y = a.yRes();
  FIELD_2D result(X, Y);
  for (int y = 0; y < Y; y++)
    for (int x = 0; x < X; x++) {
      double sum = 0.0;
      // Adding X or Y keeps the left side of % from going negative: with X = 4, x = 0 and xx = 3
      // the index is 1, not -3.
      for (int yy = 0; yy < Y; yy++)
        for (int xx = 0; xx < X; xx++)
          sum += static_cast<double>(a(xx, yy)) * b((x - xx + X) % X, (y - yy + Y) % Y);
      result(x, y) = static_cast<float>(sum);
    }
  return result;
}

FIELD_2D lopsidedField(int xRes, int yRes, unsigned seed) {
  FIELD_2D f(xRes, yRes);
  unsigned state = 2654435761u * seed + 12345u;
  for (int i = 0; i < f.totalCells(); i++) {
    state = state * 1664525u + 1013904223u;
    // The 24 bits kept fit a float exactly, so the quotient cannot round up to 1.
    f[i] = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
  return f;
}

FIELD_2D impulseField(int xRes, int yRes, int x, int y) {
  FIELD_2D f(xRes, yRes);
  f(x, y) = 1.0f;
  return f;
}
