// The TIFF reader of readFieldFile (not yet written).
#ifndef TIFF_FORMAT_H
#define TIFF_FORMAT_H

#include <cstdio>
#include <string>

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& tiffFormat();

// Writes the field's values as float32 in the format's orientation.
bool writeTiff(FILE* file, const FIELD_2D& field, std::string& reason);
#endif
