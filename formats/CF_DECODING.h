// The CF conventions' decoding of a netCDF variable's stored values into the
// values read, as netCDF4-python applies it by default: missing_value,
// _FillValue (else netCDF's default fill value for the type) and the values
// outside valid_range (else valid_min, valid_max) made missing, all compared
// with the stored values; then scale_factor and add_offset; _Unsigned "true"
// reads a signed integer type as its unsigned one. An attribute whose value
// the variable's type cannot hold exactly is ignored, as netCDF4-python
// ignores it. xarray decodes alike but for the valid range and the default
// fill value, which it leaves: the words of what was applied say so. Knows
// nothing of libnetcdf: the reader hands it the attributes.
#ifndef CF_DECODING_H
#define CF_DECODING_H

#include <cstddef>
#include <string>
#include <vector>

// The number types a netCDF variable stores.
enum class STORED_KIND {
  INT8,
  UINT8,
  INT16,
  UINT16,
  INT32,
  UINT32,
  INT64,
  UINT64,
  FLOAT32,
  FLOAT64
};

size_t storedBytes(STORED_KIND kind);
// "int16", "float32", ...
std::string storedName(STORED_KIND kind);

// One attribute as the file holds it: numbers of a kind (a long double
// holds every value of every kind exactly), or text.
struct CF_ATTRIBUTE {
  bool present = false;
  bool isText = false;
  STORED_KIND kind = STORED_KIND::FLOAT64;  // of the numbers
  std::vector<long double> numbers;
  std::string text;
};

// What decides the decoding of one variable.
struct CF_ATTRIBUTES {
  STORED_KIND kind = STORED_KIND::FLOAT32;  // the variable's stored type
  // False for a netCDF-4 variable written without fill values (_NoFill).
  bool fillMode = true;
  CF_ATTRIBUTE fillValue;     // _FillValue
  CF_ATTRIBUTE missingValue;  // missing_value
  CF_ATTRIBUTE validRange;    // valid_range
  CF_ATTRIBUTE validMin;      // valid_min
  CF_ATTRIBUTE validMax;      // valid_max
  CF_ATTRIBUTE scaleFactor;   // scale_factor
  CF_ATTRIBUTE addOffset;     // add_offset
  CF_ATTRIBUTE unsignedFlag;  // _Unsigned
};

class CF_DECODING {
 public:
  // False with the reason when the values cannot be decoded: a scale_factor
  // or add_offset of text or of several values.
  bool prepare(const CF_ATTRIBUTES& attributes, std::string& reason);
  // `count` stored values of the variable's type, in this machine's byte
  // order, into floats (NaN where missing).
  void decode(const unsigned char* stored, size_t count, float* out) const;
  // The stored values' type as read: the unsigned one under _Unsigned.
  STORED_KIND valueKind() const { return _valueKind; }
  // What was applied, in words: "_FillValue -32767 made missing,
  // scale_factor 0.01 and add_offset 270 applied", or "none".
  const std::string& applied() const { return _applied; }
  // The scale factor and offset in effect (1 and 0 when none).
  double scale() const { return _scale; }
  double offset() const { return _offset; }

 private:
  template <typename T>
  void decodeAs(const unsigned char* stored, size_t count, float* out) const;
  STORED_KIND _storedKind = STORED_KIND::FLOAT32;
  STORED_KIND _valueKind = STORED_KIND::FLOAT32;
  std::vector<long double> _missing;  // stored values made missing, of _valueKind
  bool _hasMin = false;
  bool _hasMax = false;
  long double _min = 0;
  long double _max = 0;
  bool _scaled = false;
  double _scale = 1;
  double _offset = 0;
  std::string _applied = "none";
};

#endif
