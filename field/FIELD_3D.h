// FIELD_3D: a box of single-precision cells, xRes() x yRes() x zRes(), stored
// x fastest, then y, then z (cell (x, y, z) at x + xRes() * (y + yRes() * z)),
// the layout of a C-ordered NumPy array (D, H, W) and of FFTW's 3-D
// transforms. A value type: copies are deep.
//
// A type of its own rather than FIELD_2D with a depth: FIELD_2D's users (the
// viewer, the explorer, every reader and writer) would otherwise have to ask
// about a depth they never have, and its int cell index would overflow at
// volumes of some 1300^3. Here indices are 64-bit. A depth of 1 is a plane:
// the vector fields of one plane and of a volume share the same code.
#ifndef FIELD_3D_H
#define FIELD_3D_H

#include <cstddef>
#include <vector>

#include "FIELD_2D.h"

class FIELD_3D {
 public:
  FIELD_3D() = default;
  // Cells set to 0. Every extent must be at least 1 (or all three 0).
  FIELD_3D(int xRes, int yRes, int zRes);
  // One plane of depth 1 holding f's cells in its row order.
  explicit FIELD_3D(const FIELD_2D& f);

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  int zRes() const { return _zRes; }
  long long planeCells() const { return static_cast<long long>(_xRes) * _yRes; }
  long long totalCells() const { return planeCells() * _zRes; }

  // unchecked: callers keep indices in range
  float& operator()(int x, int y, int z) { return _cells[index(x, y, z)]; }
  const float& operator()(int x, int y, int z) const { return _cells[index(x, y, z)]; }
  float& operator[](long long i) { return _cells[static_cast<size_t>(i)]; }
  const float& operator[](long long i) const { return _cells[static_cast<size_t>(i)]; }
  float* data() { return _cells.data(); }
  const float* data() const { return _cells.data(); }

  // New extents, every cell 0.
  void resizeAndWipe(int xRes, int yRes, int zRes);
  // Plane z as a FIELD_2D (cell (x, y) of it is cell (x, y, z)).
  FIELD_2D plane(int z) const;

  // The mean of every cell, summed in double.
  double mean() const;

 private:
  size_t index(int x, int y, int z) const {
    return static_cast<size_t>(x) +
           static_cast<size_t>(_xRes) * (static_cast<size_t>(y) + static_cast<size_t>(_yRes) * z);
  }

  int _xRes = 0;
  int _yRes = 0;
  int _zRes = 0;
  std::vector<float> _cells;
};

#endif
