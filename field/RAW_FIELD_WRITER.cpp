/*
 * Writes the two-int header, then the cells widened to doubles in pieces of at most 65536; the
 * first short write stops the loop, and the file stays open for the caller.
 */
#include "RAW_FIELD_WRITER.h"

#include <algorithm>
#include <vector>

bool writeRawField(FILE* file, const FIELD_2D& field, std::string& reason) {
  if (field.xRes() <= 0 || field.yRes() <= 0) {
    reason = "the field is empty";
    return false;
  }
  const int header[2] = {field.xRes(), field.yRes()};
  bool ok = std::fwrite(header, sizeof(int), 2, file) == 2;
  // in chunks, so a large field needs no second copy of its cells as doubles
  const size_t chunk = 1 << 16;
  std::vector<double> cells;
  const size_t total = static_cast<size_t>(field.totalCells());
  for (size_t start = 0; ok && start < total; start += chunk) {
    const size_t count = std::min(chunk, total - start);
    cells.assign(field.data() + start, field.data() + start + count);
    ok = std::fwrite(cells.data(), sizeof(double), count, file) == count;
  }
  // Success means stdio accepted every byte; buffered ones can still fail when the caller flushes.
  if (!ok) {
    reason = "the write failed";
  }
  return ok;
}
