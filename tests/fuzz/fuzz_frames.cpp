/*
 * Runs one fuzz input through a format's identify, describe and read steps and aborts when their
 * answers disagree. Input the format does not identify is dropped first. The layout from describe
 * then becomes the yardstick for each frame read: the first, one picked by the input, the last,
 * and one past the end that must be refused. Every step opens its own stream over the same bytes,
 * so no file position carries over.
 */
#include "fuzz_frames.h"

#include <string>

#include "fuzz_check.h"

namespace {

// Reads `frame`; true when it was read. A frame read must match the layout
// describe gave, when it gave one.
bool readFrame(const FIELD_FORMAT& format, const char* fileName, const uint8_t* data, size_t size,
               int frame, const FIELD_FILE_LAYOUT* layout, const ACCEPTED_FRAME_CHECK& accepted) {
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return false;
  FIELD_FILE_REQUEST request;
  request.fileName = fileName;
  request.file = file;
  request.length = static_cast<long long>(size);
  request.frame = frame;
  // a large share per cell keeps accepted frames small enough to fuzz fast
  request.bytesPerCell = 4096;
  LOADED_FIELD out;
  // Known cells go in so that requireRefused can compare them with a fresh startingField() after a
  // refusal.
  out.cells = startingField();
  std::string reason;
  const bool ok = format.read(request, out, reason);
  std::fclose(file);
  if (!ok) {
    require(!reason.empty(), "a refusal gives its reason");
    // requireRefused demands a closing newline, which is added here, so the reason itself is
    // checked for being empty just above.
    requireRefused(out.cells, reason + "\n");
    return false;
  }
  requireConsistent(out.cells, false);
  require(out.cells.totalCells() > 0, "an accepted frame has cells");
  accepted(out, size);
  require(out.info.frames >= 1 && frame < out.info.frames, "the frame read is one of the frames");
  if (layout != nullptr) {
    require(out.info.frames == layout->info.frames, "the frames are those describe counts");
    require(out.cells.xRes() == layout->width && out.cells.yRes() == layout->height,
            "the frame has the size describe gives");
  }
  return true;
}

}  // namespace

void fuzzFrames(const FIELD_FORMAT& format, const char* fileName, const uint8_t* data, size_t size,
                const ACCEPTED_FRAME_CHECK& accepted) {
  if (!format.identifies(data, size < kFieldFileHeadBytes ? size : kFieldFileHeadBytes))
    return;
  FILE* file = openBytes(data, size);
  if (file == nullptr)
    return;
  FIELD_FILE_REQUEST request;
  request.fileName = fileName;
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
  // Frame 0 is tried even when describe refused; known is then null and the layout comparison is
  // skipped.
  readFrame(format, fileName, data, size, 0, known, accepted);
  if (described && layout.info.frames > 1) {
    // a frame chosen by the last bytes, and the last frame
    const unsigned choice = size >= 2 ? data[size - 1] | data[size - 2] << 8 : 0;
    // The last byte is the low one: an input ending in 0x01 0x02 gives 258, which with 4 frames
    // picks frame 2.
    readFrame(format, fileName, data, size,
              static_cast<int>(choice % static_cast<unsigned>(layout.info.frames)), known,
              accepted);
    readFrame(format, fileName, data, size, layout.info.frames - 1, known, accepted);
  }
  // Frames count from 0, so the frame count itself is the first index out of range.
  if (described)
    require(!readFrame(format, fileName, data, size, layout.info.frames, nullptr, accepted),
            "a frame past the last is refused");
}
