// libFuzzer target for the PNG reader: arbitrary bytes go through
// FIELD_2D::tryReadPNG from a memory stream. A refusal must leave the field
// untouched; an accepted picture must give a consistent field of grey levels.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"

namespace {

// Decoded pictures above this many bytes are skipped: the reader rightly
// allocates them, and the fuzzer would only report its own memory limit.
const uint64_t largestDecodedBytes = uint64_t(16) << 20;

uint32_t bigEndian32(const uint8_t* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
         uint32_t(bytes[3]);
}

// The header of a PNG sits at a fixed place: the signature (8 bytes), the
// chunk length and type (8 bytes), then width and height. Sizes whose cell
// count overflows are kept, as the reader refuses them before allocating.
bool tooLargeToDecode(const uint8_t* data, size_t size) {
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return false;
  const uint64_t cells = uint64_t(bigEndian32(data + 16)) * bigEndian32(data + 20);
  // Four bytes a pixel after the reduction to 8 bits, plus one float a cell.
  return cells <= uint64_t(INT_MAX) && 8 * cells > largestDecodedBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (tooLargeToDecode(data, size))
    return 0;
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return 0;
  FIELD_2D field = startingField();
  std::string message;
  const bool ok = field.tryReadPNG(file, "fuzz.png", message);
  std::fclose(file);
  if (ok)
    requireConsistent(field, true);
  else
    requireRefused(field, message);
  return 0;
}
