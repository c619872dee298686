/*
 * Turns NumPy dtype strings into converters that write runs of raw array elements as floats, and
 * words dtypes and shapes for messages and file info. parseDescr checks the string and fills an
 * NPY_DTYPE, from which converterOf picks a function by kind and size. Byte order plays no part in
 * that choice: it reaches the converter as the swap argument of each call, which NPY_DTYPE::swaps
 * works out from the parsed order and the host's.
 */
#include "NUMPY_DTYPE.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// One element of type T from `bytes`, swapped when `swap`.
template <typename T>
inline T elementAt(const unsigned char* bytes, bool swap) {
  unsigned char ordered[sizeof(T)];
  if (swap) {
    // On a little-endian host the big-endian int16 bytes 01 02 become 02 01 here and read as 258.
    for (size_t b = 0; b < sizeof(T); b++) ordered[b] = bytes[sizeof(T) - 1 - b];
  } else {
    std::memcpy(ordered, bytes, sizeof(T));
  }
  T value;
  // memcpy rather than a pointer cast, since an element may start at an address not aligned for T.
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

float halfToFloat(uint16_t half) {
  const int sign = half >> 15 ? -1 : 1;
  const int exponent = (half >> 10) & 0x1f;
  const int mantissa = half & 0x3ff;
  // Zero and the subnormals have no implied leading bit, so the mantissa counts steps of 2^-24:
  // 0x0001 gives 2^-24.
  if (exponent == 0)
    return sign * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31)
    return mantissa ? NAN : sign * INFINITY;
  // 0x400 puts the implied leading bit back, and 25 is the exponent bias of 15 plus the 10
  // mantissa bits: 0x3c00 has exponent 15 and mantissa 0, so it gives 1024 * 2^-10 = 1.
  return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// The step is signed, so a run can also be laid out backwards through the cells. Integers beyond
// 2^24 and doubles may be rounded to fit a float.
template <typename T>
void convertRun(const unsigned char* bytes, size_t count, bool swap, float* cell, ptrdiff_t step) {
  for (size_t i = 0; i < count; i++, cell += step) {
    *cell = static_cast<float>(elementAt<T>(bytes + i * sizeof(T), swap));
  }
}

void convertHalfRun(const unsigned char* bytes, size_t count, bool swap, float* cell,
                    ptrdiff_t step) {
  for (size_t i = 0; i < count; i++, cell += step) {
    *cell = halfToFloat(elementAt<uint16_t>(bytes + 2 * i, swap));
  }
}

}  // namespace

bool hostIsLittleEndian() {
  const uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

bool parseDescr(const std::string& descr, NPY_DTYPE& dtype, std::string& reason) {
  const std::string refused = "its dtype '" + descr +
                              "' is not read (only signed and unsigned "
                              "integers of 1, 2, 4, 8 bytes and floats of 2, 4, 8 bytes are)";
  size_t at = 0;
  bool little = hostIsLittleEndian();
  if (!descr.empty() && std::strchr("<>|=", descr[0]) != nullptr) {
    // '|' and '=' keep the host's order, as does a string without a prefix.
    little = descr[0] == '<' ? true : descr[0] == '>' ? false : little;
    at = 1;
  }
  // Exactly a kind and one digit must be left: "<f4" has 3 characters with at = 1 and passes,
  // while "<f16" and the empty string are refused with dtype untouched.
  if (descr.size() != at + 2) {
    reason = refused;
    return false;
  }
  const char kind = descr[at];
  const char size = descr[at + 1];
  // Written before the kind and size are checked, so dtype has meaning only after a true return.
  dtype.littleEndian = little;
  dtype.size = size - '0';
  if ((kind == 'i' || kind == 'u') && (size == '1' || size == '2' || size == '4' || size == '8')) {
    dtype.kind = kind == 'i' ? NPY_KIND::SIGNED : NPY_KIND::UNSIGNED;
    return true;
  }
  if (kind == 'f' && (size == '2' || size == '4' || size == '8')) {
    dtype.kind = NPY_KIND::FLOAT;
    return true;
  }
  reason = refused;
  return false;
}

std::string typeName(const NPY_DTYPE& dtype) {
  const char* kind = dtype.kind == NPY_KIND::SIGNED     ? "int"
                     : dtype.kind == NPY_KIND::UNSIGNED ? "uint"
                                                        : "float";
  return kind + std::to_string(8 * dtype.size);
}

std::string byteOrderName(const NPY_DTYPE& dtype) {
  return dtype.size == 1 ? "" : dtype.littleEndian ? "little-endian" : "big-endian";
}

std::string shapeText(const std::vector<long long>& shape) {
  std::string text = "(";
  for (size_t i = 0; i < shape.size(); i++) {
    // A tuple of one keeps its comma, as in Python: {15} gives "(15,)", {5, 3} gives "(5, 3)" and
    // an empty shape gives "()".
    text += std::to_string(shape[i]) + (shape.size() == 1 || i + 1 < shape.size() ? "," : "");
    text += i + 1 < shape.size() ? " " : "";
  }
  return text + ")";
}

FIELD_FILE_INFO numpyArrayInfo(const NPY_DTYPE& dtype, bool fortranOrder, long long frames) {
  FIELD_FILE_INFO info;
  info.type = typeName(dtype);
  info.byteOrder = byteOrderName(dtype);
  info.order = fortranOrder ? "Fortran order" : "C order";
  info.scaling = "none";
  info.orientation = "first row at the top";
  info.picture = false;
  info.frames = static_cast<int>(frames);
  return info;
}

// Expects a size that parseDescr accepts: any other size falls through to the 8-byte converter of
// its kind, which would step through the bytes at the wrong stride.
CONVERT_RUN converterOf(const NPY_DTYPE& dtype) {
  switch (dtype.kind) {
    case NPY_KIND::SIGNED:
      return dtype.size == 1   ? convertRun<int8_t>
             : dtype.size == 2 ? convertRun<int16_t>
             : dtype.size == 4 ? convertRun<int32_t>
                               : convertRun<int64_t>;
    case NPY_KIND::UNSIGNED:
      return dtype.size == 1   ? convertRun<uint8_t>
             : dtype.size == 2 ? convertRun<uint16_t>
             : dtype.size == 4 ? convertRun<uint32_t>
                               : convertRun<uint64_t>;
    case NPY_KIND::FLOAT:
      break;
  }
  return dtype.size == 2   ? convertHalfRun
         : dtype.size == 4 ? convertRun<float>
                           : convertRun<double>;
}
