// The FITS reader of readFieldFile and the FITS writer, both through
// cfitsio. The reader takes the first HDU that holds an image (the primary
// one, or the first IMAGE extension after an empty primary HDU) of any
// BITPIX, with BSCALE and BZERO applied by cfitsio and BLANK cells made NaN.
// A 2-D image is one field; a cube (NAXIS3 = T frames of NAXIS1 x NAXIS2,
// further axes of length 1) is a stack of which only the frame asked for is
// read, and describe() tells its layout from the header alone. 1-D images,
// images of more axes and files without an image are refused. The first row
// of the file is the bottom of the picture, the field's row 0, as
// astronomers' viewers show it.
#ifndef FITS_FORMAT_H
#define FITS_FORMAT_H

#include <cstdio>
#include <string>

#include "CELL_GEOMETRY.h"
#include "FIELD_FORMAT.h"

const FIELD_FORMAT& fitsFormat();

// Writes the field's values as a primary image of BITPIX -32, NAXIS1 the
// field's width, the field's row 0 first. The file gets every byte or the
// call fails with the reason. A sized geometry goes into the header as its
// WCS (FITS_WCS.h), which the reader reads back.
bool writeFits(FILE* file, const FIELD_2D& field, std::string& reason,
               const CELL_GEOMETRY& geometry = CELL_GEOMETRY());
#endif
