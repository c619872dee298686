/*
 * Both constructors here size the cells through resizeAndWipe, which stores the extents before it
 * asks totalCells() for the vector's length. The copy from a FIELD_2D and plane() then move a
 * whole plane with one memcpy, since a plane's cells lie together in the same row order, and
 * mean() walks that block row by row.
 */
#include "FIELD_3D.h"

#include <cassert>
#include <cstring>

FIELD_3D::FIELD_3D(int xRes, int yRes, int zRes) {
  resizeAndWipe(xRes, yRes, zRes);
}

FIELD_3D::FIELD_3D(const FIELD_2D& f) {
  // A field without columns or rows asks for depth 0, so a 0 x 0 field passes resizeAndWipe's
  // assertion as the empty volume.
  resizeAndWipe(f.xRes(), f.yRes(), f.xRes() > 0 && f.yRes() > 0 ? 1 : 0);
  if (!_cells.empty()) {
    std::memcpy(_cells.data(), f.data(), sizeof(float) * _cells.size());
  }
}

void FIELD_3D::resizeAndWipe(int xRes, int yRes, int zRes) {
  const bool empty = xRes == 0 && yRes == 0 && zRes == 0;
  assert(empty || (xRes > 0 && yRes > 0 && zRes > 0));
  (void)empty;
  _xRes = xRes;
  _yRes = yRes;
  _zRes = zRes;
  _cells.assign(static_cast<size_t>(totalCells()), 0.0f);
}

FIELD_2D FIELD_3D::plane(int z) const {
  assert(z >= 0 && z < _zRes);
  FIELD_2D out(_xRes, _yRes);
  std::memcpy(out.data(), _cells.data() + index(0, 0, z),
              sizeof(float) * static_cast<size_t>(planeCells()));
  return out;
}

double FIELD_3D::mean() const {
  if (_cells.empty()) {
    return 0;
  }
  // row by row, so that a long row's rounding does not grow with the volume
  double total = 0;
  const size_t rows = static_cast<size_t>(_yRes) * _zRes;
  for (size_t r = 0; r < rows; r++) {
    const float* row = _cells.data() + r * static_cast<size_t>(_xRes);
    double sum = 0;
    for (int x = 0; x < _xRes; x++) {
      sum += row[x];
    }
    total += sum;
  }
  return total / static_cast<double>(_cells.size());
}
