// libFuzzer target for the .npy reader: arbitrary bytes go through the
// format as readFieldFile asks it, from a memory stream: described, then
// read at frame 0 and, for a stack, at a frame the bytes choose and the
// last. A refusal must give a reason and leave the field untouched; an
// accepted frame must be a field of consistent size whose cells the file
// holds, of the size and frame count describe gave.
#include <cstddef>
#include <cstdint>

#include "FIELD_FORMAT.h"
#include "NPY_FORMAT.h"
#include "fuzz_check.h"

namespace {

const FIELD_FORMAT& format = npyFormat();

// Reads `frame`; true when it was read. A frame read must match the layout
// describe gave, when it gave one.
bool readFrame(const uint8_t* data, size_t size, int frame, const FIELD_FILE_LAYOUT* layout) {
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return false;
  FIELD_FILE_REQUEST request;
  request.fileName = "fuzz.npy";
  request.file = file;
  request.length = static_cast<long long>(size);
  request.frame = frame;
  // a large share per cell keeps accepted frames small enough to fuzz fast
  request.bytesPerCell = 4096;
  LOADED_FIELD out;
  out.cells = startingField();
  std::string reason;
  const bool ok = format.read(request, out, reason);
  std::fclose(file);
  if (!ok) {
    require(!reason.empty(), "a refusal gives its reason");
    requireRefused(out.cells, reason + "\n");
    return false;
  }
  requireConsistent(out.cells, false);
  require(out.cells.totalCells() > 0, "an accepted array has cells");
  require(static_cast<size_t>(out.cells.totalCells()) <= size, "every cell is in the file");
  require(out.info.format == "NumPy array", "the format is named");
  require(out.info.frames >= 1 && frame < out.info.frames, "the frame read is one of the frames");
  if (layout != nullptr) {
    require(out.info.frames == layout->info.frames, "the frames are those describe counts");
    require(out.cells.xRes() == layout->width && out.cells.yRes() == layout->height,
            "the frame has the size describe gives");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!format.identifies(data, size < kFieldFileHeadBytes ? size : kFieldFileHeadBytes))
    return 0;
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return 0;
  FIELD_FILE_REQUEST request;
  request.fileName = "fuzz.npy";
  request.file = file;
  request.length = static_cast<long long>(size);
  FIELD_FILE_LAYOUT layout;
  std::string reason;
  const bool described = format.describe(request, layout, reason);
  std::fclose(file);
  if (described) {
    require(layout.width > 0 && layout.height > 0, "a described frame has cells");
    require(layout.info.frames >= 1, "a described file has frames");
  } else {
    require(!reason.empty(), "a refusal to describe gives its reason");
  }
  const FIELD_FILE_LAYOUT* known = described ? &layout : nullptr;
  readFrame(data, size, 0, known);
  if (described && layout.info.frames > 1) {
    // a frame chosen by the last bytes, and the last frame
    const unsigned choice = size >= 2 ? data[size - 1] | data[size - 2] << 8 : 0;
    readFrame(data, size, static_cast<int>(choice % static_cast<unsigned>(layout.info.frames)),
              known);
    readFrame(data, size, layout.info.frames - 1, known);
  }
  if (described)
    require(!readFrame(data, size, layout.info.frames, nullptr),
            "a frame past the last is refused");
  return 0;
}
