// libFuzzer target for the .npy reader: arbitrary bytes go through the
// format as readFieldFile asks it, from a memory stream: described, then
// read at frame 0 and, for a stack, at a frame the bytes choose and the
// last. A refusal must give a reason and leave the field untouched; an
// accepted frame must be a field of consistent size whose cells the file
// holds, of the size and frame count describe gave.
#include <cstddef>
#include <cstdint>

#include "NPY_FORMAT.h"
#include "fuzz_check.h"
#include "fuzz_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFrames(npyFormat(), "fuzz.npy", data, size, [](const LOADED_FIELD& out, size_t bytes) {
    require(static_cast<size_t>(out.cells.totalCells()) <= bytes, "every cell is in the file");
    require(out.info.format == "NumPy array", "the format is named");
  });
  return 0;
}
