// Writing a view as a PNG of the field's size: row 0 of the field is the
// bottom row of the picture, as FIELD_2D::writePNG writes it; each value
// becomes the byte writePNG would store, then the colour map's colour. With
// the grey map the file is an 8-bit grey PNG, else 8-bit RGB. A missing
// cell (NaN) is the missing colour in RGB and black (byte 0, as writePNG
// stores NaN) in grey: a grey PNG stays a grey picture that reads back.
#ifndef VIEW_PNG_H
#define VIEW_PNG_H

#include <cstdio>
#include <functional>
#include <string>

#include "COLORMAP.h"
#include "FIELD_2D.h"

// Writes the PNG stream into an open file; false with a reason on failure.
bool writeViewPng(FILE* file, const FIELD_2D& view, COLORMAP map, std::string& reason);

// The same of a width x height view that is never held whole: rowOf(y,
// values) gives its row y (0 at the bottom) into `values`, from several
// threads at once, each time for another row.
using VIEW_ROW = std::function<void(int y, float* values)>;
bool writeViewPngRows(FILE* file, int width, int height, const VIEW_ROW& rowOf, COLORMAP map,
                      std::string& reason);

#endif
