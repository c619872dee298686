// The little-endian fields of zip records, and whole reads of an archive at
// an offset, shared by the directory reader and the member streams.
#ifndef ZIP_BYTES_H
#define ZIP_BYTES_H

#include <cstdint>
#include <cstdio>
#include <string>

inline uint32_t zipLe16(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
inline uint32_t zipLe32(const unsigned char* p) {
  return zipLe16(p) | zipLe16(p + 2) << 16;
}
inline unsigned long long zipLe64(const unsigned char* p) {
  return static_cast<unsigned long long>(zipLe32(p)) |
         static_cast<unsigned long long>(zipLe32(p + 4)) << 32;
}

// `bytes` bytes at `offset`, all of them, or false.
inline bool readZipBytes(FILE* file, unsigned long long offset, unsigned char* into, size_t bytes) {
  return offset <= static_cast<unsigned long long>(INT64_MAX) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(into, 1, bytes, file) == bytes;
}

// A size or an offset for a message.
inline std::string zipNumber(unsigned long long value) {
  return std::to_string(value);
}

const uint32_t kZipLocalHeader = 0x04034b50;

#endif
