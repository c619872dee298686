// NumPy arrays in and out of fields. The module's orientation rule lives
// here: row 0 of a FIELD_2D is the bottom row of a picture, row 0 of an
// (H, W) array the top, so array row r is field row H - 1 - r, both ways,
// for every function and picture. Data files are read and written in the
// order their own readers give (file_bindings.cpp): for FITS, whose first
// row is the bottom of the picture, array row r is field row r.
//
// checkedCells takes any real array (bool, integers, floats of any width;
// C, Fortran or strided) and gives its cells as float32, converted by NumPy
// only when they are not float32 already: the copy into a field reads any
// strides. Wrong arguments raise ValueError naming the argument.
#ifndef ARRAY_FIELDS_H
#define ARRAY_FIELDS_H

#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "FIELD_2D.h"

using FLOAT_ARRAY = pybind11::array_t<float, pybind11::array::forcecast>;

// The checked cells of an (H, W) array, or of a stack (T, H, W) where allowed.
struct ARRAY_CELLS {
  FLOAT_ARRAY array;  // keeps the cells alive
  int frames = 1;
  int height = 0;
  int width = 0;
  // strides in bytes
  pybind11::ssize_t frameStride = 0;
  pybind11::ssize_t rowStride = 0;
  pybind11::ssize_t columnStride = 0;
  const char* cells = nullptr;

  long long frameCells() const { return static_cast<long long>(width) * height; }

  // Frame t into `field` (made width x height), rows flipped (array row r
  // the field's row height - 1 - r) unless `flipRows` is false. Needs no GIL.
  void copyFrame(int t, FIELD_2D& field, bool flipRows = true) const;
};

// `name` names the argument in messages ("a", "mask").
ARRAY_CELLS checkedCells(const pybind11::handle& value, const char* name, bool stackAllowed);

// A new C-ordered (height, width) array that owns its cells.
template <typename T>
pybind11::array_t<T> newArray(int height, int width) {
  return pybind11::array_t<T>(
      {static_cast<pybind11::ssize_t>(height), static_cast<pybind11::ssize_t>(width)});
}

// Field cells (row 0 the bottom, x + y * width) into the rows of a C-ordered
// (height, width) array, flipped. Needs no GIL.
template <typename FROM, typename TO>
void copyFlipped(const FROM* cells, int width, int height, TO* out) {
  for (int y = 0; y < height; y++) {
    const FROM* row = cells + static_cast<long long>(y) * width;
    TO* target = out + static_cast<long long>(height - 1 - y) * width;
    for (int x = 0; x < width; x++) {
      target[x] = static_cast<TO>(row[x]);
    }
  }
}

#endif
