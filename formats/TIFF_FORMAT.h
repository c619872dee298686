// The TIFF reader of readFieldFile (libtiff) and the TIFF writers. The
// pages of a classic or Big TIFF are a stack of frames, frame t its page
// t + 1, all of page 1's size (a page of another size is refused, named);
// describe tells their count and size from the directories without decoding
// a pixel. FILE:N (N from 1) reads page N alone, a file of one frame, of any
// size. A page holds grey samples of 8,
// 16, 32 or 64 bits, unsigned, signed or floating point (32, 64 bits), or
// RGB(A), which gives the unweighted mean of its three colour samples (alpha
// ignored), JPEG's YCbCr turned back into RGB by libjpeg; in strips or
// tiles, contiguous or separate planes, any compression libtiff decodes. Values are kept as the
// file holds them. The orientations with rows along the picture's width (top-left, top-right,
// bottom-right, bottom-left) are read; the transposed ones are refused.
// libtiff's messages become the reason; nothing is printed.
#ifndef TIFF_FORMAT_H
#define TIFF_FORMAT_H

#include <cstdio>
#include <string>

#include "CELL_GEOMETRY.h"
#include "FIELD_FORMAT.h"
#include "FRAME_SOURCE.h"

const FIELD_FORMAT& tiffFormat();

// Writes the field's values as a little-endian float32 grey TIFF, in strips,
// the field's last row first (at the top), into `file` from where it stands;
// a BigTIFF when the values do not fit a classic one. A sized geometry goes
// into its ImageDescription and resolution tags (TIFF_GEOMETRY.h).
bool writeTiff(FILE* file, const FIELD_2D& field, std::string& reason,
               const CELL_GEOMETRY& geometry = CELL_GEOMETRY());

// Writes `frames` frames from `source` as the pages of one TIFF, frame 0
// the first, each page as writeTiff writes a field (a BigTIFF when the
// pages do not fit a classic one).
bool writeTiffFrames(FILE* file, int frames, const FRAME_SOURCE& source, std::string& reason);
#endif
