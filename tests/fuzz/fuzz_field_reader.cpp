// libFuzzer target for the raw field reader: arbitrary bytes go through
// FIELD_2D::tryRead from a memory stream. A refusal must leave the field
// untouched; an accepted file must hold exactly the cells its header promises.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return 0;
  FIELD_2D field = startingField();
  std::string message;
  const bool ok = field.tryRead(file, message);
  std::fclose(file);
  if (!ok) {
    requireRefused(field, message);
    return 0;
  }
  requireConsistent(field, false);
  int32_t header[2];
  require(size >= sizeof(header), "an accepted file holds a header");
  std::memcpy(header, data, sizeof(header));
  require(field.xRes() == header[0] && field.yRes() == header[1], "size comes from the header");
  require(size >= sizeof(header) + 8 * static_cast<size_t>(field.totalCells()),
          "an accepted file holds every cell it promises");
  for (int i = 0; i < field.totalCells(); i++) {
    double value;
    std::memcpy(&value, data + sizeof(header) + 8 * static_cast<size_t>(i), sizeof(value));
    const float expected = static_cast<float>(value);
    require(std::memcmp(&expected, &field[i], sizeof(float)) == 0, "cell narrowed from its double");
  }
  return 0;
}
