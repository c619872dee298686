// The picture view's coarse levels taken from the file's own levels
// (EXPLORER_MODEL::fileLevels, an OME-Zarr's datasets) instead of pooled: a
// level is mapped onto [0, 1] as the picture view maps level 0 (through the
// range of level 0's finite cells for data, NaN where a cell is missing) and
// put in the pyramid in place of the pooled one. Other views (the spectra,
// the derived fields) keep the levels pooled from their own level 0.
#ifndef FILE_LEVEL_VIEWS_H
#define FILE_LEVEL_VIEWS_H

#include "EXPLORER_MODEL.h"
#include "VIEW.h"
#include "VIEW_MAPS.h"
#include "VIEW_PYRAMID.h"

// For the picture view of a model holding file levels, puts them in
// `pyramid` (made from `range`'s level 0) from the level above its finest
// made on; true when it took any.
bool takeFileLevels(const EXPLORER_MODEL& model, VIEW view, const VIEW_RANGE& range,
                    VIEW_PYRAMID& pyramid);

#endif
