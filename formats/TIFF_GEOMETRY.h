// The cell geometry a TIFF page gives, and the one a save writes into it:
// this project's own ImageDescription ("fieldviewer cell geometry" and the
// geometry's text form, CELL_GEOMETRY.h), else OME-XML's PhysicalSizeX and
// PhysicalSizeY (with their units, micrometres by default), else the
// resolution tags XResolution and YResolution in pixels per inch or per
// centimetre (ResolutionUnit NONE, tifffile's default, gives no size). The
// sizes of the last two count from the bottom-left cell, y up, as the
// field's rows go. Inside the formats library.
#ifndef TIFF_GEOMETRY_H
#define TIFF_GEOMETRY_H

#include <string>

#include <tiffio.h>

#include "CELL_GEOMETRY.h"

// The current directory's geometry; not sized when it gives none.
CELL_GEOMETRY tiffGeometry(TIFF* tiff);

// Sets the current directory's ImageDescription and resolution tags for a
// sized geometry (nothing for another); false when libtiff refuses a tag.
bool setTiffGeometry(TIFF* tiff, const CELL_GEOMETRY& geometry);

// The first line of the ImageDescription this project writes.
extern const char* const kTiffGeometryMark;

#endif
