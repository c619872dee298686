// FILE_ARRAY_ORDER: how a field read from a file lies in the file's own
// array, as the file's community reads it (np.load, tifffile, which leaves
// TIFF orientation tags aside, astropy, h5py, zarr): a data file's first row
// first, whatever the reader made the field's row 0. Pictures (PNG, JPEG) and
// the raw field of FIELD_2D::write come top row first, as the picture shows
// them. The Python module's arrays and the volumes of VOLUME_FILE are laid
// out so.
#ifndef FILE_ARRAY_ORDER_H
#define FILE_ARRAY_ORDER_H

#include "FIELD_2D.h"
#include "FIELD_FILE.h"

struct FILE_ARRAY_ORDER {
  bool flipRows = true;        // array row r is field row H - 1 - r
  bool mirrorColumns = false;  // array column c is field column W - 1 - c
};

// The order of the frames of a file described by `info`.
FILE_ARRAY_ORDER fileArrayOrderOf(const FIELD_FILE_INFO& info);

// The field's cells into a C-ordered (H, W) array of floats laid out in `order`.
void copyInFileOrder(const FIELD_2D& field, const FILE_ARRAY_ORDER& order, float* out);

#endif
