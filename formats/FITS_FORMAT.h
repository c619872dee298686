// The FITS reader of readFieldFile and the FITS writer, both through
// cfitsio. The reader takes the first HDU that holds an image (the primary
// one, or the first IMAGE extension after an empty primary HDU) of any
// BITPIX, with BSCALE and BZERO applied by cfitsio and BLANK cells made NaN;
// cubes, 1-D images and files without an image are refused. The first row
// of the file is the bottom of the picture, the field's row 0, as
// astronomers' viewers show it.
#ifndef FITS_FORMAT_H
#define FITS_FORMAT_H

#include <cstdio>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& fitsFormat();

// Writes the field's values as a primary image of BITPIX -32, NAXIS1 the
// field's width, the field's row 0 first. The file gets every byte or the
// call fails with the reason.
bool writeFits(FILE* file, const FIELD_2D& field, std::string& reason);
#endif
