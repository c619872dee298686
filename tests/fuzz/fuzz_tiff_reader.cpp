// libFuzzer target for the TIFF reader: arbitrary bytes go through the
// format as readFieldFile asks it, from a memory stream (libtiff reads it
// through the reader's stream callbacks): described, then read at frame 0
// and, for a stack of pages, at a page the bytes choose and the last. A
// refusal must give a reason and leave the field untouched; an accepted page
// must be a field of consistent size, of the size and page count describe
// gave.
#include <cstddef>
#include <cstdint>

#include "TIFF_FORMAT.h"
#include "fuzz_check.h"
#include "fuzz_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzFrames(tiffFormat(), "fuzz.tif", data, size, [](const LOADED_FIELD& out, size_t) {
    require(
        out.info.format.compare(0, 4, "TIFF") == 0 || out.info.format.compare(0, 7, "BigTIFF") == 0,
        "the format is named");
  });
  return 0;
}
