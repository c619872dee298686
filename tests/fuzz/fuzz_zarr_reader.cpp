// libFuzzer target for what the Zarr reader takes from outside: a .zarray's
// or a zarr.json's text, and a chunk's stored bytes. The input is the text,
// a zero byte,
// then the bytes of a chunk of that array; the metadata is parsed, and when
// it is accepted the chunk is decoded with its compressor and put in place
// as the array's first and its last (edge) chunk of frame 0 and of the last
// frame. A refusal must give its reason; a decoded chunk must have exactly
// the chunk's bytes, and the field every cell readable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ZARR_CHUNKS.h"
#include "ZARR_METADATA.h"
#include "fuzz_check.h"

namespace {

// Sizes past these are refused by the memory checks of the reader, not here.
const unsigned long long kLargestChunk = 1 << 20;
const long long kLargestFrame = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::string text(reinterpret_cast<const char*>(data),
                         zero != nullptr ? static_cast<size_t>(zero - data) : size);
  ZARR_ARRAY_META meta;
  std::string reason;
  if (!parseZarrArray(text, meta, reason)) {
    require(!reason.empty(), "a refused .zarray gives its reason");
    ZARR_NODE node;
    if (!parseZarrJson(text, node, reason)) {
      require(!reason.empty(), "a refused zarr.json gives its reason");
      return 0;
    }
    if (node.group)
      return 0;
    meta = node.meta;
  }
  require(meta.dimensionOrder.size() == meta.shape.size(), "an order of every dimension");
  require(meta.shape.size() == meta.chunks.size(), "a chunk size for every dimension");
  for (long long chunk : meta.chunks) require(chunk >= 1, "chunks hold elements");
  const size_t dims = meta.shape.size();
  const ZARR_FRAME frame(meta.shape);
  if (zero == nullptr || (dims != 2 && dims != 3) || frame.frames < 1 || frame.width < 1 ||
      frame.height < 1 || frame.width > kLargestFrame / frame.height)
    return 0;
  const unsigned long long elements = meta.chunkElements();
  if (elements > kLargestChunk / static_cast<unsigned long long>(meta.dtype.size))
    return 0;
  const size_t chunkBytes = static_cast<size_t>(elements) * static_cast<size_t>(meta.dtype.size);
  const unsigned char* stored = zero + 1;
  const size_t length = size - static_cast<size_t>(stored - data);
  std::vector<unsigned char> decoded;
  if (!decodeZarrChunk(meta.compressor, stored, length, chunkBytes, decoded, reason)) {
    require(!reason.empty(), "a refused chunk gives its reason");
    return 0;
  }
  require(decoded.size() == chunkBytes, "a decoded chunk holds the chunk's bytes");
  FIELD_2D cells(static_cast<int>(frame.width), static_cast<int>(frame.height));
  for (int i = 0; i < cells.totalCells(); i++) cells[i] = std::numeric_limits<float>::quiet_NaN();
  const long long lastRow = (frame.height - 1) / meta.chunks[dims - 2];
  const long long lastColumn = (frame.width - 1) / meta.chunks[dims - 1];
  for (long long t : {0LL, frame.frames - 1}) {
    placeZarrChunk(meta, decoded.data(), t, 0, 0, cells);
    placeZarrChunk(meta, decoded.data(), t, lastRow, lastColumn, cells);
    require(!zarrChunkKey(meta, t, lastRow, lastColumn).empty(), "a chunk has a key");
  }
  requireConsistent(cells, false);
  return 0;
}
