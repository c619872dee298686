// What the readout adds for cells of a known size (CELL_GEOMETRY.h): over
// the picture the cell's position in the geometry's unit ("; x 17.5 km,
// y 38 km"), or its RA and Dec for a celestial FITS WCS (through wcslib,
// CELESTIAL_WCS.h); over the spectrum the frequencies in cycles per unit,
// fx = u / (W dx) and fy = v / (H dy) along the field's axes, the radius
// |(fx, fy)| and the wavelength 1 / radius in the unit ("; fx 0.1 fy -0.05
// cycles/km, radius 0.112 cycles/km, wavelength 8.94 km"). Empty strings
// for cells not sized, whose readout stays in cells.
#ifndef PHYSICAL_READOUT_H
#define PHYSICAL_READOUT_H

#include <string>

#include "CELL_GEOMETRY.h"
#include "READOUT.h"

std::string describePlace(const CELL_GEOMETRY& geometry, int x, int y);

std::string describePhysicalFrequency(const CELL_GEOMETRY& geometry,
                                      const FREQUENCY_READOUT& readout, int xRes, int yRes);

// The panel's and the Read line's words for the cells: "cells 2.5 x 1 km
// (--cell-size)", or why a file's coordinates gave none; empty otherwise.
std::string describeCellSize(const CELL_GEOMETRY& geometry);

// For the profile plot: the unit of its axis ("pixel" for cells of no
// size), the radius of the signed frequency (u, v) of a w x h spectrum in
// cycles per that unit, the profile bin it falls in (profileBinOf, or the
// physical ring RADIAL_PROFILE.h bins with the cell size), and the length
// the period ticks step in (1 pixel, or the larger side of a cell).
std::string profileAxisUnit(const CELL_GEOMETRY& geometry);
double profileRadiusOf(const CELL_GEOMETRY& geometry, int u, int v, int w, int h);
int profileBinUnder(const CELL_GEOMETRY& geometry, int u, int v, int w, int h);
double periodTickStep(const CELL_GEOMETRY& geometry);

#endif
