// Where a field's cells lie in physical units: the size of a cell with its
// unit and where it came from (a file's coordinates or WCS, the command
// line's --cell-size), and the affine map from a cell to its position.
// One representation for the readers, the explorer and the writers, with a
// text form that crosses a forked reader's pipe and fills a save's sidecar.
//
// Cells are the field's: x along a row, y up from row 0 at the bottom. The
// position of cell (x, y) is origin + axes * (x, y), both coordinates in
// `unit`; dx and dy are the lengths of the axes' columns.
#ifndef CELL_GEOMETRY_H
#define CELL_GEOMETRY_H

#include <string>

struct CELL_GEOMETRY {
  bool sized = false;  // false: the field's units are cells, as ever
  double dx = 1;
  double dy = 1;
  std::string unit;    // "km", "um", "deg"; "" for a unit the file does not name
  std::string source;  // "FITS CDELT1, CDELT2 with CUNIT", "--cell-size", ...
  double originX = 0;  // the position of cell (0, 0)
  double originY = 0;
  double axes[2][2] = {{1, 0}, {0, 1}};  // row: coordinate, column: cell axis
  std::string xName = "x";               // what the coordinates are called: "x", "lon", "RA"
  std::string yName = "y";
  // Why a file that gives coordinates gets no cell size, for the reader to
  // tell ("lon is unevenly spaced: no cell size, frequency units refused").
  std::string refused;
  // The header cards (80 characters each) of a celestial FITS WCS, kept
  // for the readout's RA and Dec (CELESTIAL_WCS.h); empty for any other.
  std::string celestialHeader;
};

// A geometry of cells dx x dy from (0, 0), sized.
CELL_GEOMETRY cellsOfSize(double dx, double dy, const std::string& unit, const std::string& source);

// The position of cell (x, y) in the geometry's unit.
void cellPosition(const CELL_GEOMETRY& geometry, double x, double y, double& px, double& py);

// The unit as a column name may hold it: "km", "um"; "unit" when empty,
// any sign other than a letter, digit or '_' made '_'.
std::string unitToken(const std::string& unit);

// A file's unit in the short form the explorer shows: "degrees_east",
// "degree_north", "degrees" -> "deg", "micron" and "µm" -> "um",
// "meters" -> "m", "kilometers" -> "km"; any other as it is, trimmed.
std::string shortUnit(const std::string& unit);

// The factor from `unit` to metres for the lengths the command line takes
// (nm, um, mm, cm, m, km, au, pc, kpc, Mpc); 0 for any other.
double metresPer(const std::string& unit);

// --cell-size DX[:DY][UNIT]: one or two sizes, each a finite number above
// 0, then a unit from the list below or none ("2.5:1km", "0.1um", "3").
// Units: nm um mm cm m km au pc kpc Mpc deg arcmin arcsec rad. False with
// the reason otherwise.
bool parseCellSizeOption(const std::string& text, CELL_GEOMETRY& geometry, std::string& reason);

// The geometry in one line for a person: "2.5 x 1 km (--cell-size)"; ""
// when not sized.
std::string cellSizeWords(const CELL_GEOMETRY& geometry);

// The text form: "key value" lines; a geometry not sized and with nothing
// refused gives "". geometryFromText reads it back; false with the reason
// when a line is not one it writes.
std::string geometryText(const CELL_GEOMETRY& geometry);
bool geometryFromText(const std::string& text, CELL_GEOMETRY& geometry, std::string& reason);

// The sidecar that keeps a data file's geometry where its format has no
// place for it (a .npy): NAME.cells, the text form.
std::string geometrySidecarName(const std::string& dataFile);

// A file read without a geometry takes its sidecar's, when it has one (the
// source then says so); a sidecar that cannot be read leaves the geometry
// not sized, its `refused` saying why.
void takeGeometrySidecar(const std::string& dataFile, CELL_GEOMETRY& geometry);

#endif
