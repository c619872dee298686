/*
 * Each chunk is built from a big-endian length, its type, its data and a checksum, and written
 * straight to the open file. The header writer puts the signature first, so it must be called
 * before other chunks.
 */
#include "PNG_CHUNKS.h"

#include <cassert>

#include <zlib.h>

namespace {

// Shifts give the same bytes on every machine: 13 becomes 0, 0, 0, 13.
void bigEndian(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

bool writePngSignature(FILE* file) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return std::fwrite(signature, 1, sizeof(signature), file) == sizeof(signature);
}

bool writePngChunk(FILE* file, const char* type, const uint8_t* data, size_t size) {
  assert(size < (1u << 31));
  uint8_t head[8];
  bigEndian(static_cast<uint32_t>(size), head);
  for (int i = 0; i < 4; i++) {
    head[4 + i] = static_cast<uint8_t>(type[i]);
  }
  // The checksum starts at the type; the length before it is not covered.
  uLong crc = crc32(0L, head + 4, 4);
  // zlib's crc functions return their start value for a null pointer, which would lose the type's
  // checksum in an empty chunk such as IEND.
  if (size > 0) {
    crc = crc32_z(crc, data, size);
  }
  uint8_t tail[4];
  bigEndian(static_cast<uint32_t>(crc), tail);
  // Stops at the first short write, so a false result can leave part of a chunk in the file.
  return std::fwrite(head, 1, 8, file) == 8 &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

bool writePngHeader(FILE* file, int width, int height, int channels) {
  assert(width > 0 && height > 0 && (channels == 1 || channels == 3));
  uint8_t header[13];
  bigEndian(static_cast<uint32_t>(width), header);
  bigEndian(static_cast<uint32_t>(height), header + 4);
  header[8] = 8;                      // bits a sample
  header[9] = channels == 1 ? 0 : 2;  // colour type: grey or RGB
  header[10] = 0;                     // deflate
  header[11] = 0;                     // adaptive filtering, one filter byte a row
  header[12] = 0;                     // not interlaced
  return writePngSignature(file) && writePngChunk(file, "IHDR", header, sizeof(header));
}
