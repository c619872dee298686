// NumPy's element types as its dtype strings name them ('<f4', '>i2', '|u1'):
// signed and unsigned integers of 1, 2, 4 or 8 bytes and floats of 2, 4 or 8
// bytes in either byte order, parsed and converted to float. Shared by the
// readers of the formats that store NumPy's arrays (.npy, .npz, Zarr).
#ifndef NUMPY_DTYPE_H
#define NUMPY_DTYPE_H

#include <cstddef>
#include <string>
#include <vector>

#include "FIELD_FILE.h"

bool hostIsLittleEndian();

enum class NPY_KIND { SIGNED, UNSIGNED, FLOAT };

struct NPY_DTYPE {
  NPY_KIND kind = NPY_KIND::FLOAT;
  int size = 4;              // bytes per element
  bool littleEndian = true;  // the file's byte order (meaningless for size 1)

  // True when the elements must be byte-swapped on this host.
  bool swaps() const { return size > 1 && littleEndian != hostIsLittleEndian(); }
};

// The dtype `descr` names ("<f4", ">i2", "|u1", "f8" in the host's order);
// false with "its dtype '...' is not read (...)" for any other.
bool parseDescr(const std::string& descr, NPY_DTYPE& dtype, std::string& reason);

// "int16", "uint8", "float32".
std::string typeName(const NPY_DTYPE& dtype);

// "little-endian", "big-endian", or "" for one-byte elements.
std::string byteOrderName(const NPY_DTYPE& dtype);

// A shape as Python writes a tuple: "(5, 3)", "(15,)", "()".
std::string shapeText(const std::vector<long long>& shape);

// What an array of `frames` frames of the dtype, in C or Fortran order,
// the first row at the top, is said to be; the format names itself.
FIELD_FILE_INFO numpyArrayInfo(const NPY_DTYPE& dtype, bool fortranOrder, long long frames);

// Converts `count` elements from `bytes` into cells `step` floats apart,
// byte-swapped when `swap`.
using CONVERT_RUN = void (*)(const unsigned char* bytes, size_t count, bool swap, float* cell,
                             std::ptrdiff_t step);

CONVERT_RUN converterOf(const NPY_DTYPE& dtype);

#endif
