/*
 * Gets the smooth part of a field by solving a periodic Poisson equation in the frequency domain
 * and subtracts it to leave the periodic part. Each decomposition first fits the buffers and sine
 * tables to the field's size, then puts the edge jumps into the boundary buffer, transforms it,
 * divides, and transforms back.
 */
#include "PERIODIC_SMOOTH.h"

#include <cassert>
#include <cmath>

#include "PARALLEL_ROWS.h"

namespace {
const double kPi = 3.14159265358979323846;
}

void PERIODIC_SMOOTH::resize(int xRes, int yRes) {
  if (xRes == _xRes && yRes == _yRes) {
    return;
  }
  _xRes = xRes;
  _yRes = yRes;
  const size_t cells = static_cast<size_t>(xRes) * yRes;
  _boundary.assign(cells, 0.0);
  _smooth.assign(cells, 0.0);
  _periodic.assign(cells, 0.0);
  const int halfWidth = xRes / 2 + 1;
  _smoothHalf.assign(static_cast<size_t>(halfWidth) * yRes, 0.0);
  _sineX.resize(halfWidth);
  for (int k = 0; k < halfWidth; k++) {
    const double s = std::sin(kPi * k / xRes);
    _sineX[k] = s * s;
  }
  _sineY.resize(yRes);
  for (int l = 0; l < yRes; l++) {
    const double s = std::sin(kPi * l / yRes);
    _sineY[l] = s * s;
  }
}

void PERIODIC_SMOOTH::decompose(const FIELD_2D& f) {
  const int w = f.xRes();
  const int h = f.yRes();
  assert(w > 0 && h > 0);
  resize(w, h);
  double* v = _boundary.data();
  auto at = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };
  // Only the edge cells of v are ever non-zero: clear them, then add both
  // parts (for H = 1 or W = 1 the two terms of a part cancel on one line).
  for (int x = 0; x < w; x++) {
    v[at(x, 0)] = v[at(x, h - 1)] = 0;
  }
  for (int y = 0; y < h; y++) {
    v[at(0, y)] = v[at(w - 1, y)] = 0;
  }
  for (int x = 0; x < w; x++) {
    // With f = 2 in the bottom row and 5 in the top one, the jump is 3: row 0 gets +3 and row H -
    // 1 gets -3. The pairs cancel over the field, and corners collect a row and a column jump,
    // hence += and -=.
    const double jump = static_cast<double>(f(x, h - 1)) - f(x, 0);
    v[at(x, 0)] += jump;
    v[at(x, h - 1)] -= jump;
  }
  for (int y = 0; y < h; y++) {
    const double jump = static_cast<double>(f(w - 1, y)) - f(0, y);
    v[at(0, y)] += jump;
    v[at(w - 1, y)] -= jump;
  }

  _spectrum.forward(v, w, h);
  const REAL_FFT::COMPLEX* boundaryHalf = _spectrum.half();
  const int halfWidth = _spectrum.halfWidth();
  PARALLEL_ROWS& pool = PARALLEL_ROWS::shared();
  pool.run(h, [&](int first, int end) {
    for (int l = first; l < end; l++) {
      const size_t row = static_cast<size_t>(l) * halfWidth;
      for (int k = 0; k < halfWidth; k++) {
        // For W = H = 4, k = 1, l = 0 this is -4 * (0.5 + 0) = -2. The factor is real and equal at
        // l and H - l, so the quotient stays Hermitian as the inverse requires.
        const double denominator = -4 * (_sineX[k] + _sineY[l]);
        _smoothHalf[row + k] = denominator != 0 ? boundaryHalf[row + k] / denominator : 0.0;
      }
    }
  });
  // The inverse already divides by W * H, so no scale is applied here.
  _spectrum.inverse(_smoothHalf.data(), _smooth.data());
  pool.run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* row = f.data() + static_cast<size_t>(y) * w;
      const size_t start = static_cast<size_t>(y) * w;
      for (int x = 0; x < w; x++) {
        _periodic[start + x] = row[x] - _smooth[start + x];
      }
    }
  });
}

FIELD_2D PERIODIC_SMOOTH::toField(const std::vector<double>& cells) const {
  FIELD_2D out(_xRes, _yRes);
  for (size_t i = 0; i < cells.size(); i++) {
    out[static_cast<int>(i)] = static_cast<float>(cells[i]);
  }
  return out;
}
