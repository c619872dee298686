// The cell geometry of a FITS image's world coordinates: a linear WCS
// (CRPIX, CRVAL, and CDELT with PC, or CD; CUNIT) gives the size of a cell
// and positions; a celestial one (CTYPE RA---TAN, GLON-SIN, ...) gives the
// size in degrees and keeps the header for wcslib (CELESTIAL_WCS.h). And
// the keywords a save writes back. Inside the formats library.
#ifndef FITS_WCS_H
#define FITS_WCS_H

#include <string>

#include <fitsio.h>

#include "CELL_GEOMETRY.h"

// The geometry of the current HDU's first two axes; not sized when the
// header gives no CDELT or CD.
CELL_GEOMETRY fitsGeometry(fitsfile* file);

// Writes the geometry into the current HDU's header: the celestial
// header's WCS cards as they were, else a linear WCS (CTYPE, CRPIX, CRVAL,
// CDELT, PC, CUNIT) that fitsGeometry reads back the same. Nothing for a
// geometry not sized. cfitsio's status.
int writeFitsGeometry(fitsfile* file, const CELL_GEOMETRY& geometry, int& status);

#endif
