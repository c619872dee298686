/*
 * Turns the text of a .zarray into the metadata that the chunk code works from, and later uses
 * that metadata to make fill-valued cells NaN. Parsing goes through the fields in turn and stops
 * at the first one refused, with a reason; the dtype has to be known before the fill value, whose
 * form depends on it. The caller's metadata is assigned only once everything has passed. The JSON
 * helpers declared in ZARR_JSON.h take the file's name or the attributes as arguments, so they are
 * not tied to .zarray.
 */
#include "ZARR_METADATA.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ZARR_JSON.h"

namespace {

// These ids are compared as text in decodeZarrChunk too: a new one needs a branch there, and a
// place in readCompressor's message.
const char* const kCompressors[] = {"zlib", "gzip", "zstd", "lz4", "bz2", "blosc"};
const size_t kMostDimensions = 32;

std::string quoted(const JSON& value) {
  return quotedJson(value);
}

bool readCounts(const JSON& root, const char* key, long long least, std::vector<long long>& counts,
                std::string& reason) {
  return readJsonCounts(root, key, least, ".zarray", counts, reason);
}

bool readCompressor(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason) {
  const auto found = root.find("compressor");
  // No compressor is kept as an empty string, which decodeZarrChunk takes to mean raw bytes.
  if (found == root.end() || found->is_null()) {
    meta.compressor.clear();
    meta.compressorText = "none";
    return true;
  }
  const auto id = found->is_object() ? found->find("id") : found->end();
  // A bare name such as "zlib" is refused as well: the id has to sit in an object.
  if (!found->is_object() || id == found->end() || !id->is_string()) {
    reason = "its .zarray's compressor is " + quoted(*found) + ", not an object with an 'id'";
    return false;
  }
  meta.compressor = id->get<std::string>();
  if (!zarrCompressorKnown(meta.compressor)) {
    reason = "its chunks are compressed with '" + meta.compressor +
             "', which is not read here (zlib, gzip, zstd, lz4, bz2 and blosc are)";
    return false;
  }
  meta.compressorText = meta.compressor;
  // Only for display, as in "blosc lz4": a blosc chunk names its inner codec in its own header, so
  // decoding does not need this.
  const auto cname = found->find("cname");
  if (meta.compressor == "blosc" && cname != found->end() && cname->is_string()) {
    meta.compressorText += " " + cname->get<std::string>();
  }
  return true;
}

// Missing, null and an empty list all mean no filters. Any filter is a refusal, since the
// decompressed bytes would still be in filtered form and not be the array's elements.
bool readFilters(const JSON& root, std::string& reason) {
  const auto found = root.find("filters");
  if (found == root.end() || found->is_null() || (found->is_array() && found->empty()))
    return true;
  if (!found->is_array()) {
    reason = "its .zarray's filters are " + quoted(*found) + ", not a list";
    return false;
  }
  std::string names;
  for (const JSON& filter : *found) {
    const auto id = filter.is_object() ? filter.find("id") : filter.end();
    // A filter without a text id is shown as its JSON instead.
    const std::string name =
        id != filter.end() && id->is_string() ? "'" + id->get<std::string>() + "'" : quoted(filter);
    names += (names.empty() ? "" : ", ") + name;
  }
  reason = "its chunks go through the filters " + names +
           ", which are not applied here (only arrays without filters are read)";
  return false;
}

// A float fill value given by its bits ("0x7fc00000", Zarr v3), as a
// value of the dtype's size.
bool hexFill(const std::string& word, const NPY_DTYPE& dtype, double& value) {
  const size_t digits = 2 * static_cast<size_t>(dtype.size);
  // A 4-byte float needs exactly "0x" and 8 digits. The exact length and the digit check also keep
  // std::stoull from throwing, as at most 16 digits reach it. A refusal leaves `value` alone, and
  // readFillValue goes on to try the named values.
  if (word.size() != 2 + digits || word.compare(0, 2, "0x") != 0 ||
      word.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
    return false;
  unsigned char bytes[8];
  const unsigned long long bits = std::stoull(word.substr(2), nullptr, 16);
  // Least significant byte first: 0x7fc00000 becomes 00 00 c0 7f.
  for (int b = 0; b < dtype.size; b++) bytes[b] = static_cast<unsigned char>(bits >> (8 * b));
  if (dtype.size == 8) {
    std::memcpy(&value, bytes, 8);
    return true;
  }
  // The bytes were laid out little-endian above, whatever the array's own byte order, so the copy
  // says so and only a big-endian host swaps.
  NPY_DTYPE little = dtype;
  little.littleEndian = true;
  float converted = 0;
  converterOf(little)(bytes, 1, !hostIsLittleEndian(), &converted, 1);
  value = converted;
  return true;
}

// Goes through a byte copy because an element in a chunk buffer need not be aligned for T. With
// `swap`, bytes 01 02 are read as 02 01.
template <typename T>
T elementOf(const unsigned char* bytes, bool swap) {
  unsigned char ordered[sizeof(T)];
  for (size_t b = 0; b < sizeof(T); b++) ordered[b] = bytes[swap ? sizeof(T) - 1 - b : b];
  T value;
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

// Compares the stored integers, not the float cells: 16777216 and 16777217 become the same float,
// and a fill of one would also mask the other. __int128 holds the whole int64 and uint64 ranges,
// so -1 does not match 18446744073709551615. `step` moves through the cells, while the elements
// lie next to each other.
template <typename T>
void maskIntegers(const unsigned char* bytes, size_t count, bool swap, __int128 fill, float* cells,
                  std::ptrdiff_t step) {
  for (size_t i = 0; i < count; i++, cells += step) {
    if (static_cast<__int128>(elementOf<T>(bytes + i * sizeof(T), swap)) == fill)
      *cells = std::numeric_limits<float>::quiet_NaN();
  }
}

// Widening a float to double is exact. Equality makes -0.0 match a fill of 0.0; a NaN fill would
// match nothing and is turned away in maskFillValues.
template <typename T>
void maskReals(const unsigned char* bytes, size_t count, bool swap, double fill, float* cells,
               std::ptrdiff_t step) {
  for (size_t i = 0; i < count; i++, cells += step) {
    if (static_cast<double>(elementOf<T>(bytes + i * sizeof(T), swap)) == fill)
      *cells = std::numeric_limits<float>::quiet_NaN();
  }
}

}  // namespace

std::string quotedJson(const JSON& value) {
  std::string text = value.dump();
  return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

bool readJsonCounts(const JSON& root, const char* key, long long least, const std::string& source,
                    std::vector<long long>& counts, std::string& reason) {
  const auto found = root.find(key);
  if (found == root.end()) {
    reason = "its " + source + " gives no '" + key + "'";
    return false;
  }
  // An empty list passes here; checkArray later refuses an array that is not 2-D or 3-D.
  if (!found->is_array() || found->size() > kMostDimensions) {
    reason = "its " + source + "'s '" + key + "' is " + quotedJson(*found) +
             ", not a list of at most 32 counts";
    return false;
  }
  counts.clear();
  for (const JSON& item : *found) {
    // A number written as 2.0 is a float to the JSON library and is refused. Non-negative numbers
    // are held as unsigned, so one above INT64_MAX would wrap when read as long long; the last
    // test refuses it whatever `least` is.
    if (!item.is_number_integer() || item.get<long long>() < least ||
        (item.is_number_unsigned() &&
         item.get<unsigned long long>() > static_cast<unsigned long long>(INT64_MAX))) {
      reason = "its " + source + "'s '" + key + "' holds " + quotedJson(item) + ", not a count" +
               (least > 0 ? " of at least 1" : "");
      return false;
    }
    counts.push_back(item.get<long long>());
  }
  return true;
}

// Needs meta.dtype and meta.dtypeText to be set already. Integer dtypes get their fill in
// `integer`, with isInteger set; floats get it in `real`.
bool readFillValue(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason) {
  const auto found = root.find("fill_value");
  ZARR_FILL& fill = meta.fill;
  fill = ZARR_FILL();
  // Null leaves `given` false, so maskFillValues masks nothing.
  if (found == root.end() || found->is_null()) {
    fill.text = "null";
    return true;
  }
  fill.given = true;
  fill.text = found->dump();
  const bool integerType = meta.dtype.kind != NPY_KIND::FLOAT;
  if (found->is_string()) {
    const std::string word = found->get<std::string>();
    // Bits are tried first; a word such as "NaN" has no "0x" and falls through to the names below.
    if (!integerType && hexFill(word, meta.dtype, fill.real))
      return true;
    if (integerType || (word != "NaN" && word != "Infinity" && word != "-Infinity")) {
      reason = "its fill_value " + quotedJson(*found) + " is not a value of its dtype '" +
               meta.dtypeText + "'";
      return false;
    }
    fill.real = word == "NaN"        ? std::numeric_limits<double>::quiet_NaN()
                : word == "Infinity" ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity();
    return true;
  }
  if (!found->is_number()) {
    reason = "its fill_value " + quotedJson(*found) + " is not a number";
    return false;
  }
  if (integerType) {
    // Even 0.0 is refused for an integer dtype, because JSON holds it as a float.
    if (!found->is_number_integer()) {
      reason = "its fill_value " + quotedJson(*found) + " is not an integer, as its dtype '" +
               meta.dtypeText + "' holds";
      return false;
    }
    fill.isInteger = true;
    // Read by its signedness so that a uint64 fill such as 18446744073709551615 keeps its value
    // instead of becoming -1.
    fill.integer = found->is_number_unsigned()
                       ? static_cast<__int128>(found->get<unsigned long long>())
                       : static_cast<__int128>(found->get<long long>());
    return true;
  }
  // Also takes a fill written as an integer, such as 0 or -9999.
  fill.real = found->get<double>();
  return true;
}

// Looks at the first multiscale only and keeps the order of the list, since findArray opens the
// first entry as level 0. A dataset without a usable path is skipped, and the others move up.
std::vector<std::string> multiscaleLevelsOf(const JSON& attributes) {
  std::vector<std::string> levels;
  const auto scales = attributes.find("multiscales");
  if (scales == attributes.end() || !scales->is_array() || scales->empty() ||
      !(*scales)[0].is_object())
    return levels;
  const auto datasets = (*scales)[0].find("datasets");
  if (datasets == (*scales)[0].end() || !datasets->is_array())
    return levels;
  for (const JSON& dataset : *datasets) {
    const auto path = dataset.is_object() ? dataset.find("path") : dataset.end();
    if (path != dataset.end() && path->is_string() && !path->get<std::string>().empty())
      levels.push_back(path->get<std::string>());
  }
  return levels;
}

std::vector<std::string> zarrAttributeLevels(const std::string& zattrs) {
  try {
    // With exceptions turned off, text that is not JSON gives a discarded value, which is not an
    // object and so yields no levels.
    const JSON root = JSON::parse(zattrs, nullptr, false);
    return root.is_object() ? multiscaleLevelsOf(root) : std::vector<std::string>();
  } catch (const std::exception&) {
    return {};  // attributes are not needed to read an array
  }
}

std::string zarrOrderText(const ZARR_ARRAY_META& meta) {
  // The identity is tested first, so a 1-D array with order F is reported as C order: the two are
  // the same there.
  bool identity = true;
  for (size_t k = 0; k < meta.dimensionOrder.size(); k++)
    identity = identity && meta.dimensionOrder[k] == static_cast<int>(k);
  if (identity)
    return "C order";
  if (meta.fortranOrder)
    return "Fortran order";
  std::string text = "dimensions stored in the order (";
  for (size_t k = 0; k < meta.dimensionOrder.size(); k++)
    text += (k > 0 ? ", " : "") + std::to_string(meta.dimensionOrder[k]);
  return text + ")";
}

// Stops at INT64_MAX instead of wrapping: chunks of 2^40 x 2^40 would come out as 0 in 64 bits and
// pass checkArray's size limit. The 128-bit product cannot overflow, as both factors are below
// 2^63 at each step.
unsigned long long ZARR_ARRAY_META::chunkElements() const {
  unsigned __int128 elements = 1;
  for (long long chunk : chunks) {
    elements *= static_cast<unsigned long long>(chunk);
    if (elements > static_cast<unsigned __int128>(INT64_MAX))
      return static_cast<unsigned long long>(INT64_MAX);
  }
  return static_cast<unsigned long long>(elements);
}

// An exact, case-sensitive match. The empty id of an uncompressed array is not in the list;
// readCompressor returns before asking.
bool zarrCompressorKnown(const std::string& id) {
  for (const char* known : kCompressors) {
    if (id == known)
      return true;
  }
  return false;
}

namespace {

bool parseArray(const std::string& text, ZARR_ARRAY_META& meta, std::string& reason) {
  const JSON root = JSON::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    reason = root.is_discarded() ? "its .zarray is not JSON" : "its .zarray is not a JSON object";
    return false;
  }
  const auto format = root.find("zarr_format");
  // Tested before the other fields, so that a file of another format is refused for its version
  // and not for some field it lacks.
  if (format == root.end() || !format->is_number_integer() || format->get<long long>() != 2) {
    reason = "its .zarray gives zarr_format " +
             (format == root.end() ? std::string("nothing") : quoted(*format)) +
             ", not 2 (Zarr v2)";
    return false;
  }
  // Filled in place of `meta`, so a refusal further down leaves the caller's metadata as it was.
  ZARR_ARRAY_META read;
  // A dimension may be 0 long, but a chunk size may not: readFrame and zarrChunkKey divide by it.
  if (!readCounts(root, "shape", 0, read.shape, reason) ||
      !readCounts(root, "chunks", 1, read.chunks, reason))
    return false;
  if (read.chunks.size() != read.shape.size()) {
    reason = "its .zarray gives " + std::to_string(read.chunks.size()) + " chunk sizes for its " +
             std::to_string(read.shape.size()) + "-D shape " + shapeText(read.shape);
    return false;
  }
  const auto dtype = root.find("dtype");
  if (dtype == root.end() || !dtype->is_string()) {
    reason = dtype == root.end() ? "its .zarray gives no dtype"
                                 : "its dtype " + quoted(*dtype) +
                                       " is a structured one (a list of fields), which is not read";
    return false;
  }
  read.dtypeText = dtype->get<std::string>();
  // Has to come before readFillValue, which reads the fill according to this dtype.
  if (!parseDescr(read.dtypeText, read.dtype, reason))
    return false;
  const auto order = root.find("order");
  if (order == root.end() || !order->is_string() ||
      (order->get<std::string>() != "C" && order->get<std::string>() != "F")) {
    reason = "its .zarray's order is " +
             (order == root.end() ? std::string("not given") : quoted(*order)) + ", not C or F";
    return false;
  }
  read.fortranOrder = order->get<std::string>() == "F";
  const auto separator = root.find("dimension_separator");
  // Without a separator, or with null, the one that ZARR_ARRAY_META starts with stays.
  if (separator != root.end() && !separator->is_null()) {
    if (!separator->is_string() ||
        (separator->get<std::string>() != "." && separator->get<std::string>() != "/")) {
      reason = "its dimension_separator is " + quoted(*separator) + ", not \".\" or \"/\"";
      return false;
    }
    read.separator = separator->get<std::string>()[0];
  }
  if (!readCompressor(root, read, reason) || !readFilters(root, reason) ||
      !readFillValue(root, read, reason))
    return false;
  // Lists the dimensions from slowest to fastest varying, as placeZarrChunk expects: 0, 1, 2 for a
  // 3-D array in C order and 2, 1, 0 in Fortran order.
  read.dimensionOrder.clear();
  for (size_t k = 0; k < read.shape.size(); k++)
    read.dimensionOrder.push_back(
        static_cast<int>(read.fortranOrder ? read.shape.size() - 1 - k : k));
  meta = read;
  return true;
}

}  // namespace

bool parseZarrArray(const std::string& text, ZARR_ARRAY_META& meta, std::string& reason) {
  return parsedWithoutThrowing(".zarray", reason, [&] { return parseArray(text, meta, reason); });
}

// `cells` must already hold the converted values of these same `count` elements; only matches are
// overwritten. `bytes` are the elements as stored, still in the array's byte order.
void maskFillValues(const ZARR_ARRAY_META& meta, const unsigned char* bytes, size_t count,
                    float* cells, std::ptrdiff_t step) {
  const ZARR_FILL& fill = meta.fill;
  if (!fill.given || (!fill.isInteger && std::isnan(fill.real)))
    return;  // NaN cells are missing already
  const bool swap = meta.dtype.swaps();
  const int size = meta.dtype.size;
  switch (meta.dtype.kind) {
    case NPY_KIND::SIGNED:
      // A size other than 1, 2 or 4 is taken as 8 bytes.
      return size == 1   ? maskIntegers<int8_t>(bytes, count, swap, fill.integer, cells, step)
             : size == 2 ? maskIntegers<int16_t>(bytes, count, swap, fill.integer, cells, step)
             : size == 4 ? maskIntegers<int32_t>(bytes, count, swap, fill.integer, cells, step)
                         : maskIntegers<int64_t>(bytes, count, swap, fill.integer, cells, step);
    case NPY_KIND::UNSIGNED:
      return size == 1   ? maskIntegers<uint8_t>(bytes, count, swap, fill.integer, cells, step)
             : size == 2 ? maskIntegers<uint16_t>(bytes, count, swap, fill.integer, cells, step)
             : size == 4 ? maskIntegers<uint32_t>(bytes, count, swap, fill.integer, cells, step)
                         : maskIntegers<uint64_t>(bytes, count, swap, fill.integer, cells, step);
    case NPY_KIND::FLOAT:
      break;
  }
  if (size == 2) {
    // float16 cells are converted exactly: compare them
    const float value = static_cast<float>(fill.real);
    // The one case that reads the cells instead of the stored bytes, so it depends on the
    // conversion having run.
    for (size_t i = 0; i < count; i++, cells += step) {
      if (*cells == value)
        *cells = std::numeric_limits<float>::quiet_NaN();
    }
  } else if (size == 4) {
    maskReals<float>(bytes, count, swap, fill.real, cells, step);
  } else {
    // Compared as stored doubles, because two that differ can become the same float cell.
    maskReals<double>(bytes, count, swap, fill.real, cells, step);
  }
}
