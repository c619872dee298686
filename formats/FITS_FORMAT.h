// The FITS reader of readFieldFile (not yet written).
#ifndef FITS_FORMAT_H
#define FITS_FORMAT_H

#include <cstdio>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& fitsFormat();

// Writes the field's values as float32 in the format's orientation.
bool writeFits(FILE* file, const FIELD_2D& field, std::string& reason);
#endif
