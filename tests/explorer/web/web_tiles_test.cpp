// The tiles as the protocol defines them: a cell's u16 against its
// definition (the high byte the very byte the colour maps and the saved PNG
// index, valueByte; the low byte the next 8 bits of v * 255; 65535 for a
// missing cell) over a table of values with the byte boundaries; the cells
// a tile covers at a level's edges; a tile of a lopsided level laid out
// bottom row first with its header; and the file frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PNG_WRITER.h"
#include "WEB_TILES.h"

namespace {

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

TEST(WebTiles, CellCodesFollowTheirDefinition) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values = {0.0f,
                               1.0f,
                               0.5f,
                               0.25f,
                               1.0f / 3,
                               2.0f / 3,
                               -0.0f,
                               -0.5f,
                               -1e-9f,
                               1e-9f,
                               1.5f,
                               1e30f,
                               -1e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min(),
                               std::nextafter(1.0f, 0.0f)};
  // the edges of every byte: k/255 and the floats just around it
  for (int k = 0; k <= 255; k++) {
    const float edge = static_cast<float>(k) / 255.0f;
    values.push_back(edge);
    values.push_back(std::nextafter(edge, 0.0f));
    values.push_back(std::nextafter(edge, 2.0f));
    values.push_back((static_cast<float>(k) + 0.5f) / 255.0f);
  }
  for (const float v : values) {
    const uint16_t q = cellCode(v);
    const int b = q >> 8;
    const int f = q & 255;
    EXPECT_EQ(b, valueByte(v)) << v;
    ASSERT_NE(q, kMissingCellCode) << v;
    // f: the next 8 bits of v * 255, 0 at the top byte; worked out in double
    // it may land one off where v * 255 rounds differently in float
    double expected = std::floor((static_cast<double>(v) * 255.0 - b) * 256.0);
    expected = b == 255 ? 0 : std::max(0.0, std::min(255.0, expected));
    EXPECT_LE(std::fabs(f - expected), 1.0) << v;
    if (b == 255) {
      EXPECT_EQ(f, 0) << v;
    }
    if (v >= 0 && v <= 1) {
      // the page's rescaled value, q / 65280, within a step of v
      EXPECT_LE(std::fabs(q / 65280.0 - v), 1.0 / 65280 + 1e-7) << v;
    }
  }
  EXPECT_EQ(cellCode(nan), kMissingCellCode);
  EXPECT_EQ(cellCode(-nan), kMissingCellCode);
  EXPECT_EQ(cellCode(0.0f), 0);
  EXPECT_EQ(cellCode(1.0f), 255 * 256);
  EXPECT_EQ(cellCode(0.5f), 127 * 256 + 128);  // 127.5: byte 127, half the next
  // the codes of rising values never fall
  uint16_t last = 0;
  for (int i = 0; i <= 100000; i++) {
    const uint16_t q = cellCode(static_cast<float>(i) / 100000.0f);
    EXPECT_GE(q, last) << i;
    last = q;
  }
}

TEST(WebTiles, TilesCoverTheirCellsToTheLevelsEdges) {
  struct CASE {
    int width, height, column, row;
    CELL_BOX box;
  };
  const CASE cases[] = {
      {300, 70, 0, 0, {0, 0, 256, 70}},
      {300, 70, 1, 0, {256, 0, 300, 70}},
      {300, 70, 2, 0, {}},  // past the last column
      {300, 70, 0, 1, {}},  // past the last row
      {300, 70, -1, 0, {}},
      {256, 512, 0, 1, {0, 256, 256, 512}},
      {256, 512, 1, 0, {}},
      {1, 1, 0, 0, {0, 0, 1, 1}},
      {0, 0, 0, 0, {}},
  };
  for (const CASE& c : cases) {
    const CELL_BOX box = tileCells(c.width, c.height, c.column, c.row);
    EXPECT_EQ(box.empty(), c.box.empty())
        << c.width << "x" << c.height << " " << c.column << "," << c.row;
    if (!c.box.empty()) {
      EXPECT_EQ(box.x0, c.box.x0);
      EXPECT_EQ(box.y0, c.box.y0);
      EXPECT_EQ(box.x1, c.box.x1);
      EXPECT_EQ(box.y1, c.box.y1);
    }
  }
  EXPECT_EQ(tilesAlong(300), 2);
  EXPECT_EQ(tilesAlong(256), 1);
  EXPECT_EQ(tilesAlong(257), 2);
  EXPECT_EQ(tilesAlong(0), 0);
}

TEST(WebTiles, ATileIsItsHeaderThenItsCellsBottomRowFirst) {
  // a lopsided level with a cell of its own everywhere, a missing one too
  const int w = 300, h = 70;
  FIELD_2D level(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      level(x, y) = static_cast<float>((x * 3 + y * 7) % 256) / 255.0f;
    }
  }
  level(270, 3) = std::numeric_limits<float>::quiet_NaN();
  const std::vector<uint8_t> tile = encodeTile(level, 1, 2, 1, 0, 41);
  ASSERT_EQ(tile.size(), kTileHeaderBytes + 2u * 44 * 70);
  EXPECT_EQ(std::string(tile.begin(), tile.begin() + 4), "FVT1");
  EXPECT_EQ(tile[4], 1);  // pane
  EXPECT_EQ(tile[5], 0);
  EXPECT_EQ(tile[6], 0);
  EXPECT_EQ(tile[7], 0);
  EXPECT_EQ(u32At(tile, 8), 2u);    // level
  EXPECT_EQ(u32At(tile, 12), 1u);   // column
  EXPECT_EQ(u32At(tile, 16), 0u);   // row
  EXPECT_EQ(u32At(tile, 20), 44u);  // width: the level's last 44 columns
  EXPECT_EQ(u32At(tile, 24), 70u);
  EXPECT_EQ(u32At(tile, 28), 41u);  // the pane's revision
  for (int y = 0; y < h; y++) {
    for (int x = 256; x < w; x++) {
      const size_t at = kTileHeaderBytes + 2 * (static_cast<size_t>(y) * 44 + (x - 256));
      const uint16_t q = static_cast<uint16_t>(tile[at] | tile[at + 1] << 8);
      ASSERT_EQ(q, cellCode(level(x, y))) << x << "," << y;
    }
  }
  EXPECT_EQ(tile[kTileHeaderBytes + 2 * (3 * 44 + 14)], 255);  // (270, 3): missing
  EXPECT_EQ(tile[kTileHeaderBytes + 2 * (3 * 44 + 14) + 1], 255);
  TILE_HEADER header;
  ASSERT_TRUE(decodeTileHeader(tile, header));
  EXPECT_EQ(header.pane, 1);
  EXPECT_EQ(header.level, 2);
  EXPECT_EQ(header.column, 1);
  EXPECT_EQ(header.row, 0);
  EXPECT_EQ(header.width, 44);
  EXPECT_EQ(header.height, 70);
  EXPECT_EQ(header.revision, 41);
  std::vector<uint8_t> cut(tile.begin(), tile.end() - 1);
  EXPECT_FALSE(decodeTileHeader(cut, header));
}

TEST(WebTiles, AFileFrameIsItsNameThenItsBytes) {
  const std::vector<uint8_t> bytes = {0, 1, 2, 255};
  const std::vector<uint8_t> frame = encodeFileFrame("explorer_space_1.png", bytes);
  ASSERT_EQ(frame.size(), 8u + 20 + 4);
  EXPECT_EQ(std::string(frame.begin(), frame.begin() + 4), "FVF1");
  EXPECT_EQ(u32At(frame, 4), 20u);
  EXPECT_EQ(std::string(frame.begin() + 8, frame.begin() + 28), "explorer_space_1.png");
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 28, frame.end()), bytes);
}

}  // namespace
