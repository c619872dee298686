// libFuzzer target for the .npy reader: arbitrary bytes go through the
// format as readFieldFile asks it, from a memory stream. A refusal must give
// a reason and leave the field untouched; an accepted array must be a field
// of consistent size whose cells the file holds.
#include <cstddef>
#include <cstdint>

#include "FIELD_FORMAT.h"
#include "NPY_FORMAT.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FIELD_FORMAT& format = npyFormat();
  if (!format.identifies(data, size < kFieldFileHeadBytes ? size : kFieldFileHeadBytes))
    return 0;
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return 0;
  FIELD_FILE_REQUEST request;
  request.fileName = "fuzz.npy";
  request.file = file;
  request.length = static_cast<long long>(size);
  // a large share per cell keeps accepted fields small enough to fuzz fast
  request.bytesPerCell = 4096;
  LOADED_FIELD out;
  out.cells = startingField();
  std::string reason;
  const bool ok = format.read(request, out, reason);
  std::fclose(file);
  if (!ok) {
    require(!reason.empty(), "a refusal gives its reason");
    requireRefused(out.cells, reason + "\n");
    return 0;
  }
  requireConsistent(out.cells, false);
  require(out.cells.totalCells() > 0, "an accepted array has cells");
  require(static_cast<size_t>(out.cells.totalCells()) <= size, "every cell is in the file");
  require(out.info.format == "NumPy array", "the format is named");
  return 0;
}
