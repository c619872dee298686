// PNG chunks, raw field files and death-test output patterns for the
// bad-input and write-fault tests.
#include "robust_support.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

// Most significant byte first, as PNG stores integers: 400 is written as 00 00 01 90.
void append32(BYTES& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((value >> shift) & 0xff);
}

}  // namespace

BYTES pngFile(const std::vector<PNG_CHUNK>& chunks) {
  BYTES bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const PNG_CHUNK& chunk : chunks) {
    append32(bytes, static_cast<uint32_t>(chunk.data.size()));
    // The CRC covers the type and the data but not the length, so these two are joined in one
    // buffer first.
    BYTES typeAndData(chunk.type.begin(), chunk.type.end());
    typeAndData.insert(typeAndData.end(), chunk.data.begin(), chunk.data.end());
    bytes.insert(bytes.end(), typeAndData.begin(), typeAndData.end());
    append32(bytes, static_cast<uint32_t>(crc32(0, typeAndData.data(), typeAndData.size())));
  }
  return bytes;
}

// Neither the sizes nor the depth and colour type are checked, so a test can ask for a header that
// PNG forbids.
PNG_CHUNK ihdrChunk(uint32_t width, uint32_t height, int bitDepth, int colorType) {
  PNG_CHUNK chunk{"IHDR", {}};
  append32(chunk.data, width);
  append32(chunk.data, height);
  chunk.data.push_back(static_cast<unsigned char>(bitDepth));
  chunk.data.push_back(static_cast<unsigned char>(colorType));
  chunk.data.insert(chunk.data.end(), {0, 0, 0});
  return chunk;
}

BYTES deflated(const BYTES& bytes) {
  // compressBound gives the worst case; compress then overwrites size with the length really used,
  // and the buffer is cut to it.
  uLongf size = compressBound(bytes.size());
  BYTES out(size);
  if (compress(out.data(), &size, bytes.data(), bytes.size()) != Z_OK)
    throw std::runtime_error("zlib compress failed");
  out.resize(size);
  return out;
}

// The header is not compared with the number of cells, so a file can be made too short or too long
// for its size.
BYTES rawFieldFile(int32_t width, int32_t height, const std::vector<double>& cells) {
  BYTES bytes(8 + 8 * cells.size());
  std::memcpy(bytes.data(), &width, 4);
  std::memcpy(bytes.data() + 4, &height, 4);
  // An empty vector may hand memcpy a null pointer, which is undefined even for zero bytes.
  if (!cells.empty())
    std::memcpy(bytes.data() + 8, cells.data(), 8 * cells.size());
  return bytes;
}

std::string wholeOutput(const std::string& progress, const std::string& message) {
  return "^" + literal(progress) + "(libpng (error|warning): [^\n]*\n)*" + literal(message) + "$";
}
