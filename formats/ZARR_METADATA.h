// A Zarr array's metadata, parsed as JSON (nlohmann's parser) and checked:
// a v2 array's .zarray (shape, chunks, dtype such as '<f4', '>i2', '|u1',
// the compressor by its id, fill_value a number, "NaN", "Infinity",
// "-Infinity" or null, order C or F, filters, the dimension separator), and
// a v3 node's zarr.json (a group, with the OME-Zarr levels of its
// attributes, or an array: shape, data_type, a regular chunk grid, the
// chunk key encoding, fill_value, and its codecs: transpose, bytes with its
// endian, then gzip, zstd or blosc). What the chunk reader cannot apply
// (filters, sharding, a codec it has no decoder for, a structured dtype) is
// refused, named. Also the cells equal to the fill value, which the reader
// makes missing.
#ifndef ZARR_METADATA_H
#define ZARR_METADATA_H

#include <string>
#include <vector>

#include "NUMPY_DTYPE.h"

// The value the array's unwritten cells take. Integer dtypes compare the
// elements with `integer`, floats with `real`.
struct ZARR_FILL {
  bool given = false;  // false for null: no cell is masked
  bool isInteger = false;
  __int128 integer = 0;
  double real = 0;
  std::string text;  // as the metadata gives it, for messages
};

struct ZARR_ARRAY_META {
  int version = 2;
  std::vector<long long> shape;
  std::vector<long long> chunks;
  NPY_DTYPE dtype;
  std::string dtypeText;       // '<f4'
  std::string compressor;      // "" for none, else "zlib", "gzip", "zstd", "lz4", "bz2", "blosc"
  std::string compressorText;  // "blosc (lz4, shuffle)", "none"
  bool fortranOrder = false;
  // The chunk's dimensions as its elements are laid out, slowest first:
  // 0, 1, 2 in C order, 2, 1, 0 in F order, any order v3's transpose gives.
  std::vector<int> dimensionOrder;
  char separator = '.';
  std::string keyPrefix;  // "c" for v3's default chunk keys ("c/0/1")
  ZARR_FILL fill;

  // The elements of one chunk (the product of `chunks`), which must fit in
  // memory as a whole: edge chunks are stored full size.
  unsigned long long chunkElements() const;
};

// The compressor ids the chunk decoder reads.
bool zarrCompressorKnown(const std::string& id);

// False with the reason ("its compressor 'lzma' is not read (...)").
bool parseZarrArray(const std::string& text, ZARR_ARRAY_META& meta, std::string& reason);

// A v3 node: a group, with the dataset paths of its OME-Zarr multiscale
// image (attributes multiscales[0].datasets, or ome.multiscales in OME-Zarr
// 0.5), or an array.
struct ZARR_NODE {
  bool group = false;
  std::vector<std::string> levels;
  ZARR_ARRAY_META meta;
};

// The levels a v2 group's .zattrs lists (OME-Zarr multiscales[0].datasets),
// empty for none or for attributes that are not JSON.
std::vector<std::string> zarrAttributeLevels(const std::string& zattrs);

// A zarr.json; false with the reason.
bool parseZarrJson(const std::string& text, ZARR_NODE& node, std::string& reason);

// "C order", "Fortran order", or the dimensions' order "(1, 2, 0)".
std::string zarrOrderText(const ZARR_ARRAY_META& meta);

// Sets to NaN each of `count` cells (`step` floats apart) whose element in
// `bytes` (the chunk's, in its dtype and byte order) equals the fill value.
void maskFillValues(const ZARR_ARRAY_META& meta, const unsigned char* bytes, size_t count,
                    float* cells, std::ptrdiff_t step);

#endif
