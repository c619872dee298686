/*
 * Turns a Python argument into float32 cells that a field can be filled from. checkedCells tests
 * kind, dimensions and size, then stores the converted array with its byte strides in an
 * ARRAY_CELLS. copyFrame reads only those strides and the cell pointer, so it touches no Python
 * object and can run once the GIL is released. The ARRAY_CELLS must outlive such copies.
 */
#include "ARRAY_FIELDS.h"

#include <climits>
#include <cstring>
#include <string>

namespace py = pybind11;

void ARRAY_CELLS::copyFrame(int t, FIELD_2D& field, bool flipRows) const {
  if (field.xRes() != width || field.yRes() != height) {
    field.resizeAndWipe(width, height);
  }
  // Strides count bytes and may be negative, as in a view a[::-1], so the offsets are added to a
  // char pointer.
  const char* frame = cells + t * frameStride;
  for (int y = 0; y < height; y++) {
    const char* row = frame + static_cast<py::ssize_t>(flipRows ? height - 1 - y : y) * rowStride;
    float* target = field.data() + static_cast<long long>(y) * width;
    // Cells lie side by side only when the column stride is 4 bytes; a transposed or stepped array
    // is gathered cell by cell instead.
    if (columnStride == static_cast<py::ssize_t>(sizeof(float))) {
      std::memcpy(target, row, sizeof(float) * static_cast<size_t>(width));
    } else {
      for (int x = 0; x < width; x++) {
        std::memcpy(target + x, row + x * columnStride, sizeof(float));
      }
    }
  }
}

ARRAY_CELLS checkedCells(const py::handle& value, const char* name, bool stackAllowed) {
  const std::string argument = name;
  py::array array = py::array::ensure(value);
  if (!array) {
    PyErr_Clear();
    throw py::value_error(argument + " must be an array of real numbers");
  }
  // Tested before the conversion below, because forcecast would accept complex cells and drop
  // their imaginary part.
  const char kind = array.dtype().kind();
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
    throw py::value_error(argument + " holds " + py::str(array.dtype()).cast<std::string>() +
                          " values; fieldviewer takes real numbers (bool, integer or floating "
                          "point), not complex, object, text or time values");
  }
  const py::ssize_t dims = array.ndim();
  if (dims != 2 && !(stackAllowed && dims == 3)) {
    throw py::value_error(argument + " has " + std::to_string(dims) + " dimension(s); it must be " +
                          (stackAllowed ? "(H, W) or a stack (T, H, W)" : "(H, W)"));
  }
  const py::ssize_t h = array.shape(dims - 2);
  const py::ssize_t w = array.shape(dims - 1);
  const py::ssize_t t = dims == 3 ? array.shape(0) : 1;
  const std::string shape = (dims == 3 ? std::to_string(t) + " x " : std::string()) +
                            std::to_string(h) + " x " + std::to_string(w);
  if (h < 1 || w < 1 || t < 1) {
    throw py::value_error(argument + " is empty (" + shape + " cells)");
  }
  // Dividing avoids overflow in h * w, and w is at least 1 by now. With w = 46341 the quotient is
  // 46340, so 46340 rows pass and 46341 are refused.
  if (h > INT_MAX / w || t > INT_MAX) {
    throw py::value_error(argument + " has " + shape +
                          " cells, more than a field holds (2^31 - 1)");
  }
  ARRAY_CELLS out;
  out.array = FLOAT_ARRAY::ensure(array);
  if (!out.array) {
    throw py::error_already_set();
  }
  out.frames = static_cast<int>(t);
  out.height = static_cast<int>(h);
  out.width = static_cast<int>(w);
  // A 2-D array has only frame 0, so a stride of 0 serves.
  out.frameStride = dims == 3 ? out.array.strides(0) : 0;
  out.rowStride = out.array.strides(dims - 2);
  out.columnStride = out.array.strides(dims - 1);
  out.cells = reinterpret_cast<const char*>(out.array.data());
  return out;
}
