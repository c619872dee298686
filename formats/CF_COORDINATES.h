// The cell geometry that a field's two 1-D coordinates give (a netCDF
// coordinate variable, an HDF5 dimension scale): each evenly spaced and
// with units, the same unit on both axes (or two lengths, the rows' put in
// the columns' unit). Otherwise no cell size, and the geometry's `refused`
// says why when the file did give coordinates. Knows no file format.
#ifndef CF_COORDINATES_H
#define CF_COORDINATES_H

#include <string>
#include <vector>

#include "CELL_GEOMETRY.h"

// One axis's coordinate as the file gives it; empty values: none.
struct AXIS_COORDINATE {
  std::string name;   // "lon", "x"
  std::string units;  // its units attribute, "" when it has none
  std::vector<double> values;
};

// The geometry of a field whose file row r is field row H - 1 - r (rows
// first at the top, as the netCDF and HDF5 readers read them): `columns`
// along a row, `rows` down the file. `source` names the kind of file
// ("netCDF coordinates", "HDF5 dimension scales").
CELL_GEOMETRY coordinateGeometry(const AXIS_COORDINATE& columns, const AXIS_COORDINATE& rows,
                                 const std::string& source);

#endif
