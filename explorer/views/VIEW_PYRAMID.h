// VIEW_PYRAMID: a view's values (level 0, as the explorer's views give them:
// in [0, 1], NaN for a missing cell) with coarser levels of detail kept as
// data, each made by pooling 2 x 2 cells of the level below (a level of odd
// size pools the one or two cells its last column or row has). A window
// showing a large field zoomed out draws a coarse level: each screen pixel
// then shows the pooled cells under it instead of one cell the sampler
// picked. The pooling skips NaN cells; a pooled cell of NaN cells only is
// NaN. After an edit only the pooled cells over the changed box are made
// again. The passes run over the cores (PARALLEL_ROWS).
//
// A big field's first views need only its coarse levels: pooledLevel makes
// one from bands of level-0 rows made on the fly, without ever holding
// level 0, and a pyramid can start at such a level (startAt), its finer
// levels made later when a closer look needs them.
#ifndef VIEW_PYRAMID_H
#define VIEW_PYRAMID_H

#include <functional>
#include <vector>

#include "CELL_BOX.h"
#include "FIELD_2D.h"

enum class POOLING {
  MEAN,      // the mean of the cells: a picture zoomed out shows no moire
  LARGEST,   // the largest cell: an isolated peak stays visible
  FARTHEST,  // the cell farthest from 0.5, the zero of a signed view
};

// The pooled value of the cells given (NaN ones skipped; NaN when all are).
float pooledValue(POOLING pooling, const float* cells, int count);

// Pools the cells of `fine` into cells `box` of `coarse` (whose size is
// fine's halved, rounded up).
void poolLevel(const FIELD_2D& fine, POOLING pooling, const CELL_BOX& box, FIELD_2D& coarse);

// The box of cells whose bits differ between two fields of the same size
// (a NaN equals itself).
CELL_BOX differingBox(const FIELD_2D& a, const FIELD_2D& b);

// The cells of level `level` that pool cells of `box` at level 0.
CELL_BOX boxAtLevel(const CELL_BOX& box, int level);

// Fills `rows` (already sized: the field's width by the band's rows) with
// the level-0 rows [y0, y0 + rows.yRes()). Called from several threads at
// once, each with a band of its own.
using LEVEL0_ROWS = std::function<void(int y0, FIELD_2D& rows)>;

// Level `level` of the pyramid of an xRes x yRes level 0 whose rows
// `rowsOf` gives, pooled band by band of 2^level rows exactly as the levels
// between would pool them: the same cells as pooling the whole level 0 up.
void pooledLevel(int xRes, int yRes, int level, POOLING pooling, const LEVEL0_ROWS& rowsOf,
                 FIELD_2D& out);

// The size of level `level` over an n-cell level 0.
int levelSide(int n, int level);

class VIEW_PYRAMID {
 public:
  // Takes `values` as level 0 and pools it anew: every level when the size
  // or the pooling changed, else only over the cells that differ from the
  // level 0 it replaces. `values` gets the old level 0 back (to be filled
  // again next time without allocating). Returns the box of level-0 cells
  // that changed (the whole field when everything was made anew).
  CELL_BOX replace(FIELD_2D& values, POOLING pooling);

  // Level 0's cells in `box` (within rows [y0, y0 + rows.yRes())) taken
  // from `rows`, level-0 rows from y0 on, and pooled again over that box
  // alone: for an edit whose cells are known, without a pass over the
  // whole level. Level 0 must be made (finestMade() 0) and rows as wide as
  // it. Returns the box.
  CELL_BOX replaceRows(const FIELD_2D& rows, int y0, const CELL_BOX& box);

  // Takes `coarse` as level `first` of an xRes x yRes level 0 and pools the
  // levels above it; the levels below it are not made (finestMade() is
  // `first`) until replace() gives a level 0. `coarse` gets the level it
  // replaces back when the pyramid already started there at this size and
  // pooling (to be filled again without allocating), else it is left empty.
  // Returns the whole field: everything is new.
  CELL_BOX startAt(FIELD_2D& coarse, int first, int xRes, int yRes, POOLING pooling);

  // Takes `cells`, of level `index`'s size, as that level (above
  // finestMade()) in place of the pooled one, and pools the levels above it
  // from it: a level a file holds (FILE_LEVELS.h). `cells` gets the old
  // level back. An edit pools the cells over it from level 0 again.
  void takeLevel(int index, FIELD_2D& cells);

  // Level 0 has the field's size; each next one half of it, rounded up,
  // down to 1 x 1. Only the levels from finestMade() up hold cells.
  int levels() const { return static_cast<int>(_levels.size()); }
  int finestMade() const { return _finest; }
  const FIELD_2D& level(int index) const { return _levels[index]; }
  POOLING pooling() const { return _pooling; }
  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }

 private:
  // The levels of an xRes x yRes level 0, sized, from `first` up.
  void makeLevels(int xRes, int yRes, int first);
  void poolFrom(const CELL_BOX& changed);
  std::vector<FIELD_2D> _levels;
  POOLING _pooling = POOLING::MEAN;
  int _xRes = 0, _yRes = 0;
  int _finest = 0;
};

// The level to draw with `cellsPerPixel` level-0 cells across a screen
// pixel, out of `levels`. With `everyCellShown` false (mean views): the
// coarsest level that still gives at least one of its cells per pixel, so
// that the sampler never picks one cell out of many. With it true (largest
// views): the finest level whose cells are at least a pixel wide, so that
// every pooled cell covers a pixel's centre and none is skipped.
int levelOfDetail(double cellsPerPixel, int levels, bool everyCellShown);

#endif
