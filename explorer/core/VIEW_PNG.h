// Writing a view as a PNG of the field's size: row 0 of the field is the
// bottom row of the picture, as FIELD_2D::writePNG writes it; each value
// becomes the byte writePNG would store, then the colour map's colour. With
// the grey map the file is an 8-bit grey PNG, else 8-bit RGB. A missing
// cell (NaN) is the missing colour in RGB and black (byte 0, as writePNG
// stores NaN) in grey: a grey PNG stays a grey picture that reads back.
#ifndef VIEW_PNG_H
#define VIEW_PNG_H

#include <cstdio>
#include <string>

#include "COLORMAP.h"
#include "FIELD_2D.h"

// Writes the PNG stream into an open file; false with a reason on failure.
bool writeViewPng(FILE* file, const FIELD_2D& view, COLORMAP map, std::string& reason);

#endif
