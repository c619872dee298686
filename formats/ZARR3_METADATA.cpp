// Zarr v3's zarr.json: its codecs are walked in order, array to array
// (transpose), array to bytes (bytes, whose endian is the elements'), then
// bytes to bytes (one compressor); anything else is refused by its name.
#include <algorithm>

#include "ZARR_JSON.h"
#include "ZARR_METADATA.h"

namespace {

const std::string kSource = "zarr.json";

// One accepted data_type: its exact spelling, and the kind and size in bytes it gives an element.
struct DATA_TYPE_NAME {
  const char* name;
  NPY_KIND kind;
  int size;
};

// readDataType refuses whatever has no row here. Its refusal text spells out these types, so a new
// row needs that text changed as well.
const DATA_TYPE_NAME kDataTypes[] = {
    {"int8", NPY_KIND::SIGNED, 1},     {"int16", NPY_KIND::SIGNED, 2},
    {"int32", NPY_KIND::SIGNED, 4},    {"int64", NPY_KIND::SIGNED, 8},
    {"uint8", NPY_KIND::UNSIGNED, 1},  {"uint16", NPY_KIND::UNSIGNED, 2},
    {"uint32", NPY_KIND::UNSIGNED, 4}, {"uint64", NPY_KIND::UNSIGNED, 8},
    {"float16", NPY_KIND::FLOAT, 2},   {"float32", NPY_KIND::FLOAT, 4},
    {"float64", NPY_KIND::FLOAT, 8},
};

// The object's "configuration", or an empty object.
JSON configurationOf(const JSON& object) {
  // Returns a copy, so callers that look inside keep it in a local variable: an iterator into a
  // temporary would dangle.
  const auto found = object.find("configuration");
  return found != object.end() && found->is_object() ? *found : JSON::object();
}

// object["name"] when it is a string, else "".
std::string nameOf(const JSON& object) {
  // The is_object test lets a list entry that is a bare string or number come out as "", which
  // callers then refuse by quoting the JSON itself.
  const auto found = object.is_object() ? object.find("name") : object.end();
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

bool readDataType(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason) {
  const auto found = root.find("data_type");
  if (found == root.end() || !found->is_string()) {
    reason = "its zarr.json's data_type is " +
             (found == root.end() ? std::string("not given") : quotedJson(*found)) +
             ", not the name of a type";
    return false;
  }
  meta.dtypeText = found->get<std::string>();
  for (const DATA_TYPE_NAME& type : kDataTypes) {
    if (meta.dtypeText == type.name) {
      meta.dtype.kind = type.kind;
      meta.dtype.size = type.size;
      // Only a starting value: data_type says nothing of byte order, and readCodecs replaces this
      // when the bytes codec names an endian.
      meta.dtype.littleEndian = true;
      return true;
    }
  }
  reason = "its data_type '" + meta.dtypeText +
           "' is not read (only signed and unsigned integers of 8 to 64 bits and floats of 16, "
           "32 and 64 bits are)";
  return false;
}

bool readChunkGrid(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason) {
  const auto grid = root.find("chunk_grid");
  if (grid == root.end() || nameOf(*grid) != "regular") {
    reason =
        "its chunk grid " +
        (grid == root.end() ? std::string("is not given") : quotedJson(*grid) + " is not read") +
        " (regular grids are)";
    return false;
  }
  if (!readJsonCounts(configurationOf(*grid), "chunk_shape", 1, kSource, meta.chunks, reason))
    return false;
  // Needs meta.shape already read. A chunk has one size per dimension, so a 3-D shape with two
  // chunk sizes is refused.
  if (meta.chunks.size() != meta.shape.size()) {
    reason = "its zarr.json gives " + std::to_string(meta.chunks.size()) + " chunk sizes for its " +
             std::to_string(meta.shape.size()) + "-D shape " + shapeText(meta.shape);
    return false;
  }
  return true;
}

bool readChunkKeys(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason) {
  const auto encoding = root.find("chunk_key_encoding");
  // A missing encoding counts as "default", so the refusal below can dereference `encoding`: it is
  // reached only when the member exists.
  const std::string name = encoding == root.end() ? "default" : nameOf(*encoding);
  if (name != "default" && name != "v2") {
    reason =
        "its chunk key encoding " + quotedJson(*encoding) + " is not read (default and v2 are)";
    return false;
  }
  // Chunk (1, 2) has the key c/1/2 under default and 1.2 under v2. A separator in the
  // configuration changes only the character between the parts, so default with "." gives c.1.2.
  meta.keyPrefix = name == "default" ? "c" : "";
  meta.separator = name == "default" ? '/' : '.';
  if (encoding == root.end())
    return true;
  const JSON configuration = configurationOf(*encoding);
  const auto separator = configuration.find("separator");
  if (separator != configuration.end()) {
    if (!separator->is_string() ||
        (separator->get<std::string>() != "." && separator->get<std::string>() != "/")) {
      reason = "its chunk key separator is " + quotedJson(*separator) + ", not \".\" or \"/\"";
      return false;
    }
    meta.separator = separator->get<std::string>()[0];
  }
  return true;
}

// The transpose codec's order: a permutation of the dimensions ("C" and "F"
// as early writers gave it).
bool readTranspose(const JSON& codec, ZARR_ARRAY_META& meta, std::string& reason) {
  const JSON configuration = configurationOf(codec);
  const auto order = configuration.find("order");
  const size_t dims = meta.shape.size();
  std::vector<int> permutation;
  if (order != configuration.end() && order->is_string() &&
      (order->get<std::string>() == "C" || order->get<std::string>() == "F")) {
    // "C" becomes the identity and "F" the reversal, 2, 1, 0 for three dimensions, so both pass
    // through the same check and composition as a list.
    for (size_t k = 0; k < dims; k++)
      permutation.push_back(static_cast<int>(order->get<std::string>() == "F" ? dims - 1 - k : k));
  } else if (order != configuration.end() && order->is_array() && order->size() == dims) {
    for (const JSON& axis : *order) {
      // A bad axis ends the loop early and leaves the permutation too short, which the size test
      // below turns into a refusal. The range is tested as long long before the value is narrowed
      // to int.
      if (!axis.is_number_integer() || axis.get<long long>() < 0 ||
          axis.get<long long>() >= static_cast<long long>(dims))
        break;
      permutation.push_back(axis.get<int>());
    }
  }
  std::vector<int> sorted = permutation;
  std::sort(sorted.begin(), sorted.end());
  // Sorted, a true permutation reads 0, 1, 2 and so on; [0, 0, 1] fails at k = 1, where 0 stands
  // for 1. The size is compared first, so sorted[k] stays in range.
  bool whole = sorted.size() == dims;
  for (size_t k = 0; whole && k < dims; k++) whole = sorted[k] == static_cast<int>(k);
  if (!whole) {
    reason = "its transpose codec's order " +
             (order == configuration.end() ? std::string("is not given") : quotedJson(*order)) +
             " is not an order of its " + std::to_string(dims) + " dimensions";
    return false;
  }
  // transposes one after another compose
  std::vector<int> composed(dims);
  // Place k of the new order takes the dimension the earlier transposes had put at permutation[k].
  // With [2, 0, 1] given twice, the first turns [0, 1, 2] into [2, 0, 1] and the second gives [1,
  // 2, 0].
  for (size_t k = 0; k < dims; k++)
    composed[k] = meta.dimensionOrder[static_cast<size_t>(permutation[k])];
  meta.dimensionOrder = composed;
  return true;
}

// Walks the list once, with two pieces of state enforcing the order: `bytes` tells whether
// elements have become bytes yet, and a non-empty meta.compressor that the one compressor is
// taken. A known codec that comes too early, too late or twice drops to the last branch with
// unknown ones. Needs meta.shape and the data type read before it.
bool readCodecs(const JSON& root, ZARR_ARRAY_META& meta, std::string& reason) {
  const auto codecs = root.find("codecs");
  if (codecs == root.end() || !codecs->is_array()) {
    reason = "its zarr.json gives no list of codecs";
    return false;
  }
  // Starts from the identity, which readTranspose composes onto; without any transpose it stays as
  // it is.
  meta.dimensionOrder.clear();
  for (size_t k = 0; k < meta.shape.size(); k++) meta.dimensionOrder.push_back(static_cast<int>(k));
  bool bytes = false;
  meta.compressor.clear();
  meta.compressorText = "none";
  for (const JSON& codec : *codecs) {
    const std::string name = nameOf(codec);
    if (name == "transpose" && !bytes) {
      if (!readTranspose(codec, meta, reason))
        return false;
    } else if (name == "bytes" && !bytes) {
      bytes = true;
      const JSON configuration = configurationOf(codec);
      const auto endian = configuration.find("endian");
      if (endian != configuration.end() && endian->is_string() &&
          (endian->get<std::string>() == "little" || endian->get<std::string>() == "big")) {
        meta.dtype.littleEndian = endian->get<std::string>() == "little";
      } else if (meta.dtype.size > 1) {
        reason = "its bytes codec gives no endian (little or big) for its " + meta.dtypeText +
                 " elements";
        return false;
      }
    } else if ((name == "gzip" || name == "zstd" || name == "blosc") && bytes &&
               meta.compressor.empty()) {
      meta.compressor = name;
      meta.compressorText = name;
      const JSON configuration = configurationOf(codec);
      const auto cname = configuration.find("cname");
      // The inner compressor's name goes into the text alone, as in "blosc lz4"; meta.compressor
      // stays "blosc".
      if (name == "blosc" && cname != configuration.end() && cname->is_string())
        meta.compressorText += " " + cname->get<std::string>();
    } else {
      const std::string named = name.empty() ? quotedJson(codec) : "'" + name + "'";
      reason = "its chunks go through the codec " + named +
               (name == "transpose" || name == "bytes" || name == "gzip" || name == "zstd" ||
                        name == "blosc"
                    ? " in a place where it is not read"
                    : ", which is not read here") +
               " (transpose, then bytes, then one of gzip, zstd and blosc are)";
      return false;
    }
  }
  // An empty list, or one of transposes alone, ends here.
  if (!bytes) {
    reason = "its codecs have no bytes codec, which says how elements are stored";
    return false;
  }
  const size_t dims = meta.dimensionOrder.size();
  // True only for a full reversal, such as [2, 1, 0]. One dimension reads the same either way and
  // counts as not Fortran, and two "F" transposes cancel out. A partial order like [1, 0, 2] also
  // gives false, so dimensionOrder must be consulted to tell it from C order.
  meta.fortranOrder = dims > 1;
  for (size_t k = 0; k < dims; k++)
    meta.fortranOrder =
        meta.fortranOrder && meta.dimensionOrder[k] == static_cast<int>(dims - 1 - k);
  return true;
}

}  // namespace

namespace {

bool parseNode(const std::string& text, ZARR_NODE& node, std::string& reason) {
  // With exceptions switched off, bad JSON comes back as a discarded value, tested next.
  const JSON root = JSON::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    reason =
        root.is_discarded() ? "its zarr.json is not JSON" : "its zarr.json is not a JSON object";
    return false;
  }
  const auto format = root.find("zarr_format");
  // The version must be a JSON integer: "3" and 3.0 are both refused.
  if (format == root.end() || !format->is_number_integer() || format->get<long long>() != 3) {
    reason = "its zarr.json gives zarr_format " +
             (format == root.end() ? std::string("nothing") : quotedJson(*format)) +
             ", not 3 (Zarr v3)";
    return false;
  }
  const auto type = root.find("node_type");
  const std::string kind = type != root.end() && type->is_string() ? type->get<std::string>() : "";
  // Filled apart and copied to `node` only on success, so a refused file leaves the caller's node
  // as it was.
  ZARR_NODE read;
  if (kind == "group") {
    read.group = true;
    const auto attributes = root.find("attributes");
    if (attributes != root.end() && attributes->is_object()) {
      read.levels = multiscaleLevelsOf(*attributes);
      const auto ome = attributes->find("ome");
      // The attributes themselves are asked first, then their "ome" object. A group with levels in
      // neither place is still accepted, with an empty list.
      if (read.levels.empty() && ome != attributes->end() && ome->is_object())
        read.levels = multiscaleLevelsOf(*ome);
    }
    node = read;
    return true;
  }
  if (kind != "array") {
    reason = "its zarr.json's node_type is " +
             (type == root.end() ? std::string("not given") : quotedJson(*type)) +
             ", neither array nor group";
    return false;
  }
  ZARR_ARRAY_META& meta = read.meta;
  meta.version = 3;
  const auto transformers = root.find("storage_transformers");
  // An empty list changes nothing in the chunks and is let through.
  if (transformers != root.end() && !(transformers->is_array() && transformers->empty())) {
    reason = "its chunks go through storage transformers, which are not read here";
    return false;
  }
  // The order matters: the chunk grid and the codecs compare with the shape, and readCodecs must
  // follow readDataType, which would otherwise reset the endian and whose size decides whether one
  // is required. The first failure stops the chain, so `reason` is that of the earliest fault.
  if (!readJsonCounts(root, "shape", 0, kSource, meta.shape, reason) ||
      !readDataType(root, meta, reason) || !readChunkGrid(root, meta, reason) ||
      !readChunkKeys(root, meta, reason) || !readCodecs(root, meta, reason) ||
      !readFillValue(root, meta, reason))
    return false;
  node = read;
  return true;
}

}  // namespace

bool parseZarrJson(const std::string& text, ZARR_NODE& node, std::string& reason) {
  return parsedWithoutThrowing("zarr.json", reason, [&] { return parseNode(text, node, reason); });
}
