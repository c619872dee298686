// The netCDF fixtures, written at test time by Debian's netCDF4-python and
// xarray, and beside each variable the tests read, the values those two
// decode from it: <file>.<tag>.nc4 and <file>.<tag>.xr hold float64s
// (little-endian, NaN where masked), frame after frame in the reader's
// order (the frame dimension first), each frame's rows as the variable
// holds them.
#ifndef NETCDF_FIXTURES_H
#define NETCDF_FIXTURES_H

#include <string>
#include <vector>

#include "temp_dir.h"

// Writes every fixture into the folder; false with the script's output.
bool writeNetcdfFixtures(const TempDir& folder, std::string& output);

// The float64s of a reference file, empty when it cannot be read.
std::vector<double> readReference(const std::string& fileName);

#endif
