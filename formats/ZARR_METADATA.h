// A Zarr v2 array's metadata, its .zarray file: shape, chunks, dtype
// ('<f4', '>i2', '|u1'), the compressor by its id, fill_value (a number,
// "NaN", "Infinity", "-Infinity" or null), order C or F, filters and the
// dimension separator, parsed as JSON (nlohmann's parser) and checked: what
// the chunk reader cannot apply (filters, a compressor it has no decoder
// for, a structured dtype) is refused, named. Also the cells equal to the
// fill value, which the reader makes missing.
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
  std::vector<long long> shape;
  std::vector<long long> chunks;
  NPY_DTYPE dtype;
  std::string dtypeText;       // '<f4'
  std::string compressor;      // "" for none, else "zlib", "gzip", "zstd", "lz4", "bz2", "blosc"
  std::string compressorText;  // "blosc (lz4, shuffle)", "none"
  bool fortranOrder = false;
  char separator = '.';
  ZARR_FILL fill;

  // The elements of one chunk (the product of `chunks`), which must fit in
  // memory as a whole: edge chunks are stored full size.
  unsigned long long chunkElements() const;
};

// The compressor ids the chunk decoder reads.
bool zarrCompressorKnown(const std::string& id);

// False with the reason ("its compressor 'lzma' is not read (...)").
bool parseZarrArray(const std::string& text, ZARR_ARRAY_META& meta, std::string& reason);

// Sets to NaN each of `count` cells (`step` floats apart) whose element in
// `bytes` (the chunk's, in its dtype and byte order) equals the fill value.
void maskFillValues(const ZARR_ARRAY_META& meta, const unsigned char* bytes, size_t count,
                    float* cells, std::ptrdiff_t step);

#endif
