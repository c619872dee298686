// Physical units in the real fieldexplorer and its session: the --profile
// CSV of an xarray netCDF grid in km (dx != dy) against numpy's own rings
// of physical frequency (fft2 + bincount on r = |(u / (W dx), v / (H dy))|),
// the same from --cell-size on a .npy, the saves that keep the cell size
// (FITS CDELT and CUNIT read by astropy, TIFF resolution by tifffile, the
// .npy's sidecar read back), the readout over astropy FITS files (a linear
// WCS, and a celestial TAN WCS whose RA and Dec must be astropy's), the
// Read line, and the must-fail rows of --cell-size and of unevenly spaced
// coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "EXPLORER_MEMORY.h"
#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"
#include "FILE_SUMMARY.h"
#include "POINTER_COMMANDS.h"
#include "READOUT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "explorer_run.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = FIELDEXPLORER_PATH;

// Takes the folder as a plain path, and it becomes the working directory, so file names in the
// arguments are relative to it.
RUN_RESULT explorer(const std::vector<std::string>& arguments, const std::string& folder) {
  return runProgram(kProgram, arguments, folder, {{"DISPLAY", ":7919"}});
}

// The scripts report through bare asserts: one that fails ends Python with a nonzero status and
// its message on stderr, so no closing call is needed. numpy is already imported for them as np.
RUN_RESULT python(const TempDir& folder, const std::string& script) {
  return runPythonCheck(folder.path(), "import numpy as np\n", script);
}

// The profile CSV `name` starts with the columns of cells of no size.
void expectCellsHeader(const TempDir& folder, const std::string& name) {
  // The whole line is compared, so an added frequency or wavelength column fails as surely as a
  // missing one. The name is pasted between single quotes in the script and must not contain one.
  const RUN_RESULT header = python(
      folder, "line = open('" + name +
                  "').readline().strip()\n"
                  "assert line == 'bin,radius,period,cells,mean_power,anisotropy_db', line\n");
  EXPECT_TRUE(header.exited && header.status == 0) << describeRun(header);
}

// A lopsided grid of noise, 12 x 8 cells of 2.5 x 1 km, its rows' y
// descending as a north-up grid's are; the same values as grid.npy.
const char* const kWriteGrid = R"PY(
import xarray as xr
rng = np.random.default_rng(7)
a = rng.standard_normal((8, 12)).astype('float32')
a[2, 3] += 4.0
x = 100.0 + 2.5 * np.arange(12)
y = 50.0 - 1.0 * np.arange(8)
v = xr.DataArray(a, dims=('y', 'x'), name='h',
                 coords={'x': ('x', x, {'units': 'km'}), 'y': ('y', y, {'units': 'km'})})
v.to_dataset().to_netcdf('grid.nc')
np.save('grid.npy', a)
)PY";

// numpy's profile of grid.npy in rings of physical frequency, checked
// against the CSV the script's CSV_NAME names.
const char* const kCheckProfile = R"PY(
import csv
a = np.load('grid.npy').astype(np.float64)
H, W = a.shape
dx, dy = 2.5, 1.0
F = np.fft.fft2(a)
u = np.fft.fftfreq(W) * W
v = np.fft.fftfreq(H) * H
fx = u[None, :] / (W * dx)
fy = v[:, None] / (H * dy)
r = np.sqrt(fx ** 2 + fy ** 2)
L = max(W * dx, H * dy)
b = np.floor(r * L + 0.5).astype(int)
power = np.abs(F) ** 2 / (W * H)
counts = np.bincount(b.ravel())
sums = np.bincount(b.ravel(), weights=power.ravel())
with open(CSV_NAME) as f:
    rows = list(csv.reader(f))
header = rows[0]
want = ['bin', 'radius', 'period', 'cells', 'mean_power', 'anisotropy_db',
        'frequency_per_km', 'wavelength_km']
assert header == want, header
got = rows[1:]
bins = [k for k in range(len(counts)) if counts[k] > 0]
assert [int(row[0]) for row in got] == bins, ([row[0] for row in got], bins)
for row in got:
    k = int(row[0])
    assert int(row[3]) == counts[k], (k, row[3], counts[k])
    mean = sums[k] / counts[k]
    assert abs(float(row[4]) - mean) <= 1e-4 * max(mean, 1e-3), (k, row[4], mean)
    assert abs(float(row[6]) - k / L) <= 1e-12, (k, row[6])
    assert abs(float(row[1]) - k / L) <= 1e-12, (k, row[1])
    if k == 0:
        assert row[7] == 'inf' and row[2] == 'inf', row
    else:
        assert abs(float(row[7]) - L / k) <= 1e-9 * L / k, (k, row[7])
# dx != dy gives rings other than those in cycles per cell, which a profile
# that ignored the cell size would have made
pixel = np.floor(np.sqrt((u[None, :] / W) ** 2 + (v[:, None] / H) ** 2) * max(W, H) + 0.5)
cellCounts = np.bincount(pixel.astype(int).ravel())
assert len(cellCounts) != len(counts) or (cellCounts != counts).any()
print('profile ok')
)PY";

// The same numbers reach the program in two ways, through netCDF coordinates and through
// --cell-size, and both CSVs must pass one check.
TEST(PhysicalUnits, ProfileOfAKmGridIsInRingsOfPhysicalFrequencyAsNumpyMakesThem) {
  TempDir folder;
  // The 12 x 8 cells of 2.5 x 1 km make a field of 30 x 8 km, so ring k lies at k / 30 cycles per
  // km. One step in v is 1/8 per km, 3.75 + 0.5, ring 4. Counted in cells, the same step would be
  // 12 / 8 + 0.5, ring 2, so a profile that ignores the cell size cannot pass.
  const RUN_RESULT written = python(folder, kWriteGrid);
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  // the file's coordinates, then --cell-size on the bare array
  const RUN_RESULT fromFile = explorer({"grid.nc", "--profile", "file.csv"}, folder.path());
  ASSERT_TRUE(fromFile.exited && fromFile.status == 0) << describeRun(fromFile);
  // The y coordinates fall by 1 km a row, yet the size is reported as 1: the sign of the step
  // gives a direction and is not part of the cell size.
  EXPECT_NE(fromFile.out.find("cells 2.5 x 1 km (netCDF coordinates x, y)"), std::string::npos)
      << describeRun(fromFile);
  // In "2.5:1km" the width comes first, then the height, and the unit at the end holds for both.
  const RUN_RESULT fromOption =
      explorer({"grid.npy", "--cell-size", "2.5:1km", "--profile", "option.csv"}, folder.path());
  ASSERT_TRUE(fromOption.exited && fromOption.status == 0) << describeRun(fromOption);
  EXPECT_NE(fromOption.out.find("cells 2.5 x 1 km (--cell-size)"), std::string::npos)
      << describeRun(fromOption);
  for (const char* name : {"file.csv", "option.csv"}) {
    // CSV_NAME has to be assigned ahead of the shared script, which opens the file of that name.
    // Besides the values, the script checks that the listed bins are exactly the rings that
    // contain cells, so empty rings must be left out.
    const RUN_RESULT check =
        python(folder, std::string("CSV_NAME = '") + name + "'\n" + kCheckProfile);
    EXPECT_TRUE(check.exited && check.status == 0) << name << "\n" << describeRun(check);
  }
  // without a cell size the CSV stays in cells, its columns as ever
  const RUN_RESULT bare = explorer({"grid.npy", "--profile", "bare.csv"}, folder.path());
  ASSERT_TRUE(bare.exited && bare.status == 0) << describeRun(bare);
  expectCellsHeader(folder, "bare.csv");
}

TEST(PhysicalUnits, SavesKeepTheCellSizeWhereTheirToolsAndTheReaderFindIt) {
  TempDir folder;
  const RUN_RESULT written = python(folder, kWriteGrid);
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  // Three of the saves are the picture, one for each way of storing a cell size; the fourth is a
  // spectrum, whose cells have no size in km.
  const RUN_RESULT saved =
      explorer({"grid.npy", "--cell-size", "2.5:1km", "--save", "picture=out.fits", "--save",
                "picture=out.tif", "--save", "picture=out.npy", "--save", "magnitude=mag.npy"},
               folder.path());
  ASSERT_TRUE(saved.exited && saved.status == 0) << describeRun(saved);
  // TIFF stores resolution as a fraction of pixels per unit, so a larger cell gives a smaller
  // number: 2.5 km is 2.5e5 cm, hence 4e-6 pixels per centimetre across.
  const RUN_RESULT check = python(folder, R"PY(
import os, tifffile
from astropy.io import fits
h = fits.getheader('out.fits')
assert (h['CDELT1'], h['CDELT2'], h['CUNIT1'], h['CUNIT2']) == (2.5, 1.0, 'km', 'km'), repr(h)
p = tifffile.TiffFile('out.tif').pages[0]
x = p.tags['XResolution'].value
y = p.tags['YResolution'].value
assert p.tags['ResolutionUnit'].value == 3
# pixels per centimetre: 1 / 2.5 km and 1 / 1 km
assert abs(x[0] / x[1] - 1 / 2.5e5) < 1e-9 and abs(y[0] / y[1] - 1 / 1e5) < 1e-9, (x, y)
assert os.path.exists('out.npy.cells')
# a spectrum view's cells are not the picture's: no sidecar
assert not os.path.exists('mag.npy.cells')
print('saves ok')
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describeRun(check);
  // The files are opened again without --cell-size, so the size can come only from the file itself
  // or, for out.npy, from the sidecar next to it.
  for (const char* name : {"out.fits", "out.tif", "out.npy"}) {
    const RUN_RESULT again = explorer({name, "--profile", "again.csv"}, folder.path());
    ASSERT_TRUE(again.exited && again.status == 0) << describeRun(again);
    // The text is matched without the source in brackets that follows it, since that depends on
    // the format.
    EXPECT_NE(again.out.find("cells 2.5 x 1 km"), std::string::npos) << name << describeRun(again);
  }
}

// A stack goes into one file here, so a single sidecar has to serve all three frames.
TEST(PhysicalUnits, AStackSavedAsOneNpyKeepsTheCellSizeInItsSidecar) {
  TempDir folder;
  const RUN_RESULT written = python(folder, R"PY(
rng = np.random.default_rng(5)
np.save('frames.npy', rng.standard_normal((3, 4, 6)).astype('float32'))
)PY");
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  const RUN_RESULT saved = explorer(
      {"frames.npy", "--cell-size", "0.5:2um", "--save", "picture=all.npy"}, folder.path());
  ASSERT_TRUE(saved.exited && saved.status == 0) << describeRun(saved);
  const RUN_RESULT again = explorer({"all.npy", "--profile", "p.csv"}, folder.path());
  ASSERT_TRUE(again.exited && again.status == 0) << describeRun(again);
  // The reread names both where the size first came from and the sidecar that kept it, so a user
  // can tell it from a size given on the present command line.
  EXPECT_NE(again.out.find("cells 0.5 x 2 um (--cell-size, kept in all.npy.cells)"),
            std::string::npos)
      << describeRun(again);
  // The saved values must be unchanged by having a cell size. Only the end of the header is
  // checked, where the unit forms part of the two column names.
  const RUN_RESULT check = python(folder, R"PY(
np.testing.assert_array_equal(np.load('all.npy'), np.load('frames.npy'))
line = open('p.csv').readline().strip()
assert line.endswith(',frequency_per_um,wavelength_um'), line
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describeRun(check);
}

// An uneven axis is not an error: the run succeeds, says why there are no physical units and falls
// back to cells.
TEST(PhysicalUnits, UnevenlySpacedCoordinatesGiveNoCellSizeAndSaySo) {
  TempDir folder;
  // The steps of lon are 1, 1, 2, 4, 1, 1, 1, so its first and last steps agree and a look at the
  // ends alone would take it for even. lat is evenly spaced, which shows that one bad axis is
  // enough to refuse the units.
  const RUN_RESULT written = python(folder, R"PY(
import xarray as xr
lon = np.array([0.0, 1.0, 2.0, 4.0, 8.0, 9.0, 10.0])
v = xr.DataArray(np.arange(28, dtype='float32').reshape(4, 7), dims=('lat', 'lon'), name='t',
                 coords={'lon': ('lon', lon, {'units': 'degrees_east'}),
                         'lat': ('lat', np.arange(4.0), {'units': 'degrees_north'})})
v.to_dataset().to_netcdf('uneven.nc')
)PY");
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  const RUN_RESULT run = explorer({"uneven.nc", "--profile", "p.csv"}, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describeRun(run);
  EXPECT_NE(run.out.find("lon is unevenly spaced"), std::string::npos) << describeRun(run);
  EXPECT_NE(run.out.find("frequency units refused"), std::string::npos) << describeRun(run);
  expectCellsHeader(folder, "p.csv");
}

TEST(PhysicalUnits, MalformedCellSizesAreUsageErrorsWritingNothing) {
  // The values include zero or a negative size, a unit without a number, a colon with nothing
  // after it, an unknown unit and a good width with a zero height. "nan" needs care of its own,
  // because it compares false with everything and so slips past a test such as size <= 0.
  const std::vector<std::string> bad = {"0", "-1km", "km", "2:", "1parsec", "2:0", "", "nan"};
  for (const std::string& value : bad) {
    TempDir folder;
    const RUN_RESULT written = python(folder, "np.save('in.npy', np.ones((3, 5), 'float32'))\n");
    ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
    const RUN_RESULT run =
        explorer({"in.npy", "--cell-size", value, "--profile", "p.csv"}, folder.path());
    EXPECT_TRUE(run.exited && run.status == 2) << "'" << value << "' " << describeRun(run);
    EXPECT_NE(run.err.find("--cell-size"), std::string::npos) << describeRun(run);
    EXPECT_NE(run.err.find("usage: fieldexplorer"), std::string::npos) << describeRun(run);
    // The exact listing proves that no p.csv was started. check.py is in it because the Python run
    // that made in.npy leaves its script in the folder.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"check.py", "in.npy"})) << value;
  }
  // This folder is empty, so in.npy does not exist. Status 2 with the message about the repeated
  // option therefore shows that the arguments are judged before the input is opened.
  TempDir folder;
  const RUN_RESULT twice =
      explorer({"in.npy", "--cell-size", "1km", "--cell-size", "2km"}, folder.path());
  EXPECT_TRUE(twice.exited && twice.status == 2) << describeRun(twice);
  EXPECT_NE(twice.err.find("--cell-size given twice"), std::string::npos) << describeRun(twice);
}

// ---- the readout, through the session as a front end asks for it ----

// The readout at cell (x, y) of the pane.
std::string readoutAt(const EXPLORER_SESSION& session, int pane, int x, int y) {
  // Builds a viewer with nothing set but the pointer, so the readout depends on the session and
  // the position alone. The tests below use pane 0 for the picture and pane 1 for its spectrum.
  EXPLORER_VIEWER viewer;
  viewer.pointerPane = pane;
  // Half a cell is added to point at the middle of the cell, where rounding cannot tip the
  // position into a neighbour.
  viewer.pointerX = x + 0.5;
  viewer.pointerY = y + 0.5;
  return pointerReadout(session, viewer);
}

// Registers the scientific formats before loading, as the tests hand it FITS files. The session
// belongs to the caller and is filled in place; a failed load is reported with the reader's own
// message.
void loadInto(EXPLORER_SESSION& session, const std::string& name) {
  addScientificFormats();
  std::string error;
  ASSERT_TRUE(session.model.load(name, error, kBaseBytesPerCell)) << error;
}

// Cells probed: corners and inner cells of a 7 x 4 image, x != y.
const int kProbes[][2] = {{0, 0}, {6, 0}, {0, 3}, {6, 3}, {2, 1}, {5, 2}};

TEST(PhysicalReadout, CelestialFitsGivesRaAndDecAsAstropyWithFitsRowsFromTheBottom) {
  TempDir folder;
  // The WCS is built again from the header of the written file, so the expected positions come
  // from the same keywords the program reads, including any rounding in them. CRPIX counts pixels
  // from 1, while pixel_to_world counts from 0, as the probes do.
  const RUN_RESULT written = python(folder, R"PY(
from astropy.io import fits
from astropy.wcs import WCS
w = WCS(naxis=2)
w.wcs.ctype = ['RA---TAN', 'DEC--TAN']
w.wcs.crpix = [2.0, 3.5]
w.wcs.crval = [83.63, 22.01]
w.wcs.cdelt = [-0.004, 0.003]
a = np.arange(28, dtype='float32').reshape(4, 7)
fits.PrimaryHDU(a, header=w.to_header()).writeto('sky.fits')
w = WCS(fits.getheader('sky.fits'))
for x, y in [(0, 0), (6, 0), (0, 3), (6, 3), (2, 1), (5, 2)]:
    c = w.pixel_to_world(x, y)
    print(repr(c.ra.deg), repr(c.dec.deg), a[y, x])
)PY");
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  std::istringstream sky(written.out);
  EXPLORER_SESSION session;
  loadInto(session, folder.file("sky.fits"));
  for (const auto& p : kProbes) {
    double ra = 0, dec = 0, value = 0;
    // Fails if the script printed fewer lines than there are probes, instead of comparing with
    // leftover zeros.
    ASSERT_TRUE(static_cast<bool>(sky >> ra >> dec >> value)) << written.out;
    const std::string line = readoutAt(session, 0, p[0], p[1]);
    // the value at the cell: numpy's a[y, x], FITS's first row at the bottom
    char cell[64];
    // Six significant digits are the format the readout is expected to use; cell (2, 1) holds 1 *
    // 7 + 2, so its line starts with "cell (2, 1) value 9".
    std::snprintf(cell, sizeof(cell), "cell (%d, %d) value %.6g", p[0], p[1], value);
    // rfind from position 0 can match only at the very start, so this is a test of the prefix.
    EXPECT_EQ(line.rfind(cell, 0), 0u) << line;
    EXPECT_NE(line.find("RA "), std::string::npos) << line;
    // The search starts at "Dec " to pass over the earlier bracket of "cell (x, y)" and reach the
    // one with the decimal degrees. If "Dec " is absent, the second find starts at npos and also
    // fails, which the next line catches.
    const size_t open = line.find('(', line.find("Dec "));
    ASSERT_NE(open, std::string::npos) << line;
    double gotRa = 0, gotDec = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + open, "(%lf, %lf deg)", &gotRa, &gotDec), 2) << line;
    // 2e-6 degrees is about 0.007 arcseconds, far below the cell steps of 0.003 and 0.004 degrees,
    // so an error of one cell or half a cell cannot pass.
    EXPECT_NEAR(gotRa, ra, 2e-6) << line;
    EXPECT_NEAR(gotDec, dec, 2e-6) << line;
  }
}

TEST(PhysicalReadout, LinearWcsAndCellSizeGivePositionsAndFrequenciesInTheUnit) {
  TempDir folder;
  // With the reference pixel at 1, which is cell 0, the positions are X = 10 + 0.5 x and Y = 20 +
  // 2 y, so cell (6, 3) lies at 13 and 26 um.
  const RUN_RESULT written = python(folder, R"PY(
from astropy.io import fits
from astropy.wcs import WCS
h = fits.PrimaryHDU(np.arange(28, dtype='float32').reshape(4, 7))
for key, value in [('CTYPE1', 'X'), ('CTYPE2', 'Y'), ('CRPIX1', 1.0), ('CRPIX2', 1.0),
                   ('CRVAL1', 10.0), ('CRVAL2', 20.0), ('CDELT1', 0.5), ('CDELT2', 2.0),
                   ('CUNIT1', 'um'), ('CUNIT2', 'um')]:
    h.header[key] = value
h.writeto('lin.fits')
w = WCS(h.header)
for x, y in [(0, 0), (6, 0), (0, 3), (6, 3), (2, 1), (5, 2)]:
    print(*w.all_pix2world([[x, y]], 0)[0])
)PY");
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  std::istringstream world(written.out);
  EXPLORER_SESSION session;
  loadInto(session, folder.file("lin.fits"));
  EXPECT_NE(describeRead("lin.fits", session.model).find("cells 0.5 x 2 um (FITS CDELT)"),
            std::string::npos)
      << describeRead("lin.fits", session.model);
  for (const auto& p : kProbes) {
    double wx = 0, wy = 0;
    ASSERT_TRUE(static_cast<bool>(world >> wx >> wy)) << written.out;
    const std::string line = readoutAt(session, 0, p[0], p[1]);
    double gx = 0, gy = 0;
    const size_t at = line.find("; X ");
    ASSERT_NE(at, std::string::npos) << line;
    // Both numbers convert only if the unit after X matches too, so a count of 2 checks the form
    // of the text as well as its values.
    ASSERT_EQ(std::sscanf(line.c_str() + at, "; X %lf um, Y %lf um", &gx, &gy), 2) << line;
    EXPECT_NEAR(gx, wx, 1e-9) << line;
    EXPECT_NEAR(gy, wy, 1e-9) << line;
  }
  // over the spectrum: u / (W dx) and v / (H dy) in cycles per um, the
  // wavelength their radius's inverse; each cell against its own u and v
  for (const auto& p : kProbes) {
    const std::string line = readoutAt(session, 1, p[0], p[1]);
    // u and v come from the model's own spectrum, so this test does not need to know where zero
    // frequency is drawn. What it checks is the step from cycles per field to cycles per um.
    const FREQUENCY_READOUT r = frequencyReadout(session.model.analysedSpectrum(), p[0], p[1]);
    // The field is 7 * 0.5 = 3.5 um wide and 4 * 2 = 8 um high, so u = 1 is about 0.286 cycles per
    // um and v = 1 is 0.125.
    const double fx = r.u / (7 * 0.5);
    const double fy = r.v / (4 * 2.0);
    double gx = 0, gy = 0;
    const size_t at = line.find("; fx ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "; fx %lf fy %lf cycles/um", &gx, &gy), 2) << line;
    // The readout is rounded text, so the tolerance is relative; the small constant keeps it above
    // zero where the frequency itself is zero.
    EXPECT_NEAR(gx, fx, 1e-5 * std::fabs(fx) + 1e-12) << line;
    EXPECT_NEAR(gy, fy, 1e-5 * std::fabs(fy) + 1e-12) << line;
    const double radius = std::hypot(fx, fy);
    // At zero frequency the wavelength is infinite and 1 / radius has no use as a reference, so
    // the comparison is left out.
    if (radius > 0) {
      double wavelength = 0;
      const size_t w = line.find("wavelength ");
      ASSERT_NE(w, std::string::npos) << line;
      ASSERT_EQ(std::sscanf(line.c_str() + w, "wavelength %lf um", &wavelength), 1) << line;
      EXPECT_NEAR(wavelength, 1 / radius, 1e-5 / radius) << line;
    }
  }
  // --cell-size over the file's
  session.model.setCellGeometry(cellsOfSize(3, 0.25, "mm", "--cell-size"));
  // Positions now start from 0 at cell 0 and no longer from CRVAL: 2 * 3 gives 6 mm and 3 * 0.25
  // gives 0.75 mm. The labels turn from X and Y into x and y.
  const std::string over = readoutAt(session, 0, 2, 3);
  EXPECT_NE(over.find("; x 6 mm, y 0.75 mm"), std::string::npos) << over;
  EXPECT_NE(describeRead("lin.fits", session.model).find("cells 3 x 0.25 mm (--cell-size)"),
            std::string::npos);
}

TEST(PhysicalReadout, CellsOfNoSizeReadAsEver) {
  TempDir folder;
  const RUN_RESULT written = python(folder,
                                    "np.save('a.npy', np.arange(28, dtype='float32')"
                                    ".reshape(4, 7))\n");
  ASSERT_TRUE(written.exited && written.status == 0) << describeRun(written);
  EXPLORER_SESSION session;
  loadInto(session, folder.file("a.npy"));
  // Cell y counts from the bottom while row 0 of a .npy is the top, so y = 1 of 4 rows is row 2,
  // and 2 * 7 + 2 = 16. The comparison is of the whole line, so any position added after the value
  // would fail.
  EXPECT_EQ(readoutAt(session, 0, 2, 1), "cell (2, 1) value 16");
  // Over the spectrum the line must be just the plain frequency text, with no physical part
  // appended to it.
  EXPECT_EQ(readoutAt(session, 1, 2, 1),
            describeFrequency(frequencyReadout(session.model.analysedSpectrum(), 2, 1)));
  EXPECT_EQ(describeRead("a.npy", session.model).find("; cells"), std::string::npos);
}

}  // namespace
