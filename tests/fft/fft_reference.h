// Independent references for the spectral tests: a naive 2-D DFT of a field's
// grid, a naive circular convolution, and small lopsided test fields.
#ifndef FFT_REFERENCE_H
#define FFT_REFERENCE_H

#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"

// Unnormalised forward DFT, F(u, v) = sum f(x, y) exp(-2 pi i (u x / X + v y / Y)),
// stored at v * X + u.
std::vector<std::complex<double>> naiveDFT(const FIELD_2D& f);

// (a (*) b)(x, y) = sum a(x', y') b((x - x') mod X, (y - y') mod Y).
FIELD_2D naiveCircularConvolution(const FIELD_2D& a, const FIELD_2D& b);

// Deterministic pseudo-random cells in [0, 1), different for every seed.
FIELD_2D lopsidedField(int xRes, int yRes, unsigned seed = 1);

// A field of zeros with a 1 at (x, y).
FIELD_2D impulseField(int xRes, int yRes, int x, int y);

// Where a shifted field finds its source cell along one axis of length n.
inline int shiftedSource(int index, int n) {
  return (index + n / 2) % n;
}

// Where the shift puts the element at `index` (the inverse of shiftedSource).
inline int shiftedPosition(int index, int n) {
  return (index - n / 2 + n) % n;
}

// A field size as a test parameter, named "XxY" in the test list.
struct Size {
  int x;
  int y;
};

inline void PrintTo(const Size& s, std::ostream* os) {
  *os << s.x << "x" << s.y;
}

inline std::string sizeName(const testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
}

#endif
