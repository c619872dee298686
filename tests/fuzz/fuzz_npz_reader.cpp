// libFuzzer target for the .npz reader: arbitrary bytes go through the
// format as readFieldFile asks it, from a memory stream, as fuzzFrames does
// for the .npy reader: the zip directory, the local headers, the inflating
// member streams (seeking back and forth between frames) and the .npy
// reader behind them. An accepted frame's cells must come from the archive:
// a deflated member may hold up to 1032 times its bytes.
#include <cstddef>
#include <cstdint>

#include "NPZ_FORMAT.h"
#include "fuzz_check.h"
#include "fuzz_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFrames(npzFormat(), "fuzz.npz", data, size, [](const LOADED_FIELD& out, size_t bytes) {
    require(static_cast<size_t>(out.cells.totalCells()) <= 1032 * bytes,
            "every cell is in the archive");
    require(out.info.format.compare(0, 11, "NumPy .npz,") == 0, "the format is named");
  });
  return 0;
}
