#include "pane_tiles.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>
#include <GL/glext.h>

#include "PARALLEL_ROWS.h"
#include "PNG_WRITER.h"

namespace {

// Cells a tile has across, at most: small enough that a tile coming on
// screen while panning costs a millisecond or two to colour and upload.
const int kLargestTileSide = 1024;
// Tiles kept beyond those drawn, for panning and zooming back.
const int kTilesKept = 24;

// The map's 256 colours and the missing colour (colourIndex) as BGRA words
// (A << 24 | R << 16 | G << 8 | B): uploaded as GL_BGRA words, they go into
// the texture without conversion.
const uint32_t* wordTable(COLORMAP map) {
  static uint32_t tables[4][257];
  static bool made[4] = {false, false, false, false};
  const int index = static_cast<int>(map);
  if (!made[index]) {
    const RGB8* table = colormapTable(map);
    for (int i = 0; i <= kMissingIndex; i++) {
      const RGB8 c = i == kMissingIndex ? kMissingColour : table[i];
      tables[index][i] =
          0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
    }
    made[index] = true;
  }
  return tables[index];
}

int tileSide() {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  return largest > 0 ? std::min(kLargestTileSide, static_cast<int>(largest)) : 256;
}

}  // namespace

void PANE_TILES::invalidate(const CELL_BOX& changed) {
  if (changed.empty()) {
    return;
  }
  for (auto& [key, tile] : _tiles) {
    const CELL_BOX cells = boxAtLevel(changed, std::get<0>(key)).intersected(tile.cells);
    if (!cells.empty()) {
      tile.stale = tile.stale.joined(cells);
    }
  }
}

void PANE_TILES::invalidateAll() {
  for (auto& entry : _tiles) {
    entry.second.stale = entry.second.cells;
  }
}

void PANE_TILES::prepare(const VIEW_PYRAMID& pyramid, COLORMAP map, const PANE_RECT& pane,
                         const CAMERA& camera, int fieldX, int fieldY) {
  _frame++;
  _drawn.clear();
  if (_tileSide == 0) {
    _tileSide = tileSide();
  }
  const int w = pyramid.xRes();
  const int h = pyramid.yRes();
  if (w != _xRes || h != _yRes) {
    release();
    _xRes = w;
    _yRes = h;
  }
  _fieldX = fieldX > 0 ? fieldX : w;
  _fieldY = fieldY > 0 ? fieldY : h;
  if (w == 0 || h == 0) {
    return;
  }
  // view cells a field cell holds, each way
  const double sx = static_cast<double>(w) / _fieldX;
  const double sy = static_cast<double>(h) / _fieldY;
  const double cellsPerPixel = std::max(sx, sy) / cellSize(pane, _fieldX, _fieldY, camera);
  _wanted = levelOfDetail(cellsPerPixel, pyramid.levels(), pyramid.pooling() != POOLING::MEAN);
  _level = std::max(_wanted, pyramid.finestMade());
  const FIELD_2D& level = pyramid.level(_level);

  // the level-0 cells under the pane's corners, then the level's
  double left, top, right, bottom;
  cellUnderPixel(pane, _fieldX, _fieldY, camera, pane.x, pane.y, left, top);
  cellUnderPixel(pane, _fieldX, _fieldY, camera, pane.x + pane.width - 1, pane.y + pane.height - 1,
                 right, bottom);
  left *= sx;
  right *= sx;
  top *= sy;
  bottom *= sy;
  // clamped before the casts: a pan far off the field gives any number
  const auto within = [](double v, int n) {
    return static_cast<int>(std::max(0.0, std::min<double>(n, v)));
  };
  const CELL_BOX onScreen =
      CELL_BOX{within(std::floor(left - 1), w), within(std::floor(bottom - 1), h),
               within(std::ceil(right + 1), w), within(std::ceil(top + 1), h)};
  if (onScreen.empty()) {
    return;
  }
  const CELL_BOX shown = boxAtLevel(onScreen, _level);
  const int side = _tileSide;
  for (int ty = shown.y0 / side; ty <= (shown.y1 - 1) / side; ty++) {
    for (int tx = shown.x0 / side; tx <= (shown.x1 - 1) / side; tx++) {
      auto [where, made] = _tiles.try_emplace(KEY(_level, tx, ty));
      TILE& tile = where->second;
      if (made) {
        tile.cells = CELL_BOX{tx * side, ty * side, std::min(level.xRes(), (tx + 1) * side),
                              std::min(level.yRes(), (ty + 1) * side)};
        tile.stale = tile.cells;
      }
      if (made || !tile.stale.empty()) {
        upload(tile, level, map, made);
      }
      tile.lastDrawn = _frame;
      _drawn.push_back(&tile);
    }
  }
  forget(kTilesKept + static_cast<int>(_drawn.size()));
}

void PANE_TILES::upload(TILE& tile, const FIELD_2D& level, COLORMAP map, bool fresh) {
  const CELL_BOX box = fresh ? tile.cells : tile.stale;
  const int bw = box.x1 - box.x0;
  const int bh = box.y1 - box.y0;
  _pixels.resize(static_cast<size_t>(bw) * bh);
  const uint32_t* table = wordTable(map);
  const auto colour = [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* cells =
          level.data() + static_cast<long long>(box.y0 + y) * level.xRes() + box.x0;
      uint32_t* out = _pixels.data() + static_cast<size_t>(y) * bw;
      for (int x = 0; x < bw; x++) {
        out[x] = table[colourIndex(cells[x])];
      }
    }
  };
  if (static_cast<long long>(bw) * bh > 65536) {
    PARALLEL_ROWS::shared().run(bh, colour);
  } else {
    colour(0, bh);  // a stroke's few cells: not worth waking the pool
  }
  if (tile.name == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    tile.name = name;
  }
  glBindTexture(GL_TEXTURE_2D, tile.name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (fresh) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bw, bh, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 _pixels.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, box.x0 - tile.cells.x0, box.y0 - tile.cells.y0, bw, bh,
                    GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, _pixels.data());
  }
  tile.stale = CELL_BOX();
}

void PANE_TILES::draw(const PANE_RECT& pane, const CAMERA& camera) const {
  if (_drawn.empty()) {
    return;
  }
  const int scale = 1 << _level;
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (const TILE* tile : _drawn) {
    // the level-0 cells the tile's cells pool; the level's last cell of an
    // odd size pools fewer, and only its part inside the field is drawn
    const double x0 = static_cast<double>(tile->cells.x0) * scale;
    const double y0 = static_cast<double>(tile->cells.y0) * scale;
    const double x1 = std::min<double>(_xRes, static_cast<double>(tile->cells.x1) * scale);
    const double y1 = std::min<double>(_yRes, static_cast<double>(tile->cells.y1) * scale);
    const float s1 = static_cast<float>((x1 - x0) / scale / (tile->cells.x1 - tile->cells.x0));
    const float t1 = static_cast<float>((y1 - y0) / scale / (tile->cells.y1 - tile->cells.y0));
    // view cells onto the field's cells the camera lays out
    const double fx = static_cast<double>(_fieldX) / _xRes;
    const double fy = static_cast<double>(_fieldY) / _yRes;
    double left, top, right, bottom;
    pixelOfCell(pane, _fieldX, _fieldY, camera, x0 * fx, y1 * fy, left, top);
    pixelOfCell(pane, _fieldX, _fieldY, camera, x1 * fx, y0 * fy, right, bottom);
    glBindTexture(GL_TEXTURE_2D, tile->name);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(left, bottom);
    glTexCoord2f(s1, 0);
    glVertex2d(right, bottom);
    glTexCoord2f(s1, t1);
    glVertex2d(right, top);
    glTexCoord2f(0, t1);
    glVertex2d(left, top);
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
}

void PANE_TILES::forget(int keep) {
  if (static_cast<int>(_tiles.size()) <= keep) {
    return;
  }
  // the least recently drawn go first; those drawn this frame stay
  std::vector<std::pair<long, KEY>> byAge;
  for (const auto& [key, tile] : _tiles) {
    if (tile.lastDrawn != _frame) {
      byAge.emplace_back(tile.lastDrawn, key);
    }
  }
  std::sort(byAge.begin(), byAge.end());
  const size_t excess = _tiles.size() - static_cast<size_t>(keep);
  for (size_t i = 0; i < std::min(excess, byAge.size()); i++) {
    auto where = _tiles.find(byAge[i].second);
    GLuint name = where->second.name;
    glDeleteTextures(1, &name);
    _tiles.erase(where);
  }
}

void PANE_TILES::release() {
  for (auto& entry : _tiles) {
    GLuint name = entry.second.name;
    if (name != 0) {
      glDeleteTextures(1, &name);
    }
  }
  _tiles.clear();
  _drawn.clear();
}
