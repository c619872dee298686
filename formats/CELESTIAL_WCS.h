// Celestial positions of a field's cells through wcslib: the header cards of
// a celestial FITS WCS (CELL_GEOMETRY::celestialHeader) parsed by wcspih,
// each cell's position by wcsp2s. Cell (x, y) of the field is FITS pixel
// (x + 1, y + 1): the field's row 0 is the file's first row, at the bottom.
#ifndef CELESTIAL_WCS_H
#define CELESTIAL_WCS_H

#include <string>

#include "CELL_GEOMETRY.h"

// The longitude and latitude (RA and Dec for an equatorial WCS) in
// degrees of cell (x, y), fractions allowed; false with the reason when the
// geometry has no celestial header or wcslib cannot place the cell.
bool celestialPosition(const CELL_GEOMETRY& geometry, double x, double y, double& longitude,
                       double& latitude, std::string& reason);

// "RA 10h40m12.3s, Dec +12d03m04s" for an equatorial WCS, "GLON 120.5 deg,
// GLAT -3.25 deg" for the others.
std::string celestialWords(const CELL_GEOMETRY& geometry, double longitude, double latitude);

#endif
