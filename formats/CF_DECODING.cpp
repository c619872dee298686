// The decoding's rules, netCDF4-python's defaults: every mask is decided on
// the stored values, an attribute taken only when the variable's type holds
// its values exactly, and the arithmetic done in double, then rounded once
// to float.
#include "CF_DECODING.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool isInteger(STORED_KIND kind) {
  return kind != STORED_KIND::FLOAT32 && kind != STORED_KIND::FLOAT64;
}

bool isSigned(STORED_KIND kind) {
  return kind == STORED_KIND::INT8 || kind == STORED_KIND::INT16 || kind == STORED_KIND::INT32 ||
         kind == STORED_KIND::INT64;
}

// The unsigned kind has the same width, which lets the same stored bytes be read as either.
STORED_KIND unsignedOf(STORED_KIND kind) {
  switch (kind) {
    case STORED_KIND::INT8:
      return STORED_KIND::UINT8;
    case STORED_KIND::INT16:
      return STORED_KIND::UINT16;
    case STORED_KIND::INT32:
      return STORED_KIND::UINT32;
    case STORED_KIND::INT64:
      return STORED_KIND::UINT64;
    default:
      return kind;
  }
}

// The smallest and largest values of an integer kind.
void integerRange(STORED_KIND kind, long double& lowest, long double& highest) {
  // Eight bits give -128 to 127 signed and 0 to 255 unsigned.
  const int bits = static_cast<int>(8 * storedBytes(kind));
  if (isSigned(kind)) {
    lowest = -std::ldexp(1.0L, bits - 1);
    highest = std::ldexp(1.0L, bits - 1) - 1;
  } else {
    lowest = 0;
    highest = std::ldexp(1.0L, bits) - 1;
  }
}

// The value as one of `kind`, as numpy.array(value, kind) makes it: false
// when that is not the same value (netCDF4-python then leaves the attribute
// unused). NaN is NaN in a float kind.
bool castExactly(long double value, STORED_KIND kind, long double& cast) {
  // A double attribute of 0.1 does not survive the cast to float, so it is not usable on a float32
  // variable, whereas 0.5 is.
  if (kind == STORED_KIND::FLOAT32) {
    cast = static_cast<float>(value);
    return cast == value || (std::isnan(value) && std::isnan(cast));
  }
  if (kind == STORED_KIND::FLOAT64) {
    cast = static_cast<double>(value);
    return cast == value || (std::isnan(value) && std::isnan(cast));
  }
  long double lowest = 0;
  long double highest = 0;
  integerRange(kind, lowest, highest);
  // The range is checked first, which also turns away NaN and the infinities; what remains fails
  // when it has a fraction, as 1.5 does.
  if (!std::isfinite(value) || value < lowest || value > highest) {
    return false;
  }
  cast = std::trunc(value);
  return cast == value;
}

// A stored value seen as `valueKind`: the unsigned reading of a negative
// integer under _Unsigned, its bits unchanged.
long double asValueKind(long double stored, STORED_KIND storedKind, STORED_KIND valueKind) {
  // Adding 2 to the power of the width gives what the same bits mean unsigned: an int8 of -1
  // becomes -1 + 256 = 255.
  if (valueKind == storedKind || stored >= 0) {
    return stored;
  }
  return stored + std::ldexp(1.0L, static_cast<int>(8 * storedBytes(storedKind)));
}

// netCDF's default fill value of each type, which unwritten cells hold.
long double defaultFill(STORED_KIND kind) {
  switch (kind) {
    case STORED_KIND::INT8:
      return -127;
    case STORED_KIND::UINT8:
      return 255;
    case STORED_KIND::INT16:
      return -32767;
    case STORED_KIND::UINT16:
      return 65535;
    case STORED_KIND::INT32:
      return -2147483647.0L;
    case STORED_KIND::UINT32:
      return 4294967295.0L;
    case STORED_KIND::INT64:
      return -9223372036854775806.0L;
    case STORED_KIND::UINT64:
      return 18446744073709551614.0L;
    case STORED_KIND::FLOAT32:
      // The f suffix matters: the value must be the very float that unwritten cells hold, since
      // decodeAs compares with ==.
      return 9.9692099683868690e+36f;
    case STORED_KIND::FLOAT64:
      return 9.9692099683868690e+36;
  }
  return 0;
}

// A value of `kind` in the fewest digits that give it back.
std::string numberText(long double value, STORED_KIND kind) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  char text[64];
  if (isInteger(kind)) {
    // Negative values go through long long and the others through unsigned long long, so that both
    // the lowest int64 and the highest uint64 print in full.
    if (value < 0) {
      std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    } else {
      std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    }
    return text;
  }
  // the digits of the integer part are kept: 270, not 2.7e+02
  const double number = static_cast<double>(value);
  // The power of ten of the leading digit: 270 gives 2, hence at least 3 digits. Zero is set apart
  // because it has no logarithm.
  const int exponent =
      number == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(number))));
  const int integerDigits = exponent >= 0 && exponent < 15 ? exponent + 1 : 1;
  // Tries more digits until the text reads back as the same number; 17 are enough for a double. A
  // float32 is compared as a float, so 0.1f prints as 0.1 and not as the longer double it widens
  // to.
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof(text), "%.*g", std::max(digits, integerDigits), number);
    const double back = std::strtod(text, nullptr);
    if (kind == STORED_KIND::FLOAT32 ? static_cast<float>(back) == static_cast<float>(value)
                                     : back == number) {
      break;
    }
  }
  return text;
}

std::string numbersText(const CF_ATTRIBUTE& attribute) {
  if (attribute.isText) {
    return "\"" + attribute.text + "\"";
  }
  std::string text;
  for (size_t i = 0; i < attribute.numbers.size(); i++) {
    text += (i > 0 ? ", " : "") + numberText(attribute.numbers[i], attribute.kind);
  }
  return text;
}

// An attribute's values as stored values seen as `valueKind`; false (and a
// note why it was left) when the stored type does not hold them all.
bool usableValues(const char* name, const CF_ATTRIBUTE& attribute, STORED_KIND storedKind,
                  STORED_KIND valueKind, std::vector<long double>& values, std::string& note) {
  // Both outputs are emptied first because prepare reuses them from one attribute to the next. An
  // empty note after a refusal there then means the values were usable but of the wrong count.
  values.clear();
  note.clear();
  const std::string left = std::string(name) + " " + numbersText(attribute) + " ignored";
  if (attribute.isText) {
    note = left + " (text, not a number)";
    return false;
  }
  if (attribute.numbers.empty()) {
    note = std::string(name) + " ignored (no value)";
    return false;
  }
  for (long double number : attribute.numbers) {
    long double cast = 0;
    // Checked against the stored type and not the unsigned reading: on an int8 variable under
    // _Unsigned, 255 is refused, while -1 passes and becomes 255.
    if (!castExactly(number, storedKind, cast)) {
      // Picks the article for the type's name: "an int16 value", "a uint8 value".
      const std::string type = storedName(storedKind);
      note = left + " (not " + (type[0] == 'i' ? "an " : "a ") + type + " value)";
      return false;
    }
    values.push_back(asValueKind(cast, storedKind, valueKind));
  }
  return true;
}

std::string listText(const std::vector<long double>& values, STORED_KIND kind) {
  std::string text;
  for (size_t i = 0; i < values.size(); i++) {
    text += (i > 0 ? ", " : "") + numberText(values[i], kind);
  }
  return text;
}

// The one number of scale_factor or add_offset.
bool scalarOf(const char* name, const CF_ATTRIBUTE& attribute, double& value, std::string& reason) {
  if (attribute.isText) {
    reason = std::string("its ") + name + " is text (" + numbersText(attribute) + "), not a number";
    return false;
  }
  // A list of numbers is refused even when they are all equal, and so is an empty one; `value`
  // then keeps what it had.
  if (attribute.numbers.size() != 1) {
    reason = std::string("its ") + name + " holds " + std::to_string(attribute.numbers.size()) +
             " values, not one";
    return false;
  }
  value = static_cast<double>(attribute.numbers[0]);
  return true;
}

void addPart(std::vector<std::string>& parts, const std::string& part) {
  if (!part.empty()) {
    parts.push_back(part);
  }
}

// The flag counts as text in these two spellings; a number, or "TRUE", leaves the values signed.
bool isTrueText(const CF_ATTRIBUTE& attribute) {
  return attribute.present && attribute.isText &&
         (attribute.text == "true" || attribute.text == "True");
}

// Copies the bytes instead of casting the pointer, as `at` need not be aligned for T.
template <typename T>
T load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

size_t storedBytes(STORED_KIND kind) {
  switch (kind) {
    case STORED_KIND::INT8:
    case STORED_KIND::UINT8:
      return 1;
    case STORED_KIND::INT16:
    case STORED_KIND::UINT16:
      return 2;
    case STORED_KIND::INT32:
    case STORED_KIND::UINT32:
    case STORED_KIND::FLOAT32:
      return 4;
    case STORED_KIND::INT64:
    case STORED_KIND::UINT64:
    case STORED_KIND::FLOAT64:
      return 8;
  }
  return 0;
}

// The name is the family and the width in bits, so two bytes unsigned give "uint16".
std::string storedName(STORED_KIND kind) {
  if (kind == STORED_KIND::FLOAT32 || kind == STORED_KIND::FLOAT64) {
    return "float" + std::to_string(8 * storedBytes(kind));
  }
  return (isSigned(kind) ? "int" : "uint") + std::to_string(8 * storedBytes(kind));
}

// Turns the attributes into the members decode reads: the missing values, the limits, the scale
// and offset, with _applied telling in words what was done. It must return true before decode is
// called, as a refused scale or offset ends it halfway. A mask attribute that cannot be used is
// noted and passed over instead. The members are set afresh on each call, so one object can serve
// several variables in turn.
bool CF_DECODING::prepare(const CF_ATTRIBUTES& attributes, std::string& reason) {
  _storedKind = attributes.kind;
  // The flag has no effect on types that are unsigned or floating point already.
  _valueKind = isSigned(_storedKind) && isTrueText(attributes.unsignedFlag)
                   ? unsignedOf(_storedKind)
                   : _storedKind;
  std::vector<std::string> parts;
  if (_valueKind != _storedKind) {
    parts.push_back("_Unsigned: read as " + storedName(_valueKind));
  }
  _missing.clear();
  std::vector<long double> values;
  std::string note;
  std::vector<std::string> masked;  // "_FillValue -32767", "missing_value 1, 2"
  bool fillUsed = false;
  if (attributes.fillValue.present) {
    if (usableValues("_FillValue", attributes.fillValue, _storedKind, _valueKind, values, note)) {
      // Set for _FillValue alone: a usable missing_value does not keep the default fill value from
      // being masked below.
      fillUsed = true;
      _missing.insert(_missing.end(), values.begin(), values.end());
      masked.push_back("_FillValue " + listText(values, _valueKind));
    } else {
      addPart(parts, note);
    }
  }
  if (attributes.missingValue.present) {
    if (usableValues("missing_value", attributes.missingValue, _storedKind, _valueKind, values,
                     note)) {
      _missing.insert(_missing.end(), values.begin(), values.end());
      masked.push_back("missing_value " + listText(values, _valueKind));
    } else {
      addPart(parts, note);
    }
  }
  if (masked.size() == 2) {
    parts.push_back(masked[0] + " and " + masked[1] + " made missing");
  } else if (masked.size() == 1) {
    parts.push_back(masked[0] + " made missing");
  }
  // Without a _FillValue it can use, netCDF4-python masks the type's default
  // fill value, but for bytes written without fill. Under _Unsigned it
  // compares the unsigned values with the signed default, which no value
  // equals.
  const bool byte = storedBytes(_storedKind) == 1 && isInteger(_storedKind);
  // An int16 variable without a usable _FillValue thus loses -32767, while an int8 one loses -127
  // only when fillMode is set.
  if (!fillUsed && (attributes.fillMode || !byte) && _valueKind == _storedKind) {
    const long double fill = defaultFill(_storedKind);
    _missing.push_back(fill);
    parts.push_back("netCDF's default fill value " + numberText(fill, _storedKind) +
                    " made missing (xarray does not by default)");
  }
  // valid_range of two values, else valid_min and valid_max
  _hasMin = _hasMax = false;
  bool rangeUsed = false;
  if (attributes.validRange.present) {
    // The call comes before the size test because it is what fills `values`. A usable list of one
    // or three numbers lands in the else branch with an empty note, which chooses the wording
    // there.
    if (usableValues("valid_range", attributes.validRange, _storedKind, _valueKind, values, note) &&
        values.size() == 2) {
      _hasMin = _hasMax = rangeUsed = true;
      _min = values[0];
      _max = values[1];
      parts.push_back("valid_range [" + listText(values, _valueKind) +
                      "] applied (xarray does not by default)");
    } else {
      addPart(parts, note.empty() ? "valid_range " + numbersText(attributes.validRange) +
                                        " ignored (not two values)"
                                  : note);
    }
  }
  // A valid_range that was ignored does not stand in the way of valid_min and valid_max. Either
  // may be given without the other, leaving the range open on one side.
  if (!rangeUsed) {
    std::vector<std::string> limits;
    if (attributes.validMin.present) {
      if (usableValues("valid_min", attributes.validMin, _storedKind, _valueKind, values, note) &&
          values.size() == 1) {
        _hasMin = true;
        _min = values[0];
        limits.push_back("valid_min " + numberText(_min, _valueKind));
      } else {
        addPart(parts, note.empty() ? "valid_min ignored (not one value)" : note);
      }
    }
    if (attributes.validMax.present) {
      if (usableValues("valid_max", attributes.validMax, _storedKind, _valueKind, values, note) &&
          values.size() == 1) {
        _hasMax = true;
        _max = values[0];
        limits.push_back("valid_max " + numberText(_max, _valueKind));
      } else {
        addPart(parts, note.empty() ? "valid_max ignored (not one value)" : note);
      }
    }
    if (!limits.empty()) {
      parts.push_back(limits[0] + (limits.size() > 1 ? " and " + limits[1] : "") +
                      " applied (xarray does not by default)");
    }
  }
  // scale_factor and add_offset, applied as netCDF4-python does only when
  // they change the values
  _scale = 1;
  _offset = 0;
  const bool hasScale = attributes.scaleFactor.present;
  const bool hasOffset = attributes.addOffset.present;
  // Unlike a mask, a malformed factor is not passed over: prepare fails with the reason, and no
  // values are decoded unscaled.
  if ((hasScale && !scalarOf("scale_factor", attributes.scaleFactor, _scale, reason)) ||
      (hasOffset && !scalarOf("add_offset", attributes.addOffset, _offset, reason))) {
    return false;
  }
  _scaled = _scale != 1 || _offset != 0;
  if (_scaled) {
    // Not empty after the two tests below: _scaled is set when the scale is not 1 or the offset is
    // not 0, and each comes from an attribute that is present.
    std::vector<std::string> factors;
    // A factor that changes nothing is named when the other attribute is there too: a scale of 1
    // with an offset of 5 lists both, a lone scale of 0.01 just itself.
    if (hasScale && (_scale != 1 || hasOffset)) {
      factors.push_back("scale_factor " + numbersText(attributes.scaleFactor));
    }
    if (hasOffset && (_offset != 0 || hasScale)) {
      factors.push_back("add_offset " + numbersText(attributes.addOffset));
    }
    parts.push_back(factors[0] + (factors.size() > 1 ? " and " + factors[1] : "") + " applied");
  }
  _applied.clear();
  for (const std::string& part : parts) {
    _applied += (_applied.empty() ? "" : ", ") + part;
  }
  if (_applied.empty()) {
    _applied = "none";
  }
  return true;
}

// Decodes `count` values of T into floats: a value that is outside the limits or equal to a
// missing one becomes NaN, the others are scaled if need be. The comparisons are made in T, before
// any scaling, so a large int64 is matched exactly and not after rounding to float.
template <typename T>
void CF_DECODING::decodeAs(const unsigned char* stored, size_t count, float* out) const {
  // the rules' values in the type compared, each exactly a T
  std::vector<T> missing;
  for (long double value : _missing) {
    missing.push_back(static_cast<T>(value));
  }
  // Without a limit the T() is a mere filler: the _hasMin and _hasMax tests below keep it from
  // being compared.
  const T lowest = _hasMin ? static_cast<T>(_min) : T();
  const T highest = _hasMax ? static_cast<T>(_max) : T();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < count; i++) {
    const T value = load<T>(stored + i * sizeof(T));
    // The limits themselves are valid values. A stored NaN fails every comparison here, and passes
    // through the conversion below as NaN all the same.
    bool gone = (_hasMin && value < lowest) || (_hasMax && value > highest);
    for (const T& m : missing) {
      gone = gone || value == m;
    }
    if (gone) {
      out[i] = nan;
    } else if (_scaled) {
      // With a scale of 0.01 and an offset of 273.15, a stored 1500 becomes 15 + 273.15 = 288.15.
      out[i] = static_cast<float>(static_cast<double>(value) * _scale + _offset);
    } else {
      out[i] = static_cast<float>(value);
    }
  }
}

void CF_DECODING::decode(const unsigned char* stored, size_t count, float* out) const {
  // Choosing by _valueKind is what carries out _Unsigned: the byte 0xFF read as uint8_t is 255, in
  // line with the limits and missing values that asValueKind shifted. The bytes are loaded as they
  // lie, so they must already be in the machine's own order.
  switch (_valueKind) {
    case STORED_KIND::INT8:
      return decodeAs<int8_t>(stored, count, out);
    case STORED_KIND::UINT8:
      return decodeAs<uint8_t>(stored, count, out);
    case STORED_KIND::INT16:
      return decodeAs<int16_t>(stored, count, out);
    case STORED_KIND::UINT16:
      return decodeAs<uint16_t>(stored, count, out);
    case STORED_KIND::INT32:
      return decodeAs<int32_t>(stored, count, out);
    case STORED_KIND::UINT32:
      return decodeAs<uint32_t>(stored, count, out);
    case STORED_KIND::INT64:
      return decodeAs<int64_t>(stored, count, out);
    case STORED_KIND::UINT64:
      return decodeAs<uint64_t>(stored, count, out);
    case STORED_KIND::FLOAT32:
      return decodeAs<float>(stored, count, out);
    case STORED_KIND::FLOAT64:
      return decodeAs<double>(stored, count, out);
  }
}
