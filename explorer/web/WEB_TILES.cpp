/*
 * Packs cells of a pyramid level into binary frames for the page, and reads a tile's header back.
 * A tile's column and row give a box of cells, and each cell becomes a 16-bit code behind a fixed
 * header. Numbers are written low byte first, whatever the machine's own order.
 */
#include "WEB_TILES.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "PNG_WRITER.h"

namespace {

void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; i++) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t getU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

// The high byte is valueByte()'s result and the low byte the position within that step, in 256ths.
// For 0.5, with a byte of 127, the rest is 0.5, so the code is 127 * 256 + 128 = 32640.
uint16_t cellCode(float value) {
  if (std::isnan(value)) {
    return kMissingCellCode;
  }
  const uint8_t b = valueByte(value);
  if (b == 255) {
    return 255 * 256;
  }
  // exact in float: scaled lies in [b, b + 1) (or below 0 for b = 0)
  const float below = (value * 255.0f - static_cast<float>(b)) * 256.0f;
  // The clamp keeps the fraction from spilling into the high byte; a value below 0 gets 0.
  const int f = std::max(0, std::min(255, static_cast<int>(std::floor(below))));
  return static_cast<uint16_t>(b * 256 + f);
}

// Rounds up, so a partly filled last tile counts.
int tilesAlong(int cells) {
  return cells <= 0 ? 0 : (cells + kTileSide - 1) / kTileSide;
}

CELL_BOX tileCells(int levelWidth, int levelHeight, int column, int row) {
  if (column < 0 || row < 0 || column >= tilesAlong(levelWidth) || row >= tilesAlong(levelHeight)) {
    // An empty box stands for a tile outside the level; encodeTile() must not be called for one.
    return CELL_BOX();
  }
  return {column * kTileSide, row * kTileSide, std::min(levelWidth, (column + 1) * kTileSide),
          std::min(levelHeight, (row + 1) * kTileSide)};
}

std::vector<uint8_t> encodeTile(const FIELD_2D& cells, int pane, int level, int column, int row,
                                long revision) {
  const CELL_BOX box = tileCells(cells.xRes(), cells.yRes(), column, row);
  assert(!box.empty());
  const int width = box.x1 - box.x0;
  const int height = box.y1 - box.y0;
  std::vector<uint8_t> frame(kTileHeaderBytes + 2 * static_cast<size_t>(width) * height);
  uint8_t* header = frame.data();
  std::memcpy(header, "FVT1", 4);
  header[4] = static_cast<uint8_t>(pane);
  const int fields[] = {level, column, row, width, height, static_cast<int>(revision)};
  // The six fields take bytes 8 to 31, so the header needs at least 32 bytes. Bytes 5 to 7 stay 0
  // from the vector's initialization.
  for (int i = 0; i < 6; i++) {
    putU32(header + 8 + 4 * i, static_cast<uint32_t>(fields[i]));
  }
  uint8_t* out = frame.data() + kTileHeaderBytes;
  for (int y = box.y0; y < box.y1; y++) {
    // Widened before multiplying, so that a large field's offset does not overflow int.
    const float* from = cells.data() + static_cast<long long>(y) * cells.xRes() + box.x0;
    for (int x = 0; x < width; x++) {
      const uint16_t q = cellCode(from[x]);
      *out++ = static_cast<uint8_t>(q & 255);
      *out++ = static_cast<uint8_t>(q >> 8);
    }
  }
  return frame;
}

bool decodeTileHeader(const std::vector<uint8_t>& frame, TILE_HEADER& header) {
  // The size is tested before any byte is read.
  if (frame.size() < kTileHeaderBytes || std::memcmp(frame.data(), "FVT1", 4) != 0) {
    return false;
  }
  const uint8_t* at = frame.data();
  header.pane = at[4];
  int* fields[] = {&header.level, &header.column, &header.row,
                   &header.width, &header.height, &header.revision};
  for (int i = 0; i < 6; i++) {
    *fields[i] = static_cast<int>(getU32(at + 8 + 4 * i));
  }
  // The signs are tested before the cast to size_t, and the size must match exactly. On false,
  // `header` may already have been overwritten.
  return header.width >= 0 && header.height >= 0 &&
         frame.size() == kTileHeaderBytes + 2 * static_cast<size_t>(header.width) * header.height;
}

// The name's length is stored but not the content's, which runs to the end of the frame. With the
// name "a.png" the content starts at byte 8 + 5 = 13.
std::vector<uint8_t> encodeFileFrame(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> frame(8 + name.size());
  std::memcpy(frame.data(), "FVF1", 4);
  putU32(frame.data() + 4, static_cast<uint32_t>(name.size()));
  std::memcpy(frame.data() + 8, name.data(), name.size());
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  return frame;
}
