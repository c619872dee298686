// Invariants the field fuzz targets check after every input.
#include "fuzz_check.h"

#include <cstdlib>

FIELD_2D startingField() {
  FIELD_2D field(3, 2);
  for (int i = 0; i < field.totalCells(); i++) field[i] = 0.125f * (i + 1);
  return field;
}

void require(bool holds, const char* what) {
  if (holds)
    return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

void requireRefused(const FIELD_2D& field, const std::string& message) {
  require(!message.empty() && message.back() == '\n', "failure message ends in a newline");
  const FIELD_2D before = startingField();
  require(field.xRes() == before.xRes() && field.yRes() == before.yRes() &&
              field.totalCells() == before.totalCells(),
          "a refused input leaves the size alone");
  for (int i = 0; i < before.totalCells(); i++)
    require(field[i] == before[i], "a refused input leaves the cells alone");
}

void requireConsistent(const FIELD_2D& field, bool unitRange) {
  require(field.xRes() >= 0 && field.yRes() >= 0, "size is not negative");
  require(static_cast<int64_t>(field.xRes()) * field.yRes() == field.totalCells(),
          "cell count is width times height");
  // Reading every cell lets the sanitizers see an array shorter than its
  // size, or cells never written.
  volatile float sink = 0.0f;
  for (int i = 0; i < field.totalCells(); i++) {
    const float cell = field[i];
    sink = cell;
    if (unitRange)
      require(cell >= 0.0f && cell <= 1.0f, "a picture cell lies in [0, 1]");
  }
  (void)sink;
}

FILE* openBytes(const uint8_t* data, size_t size) {
  // fmemopen only reads the buffer; the cast drops a const it does not need.
  return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}
