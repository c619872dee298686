// The radial profile's CSV with physical units: for a field of sized cells
// (CELL_GEOMETRY.h, whose dx and dy the profile was binned with), the
// columns of profileCsv (RADIAL_PROFILE.h) as they are, then two named with
// the unit, frequency_per_UNIT (cycles per unit: the bin's radius) and
// wavelength_UNIT (units per cycle: its period, "inf" for bin 0):
// "frequency_per_km,wavelength_km" for cells in km, "frequency_per_unit"
// for a unit not named. Cells not sized: profileCsv's text alone.
#ifndef PROFILE_UNITS_H
#define PROFILE_UNITS_H

#include <cstdio>
#include <string>
#include <vector>

#include "CELL_GEOMETRY.h"
#include "RADIAL_PROFILE.h"

std::string profileCsvInUnits(const std::vector<PROFILE_BIN>& bins, const CELL_GEOMETRY& geometry);

// Writes profileCsvInUnits into an open file; false with a reason when the
// write fails.
bool writeProfileCsvInUnits(FILE* file, const std::vector<PROFILE_BIN>& bins,
                            const CELL_GEOMETRY& geometry, std::string& reason);

#endif
