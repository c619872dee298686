// FILE_LEVELS: the coarser levels a multiscale file holds (an OME-Zarr's
// datasets past the first), read beside its level 0 so that the views show
// them zoomed out instead of levels pooled here. A level is taken only when
// it is exactly a 2 x 2 coarsening of the one before (each side of the finer
// one even, halved): then its cell (x, y) covers the same cells of level 0 as
// the explorer's own pyramid would pool into it, rows flipped as read. The
// levels are taken from the first on while that holds; the rest are made
// here as for any file, and the note says which.
#ifndef FILE_LEVELS_H
#define FILE_LEVELS_H

#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "FIELD_FILE.h"

struct FILE_LEVELS {
  std::vector<FIELD_2D> cells;  // levels 1, 2, ... as read (row 0 at the bottom)
  std::string note;             // for the Read line; empty for a file of one level
};

// The levels `info` lists past its first, of the file `fileName` names
// (FILE or FILE:PART) whose level 0 is xRes x yRes. A level that cannot be
// read ends the levels taken, as one of another size does; the note says so.
FILE_LEVELS readFileLevels(const std::string& fileName, const FIELD_FILE_INFO& info, int xRes,
                           int yRes);

#endif
