// Helpers of the bad-input and write-fault tests: PNG files assembled chunk
// by chunk (so headers no encoder would write can be made, with correct
// CRCs), raw field files, and the pieces of a death test that matches what a
// member prints on standard output. The temporary folder and files of raw
// bytes come from test_support.
#ifndef ROBUST_SUPPORT_H
#define ROBUST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "death_output.h"
#include "file_bytes.h"
#include "temp_dir.h"

using BYTES = std::vector<unsigned char>;

// One PNG chunk: its four-letter type and its data.
struct PNG_CHUNK {
  std::string type;
  BYTES data;
};

// The eight signature bytes followed by each chunk with its length and CRC.
BYTES pngFile(const std::vector<PNG_CHUNK>& chunks);

// An IHDR chunk: compression, filter and interlace methods 0.
PNG_CHUNK ihdrChunk(uint32_t width, uint32_t height, int bitDepth, int colorType);

// zlib's compression of `bytes`, as PNG image data holds it.
BYTES deflated(const BYTES& bytes);

// A raw field file: width and height as 32-bit integers, then the doubles.
BYTES rawFieldFile(int32_t width, int32_t height, const std::vector<double>& cells);

// A regex for the whole output of a member that prints `progress` (may be
// empty), then maybe libpng's own error and warning lines, then `message` as
// the last thing.
std::string wholeOutput(const std::string& progress, const std::string& message);

#endif
