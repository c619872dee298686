// libFuzzer target for the TIFF reader: arbitrary bytes go through the
// format as readFieldFile asks it, from a memory stream (libtiff reads it
// through the reader's stream callbacks). A refusal must give a reason and
// leave the field untouched; an accepted page must be a field of consistent
// size.
#include <cstddef>
#include <cstdint>

#include "FIELD_FORMAT.h"
#include "TIFF_FORMAT.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FIELD_FORMAT& format = tiffFormat();
  if (!format.identifies(data, size < kFieldFileHeadBytes ? size : kFieldFileHeadBytes))
    return 0;
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return 0;
  FIELD_FILE_REQUEST request;
  request.fileName = "fuzz.tif";
  request.file = file;
  request.length = static_cast<long long>(size);
  // a large share per cell keeps accepted pictures small enough to fuzz
  // fast (compressed strips can promise far more cells than bytes)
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
  require(out.cells.totalCells() > 0, "an accepted page has cells");
  require(
      out.info.format.compare(0, 4, "TIFF") == 0 || out.info.format.compare(0, 7, "BigTIFF") == 0,
      "the format is named");
  return 0;
}
