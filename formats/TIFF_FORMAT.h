// The TIFF reader of readFieldFile (libtiff) and the TIFF writer. The
// reader takes the first page of a classic or Big TIFF, or page N of
// FILE:N (N from 1): grey samples of 8,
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

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& tiffFormat();

// Writes the field's values as a little-endian float32 grey TIFF, in strips,
// the field's last row first (at the top), into `file` from where it stands;
// a BigTIFF when the values do not fit a classic one.
bool writeTiff(FILE* file, const FIELD_2D& field, std::string& reason);
#endif
