// The Zarr reader of readFieldFile: a folder holding a v2 .zarray (an
// array) or .zgroup (a group; FOLDER:PATH names an array in it, nested
// paths too), or a v3 zarr.json (an array or a group), known by those
// files. Without a path, a group gives the level 0 of its OME-Zarr
// multiscale image (multiscales[0].datasets of v2's .zattrs, of v3's
// attributes, or of their "ome" in OME-Zarr 0.5; the levels are listed in
// info.levels), else its one 2-D or 3-D array (several: the message lists
// them). A 2-D array (H, W) is a field, a 3-D one (T, H, W) a stack of T
// frames, of which only the chunks of the frame asked for are read;
// describe tells T, H, W from the metadata alone. The chunks are decoded
// by ZARR_CHUNKS; a chunk file that is absent is all fill value, and the
// cells equal to the fill value are made missing (NaN), as xarray reads
// them. The array's first row is the top of the picture.
#ifndef ZARR_FORMAT_H
#define ZARR_FORMAT_H

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& zarrFormat();

#endif
