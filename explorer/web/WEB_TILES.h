// The binary frames the server sends (docs/web_protocol.md): a tile of a
// pane's view pyramid, "FVT1" and a 32-byte header then its cells as u16
// (q = b * 256 + f: b the byte the colour maps index, valueByte, and f the
// next 8 bits of the value times 255; 65535 a missing cell), bottom row
// first; and a file, "FVF1", its name and its bytes. Integers little-endian.
#ifndef WEB_TILES_H
#define WEB_TILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "VIEW_PYRAMID.h"

// Cells a tile has across, the last ones of a level fewer.
const int kTileSide = 256;
const size_t kTileHeaderBytes = 32;
const uint16_t kMissingCellCode = 65535;

// The u16 of a view value.
uint16_t cellCode(float value);

// Tiles a level of `cells` cells has along one side.
int tilesAlong(int cells);

// The cells of `level` (a levelWidth x levelHeight level) tile (column,
// row) covers; empty when the tile lies outside.
CELL_BOX tileCells(int levelWidth, int levelHeight, int column, int row);

struct TILE_HEADER {
  int pane = 0;
  int level = 0;
  int column = 0;
  int row = 0;
  int width = 0;
  int height = 0;
  int revision = 0;
};

// The frame of tile (column, row) of `cells`, level `level` of a pane's
// pyramid, as of pane revision `revision`.
std::vector<uint8_t> encodeTile(const FIELD_2D& cells, int pane, int level, int column, int row,
                                long revision);

// The header of a tile frame; false when it is none.
bool decodeTileHeader(const std::vector<uint8_t>& frame, TILE_HEADER& header);

// The frame of a file sent to a page: its name and bytes.
std::vector<uint8_t> encodeFileFrame(const std::string& name, const std::vector<uint8_t>& bytes);

#endif
