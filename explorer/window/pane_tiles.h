// PANE_TILES: the textures one pane draws a view pyramid (VIEW_PYRAMID.h)
// with. A level is cut into square tiles well below the renderer's largest
// texture; only the tiles of the level drawn that lie on screen are
// coloured and uploaded, and a tile already uploaded is coloured again only
// over the cells an edit changed. Tiles not drawn for a while are let go
// once more than a few are kept. Call with the GL context current.
#ifndef PANE_TILES_H
#define PANE_TILES_H

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "COLORMAP.h"
#include "PANE_LAYOUT.h"
#include "VIEW_PYRAMID.h"

class PANE_TILES {
 public:
  PANE_TILES() = default;
  ~PANE_TILES() { release(); }
  PANE_TILES(const PANE_TILES&) = delete;
  PANE_TILES& operator=(const PANE_TILES&) = delete;

  // The level-0 cells in `changed` have new values (their pooled cells too).
  void invalidate(const CELL_BOX& changed);
  // Every cell to be coloured again (a new colour map).
  void invalidateAll();

  // Chooses the level for the camera (POOLING::MEAN: the coarsest with a
  // cell a pixel; else the finest whose cells are a pixel wide), or the
  // finest the pyramid has made when that one is not, uploads the tiles of
  // it that the pane shows, and keeps them as the ones to draw. The
  // camera lays out a field of fieldX x fieldY cells; a view of another size
  // (the spectrogram: frames by bins) is stretched over it.
  void prepare(const VIEW_PYRAMID& pyramid, COLORMAP map, const PANE_RECT& pane,
               const CAMERA& camera, int fieldX, int fieldY);
  // Draws the tiles prepared last, with square cells as the camera says.
  void draw(const PANE_RECT& pane, const CAMERA& camera) const;
  void release();

  // The level prepared last, the one the camera asked for (finer when the
  // pyramid had not made it), and how many tiles are drawn and kept.
  int level() const { return _level; }
  int wantedLevel() const { return _wanted; }
  int tilesDrawn() const { return static_cast<int>(_drawn.size()); }
  int tilesKept() const { return static_cast<int>(_tiles.size()); }

 private:
  struct TILE {
    unsigned name = 0;  // the GL texture
    CELL_BOX cells;     // of its level
    CELL_BOX stale;     // cells to colour again before it is drawn
    long lastDrawn = 0;
  };
  using KEY = std::tuple<int, int, int>;  // level, tile column, tile row

  void upload(TILE& tile, const FIELD_2D& level, COLORMAP map, bool fresh);
  void forget(int keep);

  std::map<KEY, TILE> _tiles;
  std::vector<const TILE*> _drawn;
  std::vector<uint32_t> _pixels;
  int _tileSide = 0;
  int _xRes = 0, _yRes = 0;      // of level 0
  int _fieldX = 0, _fieldY = 0;  // the cells the camera lays out
  int _level = 0;
  int _wanted = 0;
  long _frame = 0;
};

#endif
