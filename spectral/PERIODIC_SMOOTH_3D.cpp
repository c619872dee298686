/*
 * Splits a volume into a periodic and a smooth part by solving a Poisson equation in frequency
 * space. decompose() writes the jumps between opposite faces into _boundary, transforms them,
 * divides each element by the Laplacian's factor, transforms back to get the smooth part and
 * subtracts that from the input. resize() has to run first, as the buffers and sine tables must
 * match the volume.
 */
#include "PERIODIC_SMOOTH_3D.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "PARALLEL_ROWS.h"

namespace {

const double kPi = 3.14159265358979323846;

// Entry 0 is exactly 0, on which the denominator test in decompose() relies. For n = 4 and count =
// 3 the entries are 0, 0.5 and 1, up to rounding.
std::vector<double> squaredSines(int count, int n) {
  std::vector<double> out(static_cast<size_t>(count));
  for (int k = 0; k < count; k++) {
    const double s = std::sin(kPi * k / n);
    out[static_cast<size_t>(k)] = s * s;
  }
  return out;
}

}  // namespace

void PERIODIC_SMOOTH_3D::resize(int xRes, int yRes, int zRes) {
  // An unchanged size also keeps the old _boundary. Its inner cells are still 0 from the assign
  // below, so decompose() has just the faces to clear.
  if (xRes == _xRes && yRes == _yRes && zRes == _zRes) {
    return;
  }
  _xRes = xRes;
  _yRes = yRes;
  _zRes = zRes;
  const size_t cells = static_cast<size_t>(xRes) * yRes * zRes;
  _boundary.assign(cells, 0.0);
  _smooth.assign(cells, 0.0);
  _periodic.assign(cells, 0.0);
  _smoothHalf.assign(static_cast<size_t>(xRes / 2 + 1) * yRes * zRes, 0.0);
  _sines[0] = squaredSines(xRes / 2 + 1, xRes);
  _sines[1] = squaredSines(yRes, yRes);
  _sines[2] = squaredSines(zRes, zRes);
}

void PERIODIC_SMOOTH_3D::decompose(const FIELD_3D& f) {
  const int w = f.xRes(), h = f.yRes(), d = f.zRes();
  assert(w > 0 && h > 0 && d > 0);
  resize(w, h, d);
  double* v = _boundary.data();
  auto at = [&](int x, int y, int z) {
    return static_cast<size_t>(x) + static_cast<size_t>(w) * (y + static_cast<size_t>(h) * z);
  };
  // Only the face cells of v are ever non-zero: clear them, then add the
  // three parts (along an axis of one cell the two terms of a part cancel).
  for (int z = 0; z < d; z++) {
    // The first and last slices are faces throughout, so all their rows are cleared. In the slices
    // between, the rows y = 0 and y = h - 1 are cleared whole and the others at their two ends.
    const bool face = z == 0 || z == d - 1;
    for (int y = 0; y < h; y++) {
      if (face || y == 0 || y == h - 1) {
        std::fill(v + at(0, y, z), v + at(0, y, z) + w, 0.0);
      } else {
        v[at(0, y, z)] = v[at(w - 1, y, z)] = 0;
      }
    }
  }
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const double jump = static_cast<double>(f(x, y, d - 1)) - f(x, y, 0);
      // Adds instead of assigning, because edge and corner cells lie on two or three faces. With 5
      // at z = 0 and 2 at z = d - 1 the jump is -3: the first cell gets -3 and the last +3, so
      // each pair sums to 0.
      v[at(x, y, 0)] += jump;
      v[at(x, y, d - 1)] -= jump;
    }
  }
  for (int z = 0; z < d; z++) {
    for (int x = 0; x < w; x++) {
      const double jump = static_cast<double>(f(x, h - 1, z)) - f(x, 0, z);
      v[at(x, 0, z)] += jump;
      v[at(x, h - 1, z)] -= jump;
    }
    for (int y = 0; y < h; y++) {
      const double jump = static_cast<double>(f(w - 1, y, z)) - f(0, y, z);
      v[at(0, y, z)] += jump;
      v[at(w - 1, y, z)] -= jump;
    }
  }

  _spectrum.forward(v, w, h, d);
  const REAL_FFT_3D::COMPLEX* boundaryHalf = _spectrum.half();
  const int width = _spectrum.halfWidth();
  PARALLEL_ROWS& pool = PARALLEL_ROWS::shared();
  // Rows are numbered through all slices, row = y + h * z: with h = 4, row 6 is y = 2 of slice 1.
  pool.run(h * d, [&](int first, int end) {
    for (int row = first; row < end; row++) {
      const double sy = _sines[1][static_cast<size_t>(row % h)];
      const double sz = _sines[2][static_cast<size_t>(row / h)];
      const size_t start = static_cast<size_t>(row) * width;
      for (int k = 0; k < width; k++) {
        const double denominator = -4 * (_sines[0][static_cast<size_t>(k)] + sy + sz);
        // The exact comparison with 0 works because all three sines are exactly 0 at the first
        // element, and at no other. Leaving 0 there avoids a division by zero.
        _smoothHalf[start + k] = denominator != 0 ? boundaryHalf[start + k] / denominator : 0.0;
      }
    }
  });
  _spectrum.inverse(_smoothHalf.data(), _smooth.data());
  pool.run(h * d, [&](int first, int end) {
    const size_t from = static_cast<size_t>(first) * w;
    const size_t to = static_cast<size_t>(end) * w;
    for (size_t i = from; i < to; i++) {
      // Taking the periodic part as a difference makes the two parts add up to the input within
      // double rounding.
      _periodic[i] = f.data()[i] - _smooth[i];
    }
  });
}
