// Cell sizes and positions from the files the community's tools write at
// run time: astropy FITS with a linear WCS (checked against astropy.wcs's
// all_pix2world) and a celestial TAN WCS (RA and Dec through wcslib against
// astropy's), xarray netCDF with x/y in km (dx != dy, rows descending) and
// unevenly spaced coordinates, tifffile with resolution tags and with
// OME-XML, h5py dimension scales; the FITS and TIFF writers read back by
// astropy and tifffile; the --cell-size parser with its must-fail table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "CELESTIAL_WCS.h"
#include "CELL_GEOMETRY.h"
#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// Lopsided, so that a transpose or a flip of rows shows.
const int kWidth = 7;
// The Python fixtures write this shape out as (4, 7), rows first, and the probes below reach cell
// (6, 3), so a change here needs the same change there.
const int kHeight = 4;

// Reads a file and marks the test failed if it cannot. The check is not a fatal one, since those
// may not be used in a function that returns a value; the caller gets the field as the failed read
// left it and its own checks then fail as well.
LOADED_FIELD readOrFail(const std::string& name) {
  addScientificFormats();
  LOADED_FIELD field;
  std::string error;
  EXPECT_TRUE(readFieldFile(name, field, error)) << error;
  return field;
}

// The numbers a script printed, in order.
std::vector<double> numbersOf(const std::string& output) {
  // Reading stops at the first word that is not a number, so a stray line of output shortens the
  // list. The callers check the count before they index it.
  std::istringstream in(output);
  std::vector<double> numbers;
  double value = 0;
  while (in >> value) {
    numbers.push_back(value);
  }
  return numbers;
}

// Cells probed: corners and inner cells, x != y.
const int kProbes[][2] = {{0, 0}, {6, 0}, {0, 3}, {6, 3}, {2, 1}, {5, 2}};

// Writes the probes as a Python list, so the scripts go through the same cells in the same order
// as the C++ loops: probe i is at 2 i and 2 i + 1 of the printed numbers. Python accepts the comma
// left before the closing bracket.
std::string probeList() {
  std::string list = "[";
  for (const auto& p : kProbes) {
    list += "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "),";
  }
  return list + "]";
}

TEST(CellSizeOption, GoodTextsGiveTheirSizesAndUnits) {
  struct CASE {
    const char* text;
    double dx;
    double dy;
    const char* unit;
  };
  // One number serves both directions, and a unit written once at the end holds for both. Without
  // a unit the size is still good and the unit is empty.
  const CASE cases[] = {
      {"2.5:1km", 2.5, 1, "km"},       {"0.1um", 0.1, 0.1, "um"}, {"3", 3, 3, ""},
      {"1e-3:2e-3m", 1e-3, 2e-3, "m"}, {"4:0.5", 4, 0.5, ""},     {"0.2arcsec", 0.2, 0.2, "arcsec"},
      {"1.5Mpc", 1.5, 1.5, "Mpc"},
  };
  for (const CASE& c : cases) {
    CELL_GEOMETRY geometry;
    std::string reason;
    ASSERT_TRUE(parseCellSizeOption(c.text, geometry, reason)) << c.text << ": " << reason;
    EXPECT_TRUE(geometry.sized) << c.text;
    // The sizes are compared exactly: the text 0.1 must become the same double as the literal 0.1.
    EXPECT_EQ(geometry.dx, c.dx) << c.text;
    EXPECT_EQ(geometry.dy, c.dy) << c.text;
    EXPECT_EQ(geometry.unit, c.unit) << c.text;
    EXPECT_EQ(geometry.source, "--cell-size") << c.text;
    double px = 0;
    double py = 0;
    // The option gives sizes but no origin, so cell (0, 0) lies at 0 and 2.5:1km puts cell (3, 2)
    // at 7.5 and 2.
    cellPosition(geometry, 3, 2, px, py);
    EXPECT_DOUBLE_EQ(px, 3 * c.dx) << c.text;
    EXPECT_DOUBLE_EQ(py, 2 * c.dy) << c.text;
  }
}

TEST(CellSizeOption, MalformedTextsAreRefusedWithTheReason) {
  struct CASE {
    const char* text;
    const char* said;
  };
  // Whatever follows the last number is taken for the unit and quoted as it stands, so 1 km is
  // refused for its space and 2:3:4 for its ':4'. Infinity and nan do parse as numbers and fail
  // the test for being above 0, while 1e999, too large for a double, counts as no number.
  const CASE cases[] = {
      {"0", "above 0"},          {"-1km", "above 0"},      {"2:0m", "above 0"},
      {"2:-3", "above 0"},       {"km", "does not start"}, {"", "does not start"},
      {"2:km", "no size after"}, {"1parsec", "'parsec'"},  {"1 km", "' km'"},
      {"inf", "above 0"},        {"nan:1", "above 0"},     {"1e999", "does not start"},
      {"2:3:4", "':4'"},
  };
  for (const CASE& c : cases) {
    CELL_GEOMETRY geometry;
    std::string reason;
    EXPECT_FALSE(parseCellSizeOption(c.text, geometry, reason)) << c.text;
    EXPECT_NE(reason.find(c.said), std::string::npos) << c.text << ": " << reason;
    // A refused text must not leave a half-filled geometry that a caller could take for a size.
    EXPECT_FALSE(geometry.sized) << c.text;
  }
}

TEST(CellUnits, FilesWordsForUnitsBecomeTheShortOnesAndColumnNames) {
  // The upper-case first letter and the spaces around a word are dropped for known units, and both
  // spellings of metre are known. A word that is not known comes back as it is: parsec passes
  // here, though --cell-size refuses it.
  const std::pair<const char*, const char*> cases[] = {
      {"degrees_east", "deg"},
      {"degree_north", "deg"},
      {"degrees", "deg"},
      {"Kilometres", "km"},
      {"kilometer", "km"},
      {"micrometers", "um"},
      {"micron", "um"},
      {"\xc2\xb5m", "um"},
      {"metres", "m"},
      {"meter", "m"},
      {"nanometre", "nm"},
      {"millimeters", "mm"},
      {"centimetre", "cm"},
      {" km ", "km"},
      {"furlong", "furlong"},
      {"parsec", "parsec"},
      {"s", "s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortUnit(c.first), c.second) << c.first;
  }
  // A token has to serve in a column name, so the slash becomes an underscore and an empty unit
  // gets a word of its own.
  EXPECT_EQ(unitToken("km"), "km");
  EXPECT_EQ(unitToken(""), "unit");
  EXPECT_EQ(unitToken("m/s"), "m_s");
  // The answer 0 means that the unit has no length in metres, either because it is an angle or
  // because it is not known. A caller must test for it before dividing.
  EXPECT_EQ(metresPer("km"), 1000);
  EXPECT_EQ(metresPer("deg"), 0);
  EXPECT_EQ(metresPer("furlong"), 0);
}

TEST(CellGeometryText, RoundTripsEveryPartAndRefusesForeignLines) {
  // The values are picked to show loss: one third has no short decimal form, so it comes back
  // equal only if the text carries enough digits for a double.
  CELL_GEOMETRY geometry = cellsOfSize(2.5, 0.125, "km", "netCDF coordinates x, y");
  geometry.originX = -3.25;
  geometry.originY = 1e7;
  // The sign of a direction lives in the axes. Here y runs downwards while dy stays 0.125, so the
  // text has to keep both.
  geometry.axes[1][1] = -0.125;
  geometry.axes[0][1] = 1.0 / 3;
  geometry.xName = "lon";
  geometry.yName = "lat";
  CELL_GEOMETRY back;
  std::string reason;
  ASSERT_TRUE(geometryFromText(geometryText(geometry), back, reason)) << reason;
  EXPECT_EQ(back.dx, 2.5);
  EXPECT_EQ(back.dy, 0.125);
  EXPECT_EQ(back.unit, "km");
  EXPECT_EQ(back.source, geometry.source);
  EXPECT_EQ(back.originX, -3.25);
  EXPECT_EQ(back.originY, 1e7);
  EXPECT_EQ(back.axes[0][1], 1.0 / 3);
  EXPECT_EQ(back.axes[1][1], -0.125);
  EXPECT_EQ(back.xName, "lon");
  EXPECT_EQ(back.yName, "lat");
  // A geometry without sizes is written as no text at all.
  EXPECT_EQ(geometryText(CELL_GEOMETRY()), "");
  // A word the format does not have makes the whole text fail, even after a good size line, and so
  // does a size that is not above 0.
  EXPECT_FALSE(geometryFromText("size 1 2\nshape 3\n", back, reason));
  EXPECT_FALSE(geometryFromText("size 0 2\n", back, reason));
}

TEST(FitsGeometry, LinearWcsGivesCellsAndPositionsAsAstropy) {
  TempDir folder;
  // PC with a shear, CRPIX off the first pixel, CUNIT in km on both axes
  const PYTHON_RUN run = runPython(folder, withScientificImports(R"(
from astropy.wcs import WCS
h = fits.PrimaryHDU(np.arange(28, dtype='float32').reshape(4, 7))
h.header['CTYPE1'] = 'X'
h.header['CTYPE2'] = 'Y'
h.header['CRPIX1'] = 3.0
h.header['CRPIX2'] = 2.0
h.header['CRVAL1'] = 100.0
h.header['CRVAL2'] = -50.0
h.header['CDELT1'] = 2.5
h.header['CDELT2'] = 0.75
h.header['PC1_2'] = 0.2
h.header['CUNIT1'] = 'km'
h.header['CUNIT2'] = 'km'
h.writeto('linear.fits')
w = WCS(h.header)
for x, y in )" + probeList() + R"(:
    wx, wy = w.all_pix2world([[x, y]], 0)[0]
    print(repr(wx), repr(wy))
)"));
  // The first probe by hand: cell (0, 0) is FITS pixel (1, 1), which is -2 and -1 from CRPIX. That
  // gives 100 + 2.5 * (-2 + 0.2 * -1) = 94.5 and -50 + 0.75 * -1 = -50.75.
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<double> world = numbersOf(run.output);
  // Two numbers for each probe; with fewer, the loop below would read past the end.
  ASSERT_EQ(world.size(), 2 * sizeof(kProbes) / sizeof(kProbes[0])) << run.output;
  const LOADED_FIELD field = readOrFail(folder.file("linear.fits"));
  const CELL_GEOMETRY& g = field.info.geometry;
  ASSERT_TRUE(g.sized) << g.refused;
  EXPECT_EQ(g.unit, "km");
  EXPECT_DOUBLE_EQ(g.dx, 2.5);
  // The shear makes dy longer than CDELT2. One step in y moves 0.75 along y and 2.5 * 0.2 = 0.5
  // along x, about 0.901 in length, while a step in x moves 2.5 along x alone.
  EXPECT_DOUBLE_EQ(g.dy, std::hypot(0.75, 2.5 * 0.2));
  EXPECT_NE(g.source.find("CDELT"), std::string::npos) << g.source;
  // the field's cell (x, y) is astropy's pixel (x, y) at origin 0: FITS's
  // first row at the bottom in both
  for (size_t i = 0; i < sizeof(kProbes) / sizeof(kProbes[0]); i++) {
    double px = 0;
    double py = 0;
    // The sizes alone cannot give these positions. The origin and the shear must have been kept
    // too, or the probes away from the origin drift off.
    cellPosition(g, kProbes[i][0], kProbes[i][1], px, py);
    EXPECT_NEAR(px, world[2 * i], 1e-9) << "cell " << kProbes[i][0] << ", " << kProbes[i][1];
    EXPECT_NEAR(py, world[2 * i + 1], 1e-9) << "cell " << kProbes[i][0] << ", " << kProbes[i][1];
  }
  // the value at cell (x, y) is numpy's [y, x]
  EXPECT_EQ(field.cells(5, 2), 2 * 7 + 5);
}

TEST(FitsGeometry, CelestialTanWcsGivesRaDecAsAstropy) {
  TempDir folder;
  const PYTHON_RUN run = runPython(folder, withScientificImports(R"(
from astropy.wcs import WCS
w = WCS(naxis=2)
w.wcs.ctype = ['RA---TAN', 'DEC--TAN']
w.wcs.crpix = [3.5, 1.5]
w.wcs.crval = [150.25, 2.5]
w.wcs.cdelt = [-0.01, 0.02]
w.wcs.pc = [[0.8660254037844386, -0.5], [0.5, 0.8660254037844386]]
h = fits.PrimaryHDU(np.arange(28, dtype='float32').reshape(4, 7), header=w.to_header())
h.writeto('sky.fits')
w = WCS(fits.getheader('sky.fits'))
from astropy.wcs.utils import proj_plane_pixel_scales
print(*proj_plane_pixel_scales(w))
for x, y in )" + probeList() + R"(:
    c = w.pixel_to_world(x, y)
    ra, dec = w.all_pix2world([[x, y]], 0)[0]
    assert abs(c.ra.deg - ra) < 1e-9 and abs(c.dec.deg - dec) < 1e-9
    print(repr(ra), repr(dec))
)"));
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<double> world = numbersOf(run.output);
  // The script prints the two pixel scales first and then a pair for each probe, 14 numbers in
  // all.
  ASSERT_EQ(world.size(), 2 + 2 * sizeof(kProbes) / sizeof(kProbes[0])) << run.output;
  const double scales[2] = {world[0], world[1]};
  // With the scales taken off, probe i is again at 2 i, as in the linear test.
  world.erase(world.begin(), world.begin() + 2);
  const LOADED_FIELD field = readOrFail(folder.file("sky.fits"));
  const CELL_GEOMETRY& g = field.info.geometry;
  // The rotation mixes the two unequal CDELT values, so neither side of a cell equals one of them:
  // dx is the hypotenuse of 0.01 * 0.866 and 0.02 * 0.5, about 0.0132, and dy comes to about
  // 0.0180.
  ASSERT_TRUE(g.sized) << g.refused;
  EXPECT_EQ(g.unit, "deg");
  EXPECT_EQ(g.xName, "RA");
  // the sides of a cell in the projection plane, as astropy measures them
  EXPECT_NEAR(g.dx, scales[0], 1e-12);
  EXPECT_NEAR(g.dy, scales[1], 1e-12);
  // The header is what celestialPosition works from. A TAN projection is not linear, so an origin
  // and two axes cannot give RA and Dec exactly.
  ASSERT_FALSE(g.celestialHeader.empty());
  for (size_t i = 0; i < sizeof(kProbes) / sizeof(kProbes[0]); i++) {
    double ra = 0;
    double dec = 0;
    std::string reason;
    ASSERT_TRUE(celestialPosition(g, kProbes[i][0], kProbes[i][1], ra, dec, reason)) << reason;
    EXPECT_NEAR(ra, world[2 * i], 1e-9) << "cell " << kProbes[i][0] << ", " << kProbes[i][1];
    EXPECT_NEAR(dec, world[2 * i + 1], 1e-9) << "cell " << kProbes[i][0] << ", " << kProbes[i][1];
  }
  double ra = 0;
  double dec = 0;
  std::string reason;
  // A geometry without such a header must be refused with a reason, not answered with the position
  // 0, 0.
  EXPECT_FALSE(celestialPosition(CELL_GEOMETRY(), 0, 0, ra, dec, reason));
  EXPECT_NE(reason.find("no celestial WCS"), std::string::npos) << reason;
}

// The path is from a cube on disk to one frame in memory, to a new 2-D file, and back through both
// astropy and the reader. The sky position of a pixel must be the same before and after.
TEST(FitsGeometry, ACubesCelestialPlaneSavedKeepsAstropysSkyAndDropsTheThirdAxis) {
  TempDir folder;
  const PYTHON_RUN made = runPython(folder, withScientificImports(R"(
from astropy.wcs import WCS
w = WCS(naxis=3)
w.wcs.ctype = ['RA---SIN', 'DEC--SIN', 'FREQ']
w.wcs.crpix = [4.0, 2.0, 1.0]
w.wcs.crval = [201.4, -43.0, 1.4e9]
w.wcs.cdelt = [-0.002, 0.0025, 1e6]
w.wcs.cunit = ['deg', 'deg', 'Hz']
fits.PrimaryHDU(np.arange(56, dtype='float32').reshape(2, 4, 7), header=w.to_header()).writeto('cube.fits')
)"));
  ASSERT_EQ(made.status, 0) << made.output;
  // The formats are registered here because the read below needs options, which readOrFail does
  // not take.
  addScientificFormats();
  LOADED_FIELD frame;
  FIELD_READ_OPTIONS options;
  // The second plane of the cube, so that the third axis is one the reader really had to choose
  // along.
  options.frame = 1;
  std::string reason;
  ASSERT_TRUE(readFieldFile(folder.file("cube.fits"), frame, reason, options)) << reason;
  ASSERT_FALSE(frame.info.geometry.celestialHeader.empty());
  FILE* file = std::fopen(folder.file("plane.fits").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(writeDataFile(file, DATA_FILE_KIND::FITS, frame.cells, frame.info.geometry, reason))
      << reason;
  // The file is closed before Python opens it, since some of the bytes may still be in the
  // stream's buffer.
  std::fclose(file);
  // The script compares with the celestial part of the cube's own WCS, and requires that no
  // keyword of axis 3 is left: a WCS of three axes could not be asked with pairs of pixels.
  const PYTHON_RUN check = runPython(folder, withScientificImports(R"(
from astropy.wcs import WCS
h = fits.getheader('plane.fits')
assert h['NAXIS'] == 2 and 'CTYPE3' not in h and 'CRVAL3' not in h, repr(h)
sky = WCS(fits.getheader('cube.fits')).celestial
saved = WCS(h)
for x, y in )" + probeList() + R"(:
    a = sky.all_pix2world([[x, y]], 0)[0]
    b = saved.all_pix2world([[x, y]], 0)[0]
    assert abs(a[0] - b[0]) < 1e-10 and abs(a[1] - b[1]) < 1e-10, (x, y, a, b)
print('plane ok')
)"));
  EXPECT_EQ(check.status, 0) << check.output;
  const CELL_GEOMETRY back = readOrFail(folder.file("plane.fits")).info.geometry;
  EXPECT_FALSE(back.celestialHeader.empty());
  // The size is positive although CDELT1 is -0.002, as RA grows to the left; the direction is not
  // part of dx.
  EXPECT_DOUBLE_EQ(back.dx, 0.002);
  EXPECT_DOUBLE_EQ(back.dy, 0.0025);
}

// The coordinates are printed by Python and compared from there, so the test holds for the values
// xarray was given and not for a second copy of the formula.
TEST(NetcdfGeometry, EvenKmCoordinatesGiveCellsWithRowsFlipped) {
  TempDir folder;
  // y descends down the file, as a north-up grid's rows do
  const PYTHON_RUN run = runPython(folder, R"(
import numpy as np, xarray as xr
x = 10.0 + 2.5 * np.arange(7)
y = 40.0 - 1.0 * np.arange(4)
v = xr.DataArray(np.arange(28, dtype='float32').reshape(4, 7), dims=('y', 'x'),
                 coords={'x': ('x', x, {'units': 'km'}), 'y': ('y', y, {'units': 'km'})}, name='h')
v.to_dataset().to_netcdf('grid.nc')
print(' '.join(repr(float(a)) for a in x), ' '.join(repr(float(a)) for a in y))
)");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<double> coords = numbersOf(run.output);
  // Seven x values come first and four y values after them.
  ASSERT_EQ(coords.size(), 11u) << run.output;
  const LOADED_FIELD field = readOrFail(folder.file("grid.nc"));
  const CELL_GEOMETRY& g = field.info.geometry;
  ASSERT_TRUE(g.sized) << g.refused;
  EXPECT_EQ(g.unit, "km");
  EXPECT_DOUBLE_EQ(g.dx, 2.5);
  // The file's y falls by 1 from row to row, yet the cell size is 1 and not -1.
  EXPECT_DOUBLE_EQ(g.dy, 1.0);
  EXPECT_EQ(g.xName, "x");
  EXPECT_NE(g.source.find("netCDF coordinates"), std::string::npos) << g.source;
  // field row y is the file's row H - 1 - y
  for (const auto& p : kProbes) {
    double px = 0;
    double py = 0;
    cellPosition(g, p[0], p[1], px, py);
    EXPECT_DOUBLE_EQ(px, coords[static_cast<size_t>(p[0])]);
    // Field row 0 is the file's last row, so its y is coords[7 + 3] = 37, and y grows upwards in
    // the field.
    EXPECT_DOUBLE_EQ(py, coords[7 + static_cast<size_t>(kHeight - 1 - p[1])]);
    // The value is the cell's number in the file. Probe (2, 1) lies in file row 2, so it holds 2 *
    // 7 + 2 = 16.
    EXPECT_EQ(field.cells(p[0], p[1]), (kHeight - 1 - p[1]) * kWidth + p[0]);
  }
}

// Each row spoils one thing: a gap of 2 among steps of 1, a missing unit, or a length on one axis
// and an angle on the other. The first two must name the coordinate at fault, the third both.
TEST(NetcdfGeometry, CoordinatesThatGiveNoCellSizeSayWhy) {
  struct CASE {
    const char* name;
    const char* x;
    const char* xUnits;
    const char* y;
    const char* yUnits;
    const char* said;  // in geometry.refused
  };
  const CASE cases[] = {
      {"uneven lon", "[0, 1, 2, 4, 5, 6, 7]", "degrees_east", "[0, 1, 2, 3]", "degrees_north",
       "lon is unevenly spaced"},
      {"no units", "[0, 1, 2, 3, 4, 5, 6]", "", "[0, 2, 4, 6]", "km", "lon has no units"},
      {"mixed units", "[0, 1, 2, 3, 4, 5, 6]", "km", "[0, 2, 4, 6]", "degrees_north",
       "in km and lat in degrees_north"},
  };
  for (const CASE& c : cases) {
    TempDir folder;
    std::string attrs = std::string("{'units': '") + c.xUnits + "'}";
    // An empty unit means that the variable gets no units attribute at all, not one with an empty
    // text.
    if (std::string(c.xUnits).empty()) {
      attrs = "{}";
    }
    const PYTHON_RUN run =
        runPython(folder, std::string(R"(
import numpy as np, xarray as xr
v = xr.DataArray(np.ones((4, 7), dtype='float32'), dims=('lat', 'lon'),
                 coords={'lon': ('lon', np.array()") +
                              c.x + "), " + attrs + R"(), 'lat': ('lat', np.array()" + c.y +
                              R"(), {'units': ')" + c.yUnits + R"('})},
                 name='t')
v.to_dataset().to_netcdf('grid.nc')
)");
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.output;
    // The field itself must still be read. Coordinates that give no cell size cost only the
    // geometry.
    const LOADED_FIELD field = readOrFail(folder.file("grid.nc"));
    EXPECT_FALSE(field.info.geometry.sized) << c.name;
    EXPECT_NE(field.info.geometry.refused.find(c.said), std::string::npos)
        << c.name << ": " << field.info.geometry.refused;
    // The reason also has to say what the user loses by it.
    EXPECT_NE(field.info.geometry.refused.find("frequency units refused"), std::string::npos)
        << c.name;
  }
}

TEST(NetcdfGeometry, LatLonInDegreesGiveDegreeCells) {
  TempDir folder;
  const PYTHON_RUN run = runPython(folder, R"(
import numpy as np, xarray as xr
v = xr.DataArray(np.ones((4, 7), dtype='float32'), dims=('lat', 'lon'),
                 coords={'lon': ('lon', -20 + 0.5 * np.arange(7), {'units': 'degrees_east'}),
                         'lat': ('lat', 10 + 0.25 * np.arange(4), {'units': 'degrees_north'})},
                 name='t')
v.to_dataset().to_netcdf('grid.nc')
)");
  ASSERT_EQ(run.status, 0) << run.output;
  const CELL_GEOMETRY g = readOrFail(folder.file("grid.nc")).info.geometry;
  ASSERT_TRUE(g.sized) << g.refused;
  EXPECT_EQ(g.unit, "deg");
  // The steps are 0.5 in longitude and 0.25 in latitude. Both directions have their own word for
  // degrees in the file and must end in the one unit deg, or they would count as mixed.
  EXPECT_DOUBLE_EQ(g.dx, 0.5);
  EXPECT_DOUBLE_EQ(g.dy, 0.25);
  double px = 0;
  double py = 0;
  // field row 0 is the file's last row: lat 10.75
  cellPosition(g, 1, 0, px, py);
  // Column 1 is -20 + 0.5. Latitude rises down this file, so after the flip it falls upwards in
  // the field and row 0 has the largest value.
  EXPECT_DOUBLE_EQ(px, -19.5);
  EXPECT_DOUBLE_EQ(py, 10.75);
}

TEST(TiffGeometry, ResolutionTagsAndOmeXmlGiveCells) {
  struct CASE {
    const char* name;
    const char* write;  // the tifffile call's arguments after the array
    double dx;
    double dy;
    const char* unit;
    const char* source;
  };
  // A resolution is cells per unit, so the size is its inverse: 2 per centimetre is 5 mm, and 254
  // per inch is 25.4 / 254 = 0.1 mm, given as 100 um. In the last row y comes in another unit than
  // x and is brought to that of x: 0.003 micrometres are 3 nm.
  const CASE cases[] = {
      {"per centimetre", "resolution=(2, 4), resolutionunit='CENTIMETER'", 5, 2.5, "mm",
       "XResolution"},
      {"per inch", "resolution=(254, 127), resolutionunit='INCH'", 100, 200, "um", "per inch"},
      {"OME micrometres",
       "ome=True, metadata={'axes': 'YX', 'PhysicalSizeX': 0.25, "
       "'PhysicalSizeXUnit': '\\u00b5m', 'PhysicalSizeY': 0.5, "
       "'PhysicalSizeYUnit': '\\u00b5m'}",
       0.25, 0.5, "um", "OME-XML"},
      {"OME nm by default unit of x",
       "ome=True, metadata={'axes': 'YX', 'PhysicalSizeX': 2, "
       "'PhysicalSizeXUnit': 'nm', 'PhysicalSizeY': 0.003, "
       "'PhysicalSizeYUnit': '\\u00b5m'}",
       2, 3, "nm", "OME-XML"},
  };
  for (const CASE& c : cases) {
    TempDir folder;
    // The row's arguments are pasted into the call. The doubled backslashes in the rows leave an
    // escape for Python to read, which keeps the script itself plain ASCII.
    const PYTHON_RUN run = runPython(folder, std::string(R"(
import numpy as np, tifffile
tifffile.imwrite('cells.tif', np.arange(28, dtype='float32').reshape(4, 7), )") +
                                                 c.write + ")\n");
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.output;
    const CELL_GEOMETRY g = readOrFail(folder.file("cells.tif")).info.geometry;
    ASSERT_TRUE(g.sized) << c.name << ": " << g.refused;
    // The tolerance is relative to the size, because the resolution tags store fractions and their
    // inverse need not be exact.
    EXPECT_NEAR(g.dx, c.dx, 1e-9 * c.dx) << c.name;
    EXPECT_NEAR(g.dy, c.dy, 1e-9 * c.dy) << c.name;
    EXPECT_EQ(g.unit, c.unit) << c.name;
    EXPECT_NE(g.source.find(c.source), std::string::npos) << c.name << ": " << g.source;
  }
  // tifffile's default resolution (1, 1) of no unit gives no size
  TempDir folder;
  // A resolution of 1 without a unit is what the tool writes when it was told nothing, so it must
  // not be taken for a real size of 1.
  ASSERT_EQ(runPython(folder,
                      "import numpy as np, tifffile\n"
                      "tifffile.imwrite('plain.tif', np.ones((4, 7), 'float32'))\n")
                .status,
            0);
  EXPECT_FALSE(readOrFail(folder.file("plain.tif")).info.geometry.sized);
}

TEST(Hdf5Geometry, DimensionScalesAndCoordinatesAttributesGiveCells) {
  struct CASE {
    const char* name;
    const char* attach;  // Python lines tying x and y to the dataset d
    const char* source;
  };
  // The same coordinates are tied to the dataset in two ways. The attribute lists y before x,
  // while the source names x first, so its order is not simply copied.
  const CASE cases[] = {
      // libnetcdf opens a file of dimension scales: its reader reads them
      {"dimension scales",
       "    x.make_scale('x')\n    y.make_scale('y')\n"
       "    d.dims[1].attach_scale(x)\n    d.dims[0].attach_scale(y)\n",
       "coordinates x, y"},
      {"coordinates attribute", "    d.attrs['coordinates'] = 'y x'\n", "HDF5 coordinates x, y"},
  };
  for (const CASE& c : cases) {
    TempDir folder;
    const PYTHON_RUN run = runPython(folder, withScientificImports(std::string(R"(
with h5py.File('scaled.h5', 'w') as f:
    d = f.create_dataset('field', data=np.arange(28, dtype='float32').reshape(4, 7))
    x = f.create_dataset('x', data=3.0 + 0.5 * np.arange(7))
    y = f.create_dataset('y', data=np.array([8.0, 6.0, 4.0, 2.0]))
    x.attrs['units'] = 'm'
    y.attrs['units'] = 'm'
)") + c.attach));
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.output;
    // The file holds x and y as datasets too, so the name has to say which one is the field.
    const CELL_GEOMETRY g = readOrFail(folder.file("scaled.h5") + ":/field").info.geometry;
    ASSERT_TRUE(g.sized) << c.name << ": " << g.refused;
    EXPECT_EQ(g.unit, "m") << c.name;
    EXPECT_DOUBLE_EQ(g.dx, 0.5) << c.name;
    // The y values are 8, 6, 4, 2: a step of -2, and a size of 2.
    EXPECT_DOUBLE_EQ(g.dy, 2.0) << c.name;
    EXPECT_NE(g.source.find(c.source), std::string::npos) << c.name << ": " << g.source;
    double px = 0;
    double py = 0;
    // The x there is 3 + 0.5 * 6 = 6, and field row 3 is the file's row 0, where y is 8.
    cellPosition(g, 6, 3, px, py);  // the file's first row, last column
    EXPECT_DOUBLE_EQ(px, 6.0) << c.name;
    EXPECT_DOUBLE_EQ(py, 8.0) << c.name;
  }
}

TEST(GeometryWriters, FitsAndTiffKeepTheCellsForTheirToolsAndTheReader) {
  TempDir folder;
  FIELD_2D field(kWidth, kHeight);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      field(x, y) = static_cast<float>(10 * y + x);
    }
  }
  // An origin away from 0 and two unequal sizes, so that a writer that drops the origin or swaps
  // the sizes shows.
  CELL_GEOMETRY geometry = cellsOfSize(2.5, 0.5, "km", "--cell-size");
  geometry.originX = 100;
  geometry.originY = -4;
  // Both files go through the same writing and reading, with the kind taken from the file name,
  // and are then read by their own tools in one script below.
  for (const char* name : {"cells.fits", "cells.tif"}) {
    DATA_FILE_KIND kind;
    ASSERT_TRUE(dataFileKindOf(name, kind));
    FILE* file = std::fopen(folder.file(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string reason;
    EXPECT_TRUE(writeDataFile(file, kind, field, geometry, reason)) << reason;
    std::fclose(file);
    const CELL_GEOMETRY back = readOrFail(folder.file(name)).info.geometry;
    ASSERT_TRUE(back.sized) << name;
    EXPECT_DOUBLE_EQ(back.dx, 2.5) << name;
    EXPECT_DOUBLE_EQ(back.dy, 0.5) << name;
    EXPECT_EQ(back.unit, "km") << name;
    double px = 0;
    double py = 0;
    // The position is 100 + 3 * 2.5 = 107.5 and -4 + 2 * 0.5 = -3. For the TIFF this shows that
    // the origin is kept as well, which the resolution tags cannot hold.
    cellPosition(back, 3, 2, px, py);
    EXPECT_DOUBLE_EQ(px, 107.5) << name;
    EXPECT_DOUBLE_EQ(py, -3) << name;
  }
  const PYTHON_RUN run = runPython(folder, withScientificImports(R"(
import tifffile
from astropy.wcs import WCS
h = fits.getheader('cells.fits')
print(h['CDELT1'], h['CDELT2'], h['CUNIT1'], h['CUNIT2'])
print(*WCS(h).all_pix2world([[3, 2]], 0)[0])
p = tifffile.TiffFile('cells.tif').pages[0]
x = p.tags['XResolution'].value
y = p.tags['YResolution'].value
print(p.tags['ResolutionUnit'].value, x[0] / x[1], y[0] / y[1])
)"));
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream out(run.output);
  // The variables start at 0 and are read in the order the script prints them. If a word is
  // missing or of another kind, the rest stay 0 and the checks below fail.
  double cdelt1 = 0, cdelt2 = 0, wx = 0, wy = 0, xres = 0, yres = 0;
  std::string cunit1, cunit2;
  int resUnit = 0;
  out >> cdelt1 >> cdelt2 >> cunit1 >> cunit2 >> wx >> wy >> resUnit >> xres >> yres;
  EXPECT_EQ(cdelt1, 2.5);
  EXPECT_EQ(cdelt2, 0.5);
  EXPECT_EQ(cunit1, "km");
  EXPECT_EQ(cunit2, "km");
  EXPECT_NEAR(wx, 107.5, 1e-9);
  EXPECT_NEAR(wy, -3, 1e-9);
  EXPECT_EQ(resUnit, 3);  // per centimetre
  // The tags count cells per centimetre: 2.5 km are 2.5e5 cm, and 0.5 km are 0.5e5 cm. The
  // tolerance is one part in ten thousand, since TIFF keeps such small numbers as a fraction of
  // two 32-bit integers.
  EXPECT_NEAR(xres, 1 / 2.5e5, 1e-4 / 2.5e5);
  EXPECT_NEAR(yres, 1 / 0.5e5, 1e-4 / 0.5e5);
}

// One .npy is read three times: without a sidecar, with a good one, and with one that does not
// parse. The cells file is not touched in between, so the differences come from the sidecar alone.
TEST(GeometrySidecar, ANpyTakesItsSidecarAndABrokenOneSaysSo) {
  TempDir folder;
  FIELD_2D field(kWidth, kHeight);
  field(2, 1) = 1.0f;
  const std::string name = folder.file("cells.npy");
  FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::string reason;
  // This call gives no geometry, and the read that follows confirms that the file then has no cell
  // size.
  ASSERT_TRUE(writeDataFile(file, DATA_FILE_KIND::NPY, field, reason)) << reason;
  std::fclose(file);
  EXPECT_FALSE(readOrFail(name).info.geometry.sized);
  FILE* sidecar = std::fopen(geometrySidecarName(name).c_str(), "wb");
  ASSERT_NE(sidecar, nullptr);
  const std::string text = geometryText(cellsOfSize(0.1, 0.2, "um", "--cell-size"));
  std::fwrite(text.data(), 1, text.size(), sidecar);
  // Closed before the read, so that the reader finds the whole text.
  std::fclose(sidecar);
  const CELL_GEOMETRY g = readOrFail(name).info.geometry;
  ASSERT_TRUE(g.sized);
  // Equal and not only near, since the text form has to give back the same doubles.
  EXPECT_EQ(g.dx, 0.1);
  EXPECT_EQ(g.dy, 0.2);
  EXPECT_EQ(g.unit, "um");
  // The source names the sidecar, so a user can tell where the size came from.
  EXPECT_NE(g.source.find(geometrySidecarName(name)), std::string::npos) << g.source;
  // Opening it for writing empties the good text first, so only the broken line is left.
  sidecar = std::fopen(geometrySidecarName(name).c_str(), "wb");
  std::fputs("size one two\n", sidecar);
  std::fclose(sidecar);
  // readOrFail also checks that the read succeeds: a sidecar that does not parse must cost the
  // cell size and not the field.
  const CELL_GEOMETRY broken = readOrFail(name).info.geometry;
  EXPECT_FALSE(broken.sized);
  EXPECT_NE(broken.refused.find("cannot be read"), std::string::npos) << broken.refused;
}

}  // namespace
