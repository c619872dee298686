// Views saved as data (.npy, .tif, .fits) by the real fieldexplorer,
// read back and checked by numpy, tifffile and astropy (/usr/bin/python3)
// against what those compute themselves: the picture's array as the input
// file holds it, np.fft.fftshift(np.fft.fft2(A)) of it (missing cells filled
// with the mean of the finite ones), the Gaussian low pass written out in
// numpy, and the rows of each format's orientation. The `w` key writes the
// values of both panes as .npy beside its PNGs. A netCDF-4 file as xarray
// writes one (a (time, lat, lon) variable packed as int16 with
// scale_factor, add_offset and _FillValue) gives the values xarray decodes.
//
// These need the NumPy, TIFF and FITS readers and writers of the formats
// library (formats/*_FORMAT.cpp): until they are in, every DataExport test
// fails at the write or the read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_MEMORY.h"
#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_KEYS.h"
#include "explorer_run.h"
#include "fft_reference.h"
#include "file_bytes.h"
#include "robust_support.h"
#include "temp_dir.h"

namespace {

// These tests check the data files fieldexplorer saves against an independent computation in
// Python. Most of them work in one fresh temporary folder: an input file is written there, the
// program saves views beside it, and a second script reads input and output back and recomputes
// what the output should hold. The scripts collect mismatches in a list, and finish() turns that
// list into the exit status the C++ side asserts on. The `w` key test drives a session inside the
// test process instead. The netCDF tests share one script prefix that both writes the stack and
// decodes it.
const std::string kProgram = FIELDEXPLORER_PATH;

// Failure text for any run, of the program or of Python. The mismatches that finish() prints reach
// the test log only through the stdout part.
std::string describe(const RUN_RESULT& run) {
  return "status " + std::to_string(run.status) + (run.exited ? "" : " (did not exit)") +
         "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}

// The folder is the working folder of the run, so the tests pass bare file names. DISPLAY is
// fixed, so the result does not depend on the desktop of whoever runs the tests.
RUN_RESULT explorer(const std::vector<std::string>& arguments, const std::string& folder) {
  return runProgram(kProgram, arguments, folder, {{"DISPLAY", ":7919"}});
}

// Runs `script` (the shared checks first) with /usr/bin/python3 in the folder.
RUN_RESULT python(const TempDir& folder, const std::string& script) {
  // same() checks in stages: shape, NaN places, infinite cells exactly, then the largest error of
  // the finite cells. It tests `not error <= tolerance`, so a NaN error fails too. same_angle()
  // wraps the difference through exp(1j * d), so angles just either side of pi count as close.
  // Cells below 1e-6 of the peak must be exactly 0, those above 1e-3 must match, and those between
  // are only held to the range. filled() also returns a mask of 1 and NaN; multiplying by it puts
  // the missing cells back.
  const std::string common = R"PY(
import sys
import numpy as np
failures = []

def same(name, got, want, tolerance=0.0):
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    if got.shape != want.shape:
        failures.append(f"{name}: shape {got.shape}, wanted {want.shape}")
        return
    if not np.array_equal(np.isnan(got), np.isnan(want)):
        failures.append(f"{name}: NaN at {np.argwhere(np.isnan(got)).tolist()}, wanted at "
                        f"{np.argwhere(np.isnan(want)).tolist()}")
        return
    shown = ~np.isnan(want)
    infinite = shown & ~np.isfinite(want)
    if not np.array_equal(got[infinite], want[infinite]):
        failures.append(f"{name}: infinite cells differ")
    finite = shown & np.isfinite(want)
    error = np.abs(got[finite] - want[finite]).max() if finite.any() else 0.0
    if not error <= tolerance:
        failures.append(f"{name}: off by {error} (tolerance {tolerance})\ngot\n{got}\nwanted\n{want}")

def same_angle(name, got, spectrum):
    got = np.asarray(got, dtype=np.float64)
    top = np.abs(spectrum).max()
    tiny = np.abs(spectrum) < 1e-6 * top
    if got.shape != spectrum.shape:
        failures.append(f"{name}: shape {got.shape}")
        return
    if np.any(got[tiny] != 0) or np.any(got < -np.pi - 1e-6) or np.any(got > np.pi + 1e-6):
        failures.append(f"{name}: angles out of (-pi, pi] or not 0 where |F| is tiny")
    clear = np.abs(spectrum) > 1e-3 * top
    error = np.abs(np.angle(np.exp(1j * (got - np.angle(spectrum)))))[clear].max()
    if not error < 1e-4:
        failures.append(f"{name}: angles off by {error}")

def filled(a):
    a = np.array(a, dtype=np.float64)
    missing = ~np.isfinite(a)
    a[missing] = a[~missing].mean()
    return a, np.where(missing, np.nan, 1.0)

def shifted_spectrum(a):
    return np.fft.fftshift(np.fft.fft2(a))

def load_npy(name):
    a = np.load(name)
    if a.dtype != np.float32:
        failures.append(f"{name}: dtype {a.dtype}")
    return a

def finish():
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)
)PY";
  // A script has to end with finish(). Without it Python exits with 0 and recorded failures go
  // unseen.
  return runPythonCheck(folder.path(), common, script);
}

// Each name is both the view asked for and the stem of its .npy file. The check script below loads
// the files by these same names, so a view added here also needs a line there, or it is saved
// without being checked.
const char* const kEveryView[] = {"picture",  "filtered",  "difference", "windowed",
                                  "periodic", "smooth",    "magnitude",  "phase",
                                  "real",     "imaginary", "mask",       "weighted"};

// The sides are unequal and the missing cells sit at lopsided places, so a transposed or flipped
// array cannot pass. The infinite cell tells two rules apart: the picture keeps it as infinity,
// while the filtered, difference and windowed views have NaN there because the mask counts every
// non-finite cell as missing.
TEST(DataExport, EveryViewSavedAsNpyFromANumpyFileIsWhatNumpyComputes) {
  TempDir folder;
  const RUN_RESULT input = python(folder, R"PY(
rng = np.random.default_rng(5)
a = (rng.random((5, 7)) * 4 - 1).astype(np.float32)   # 5 rows of 7, first row the top
a[0, 1] = np.nan
a[4, 6] = np.nan
a[2, 3] = np.inf
np.save("in.npy", a)
finish()
)PY");
  ASSERT_TRUE(input.exited && input.status == 0) << describe(input);
  // A low pass of 3 means a Gaussian of sigma 1/3 cycle per cell in the spectrum. The weight is 1
  // at the centre, exp(-0.5) = 0.607 at radius 1/3, and about 0.21 at the farthest corner of this
  // 5 x 7 field, where the radius is hypot(3/7, 2/5) = 0.586.
  std::vector<std::string> arguments = {"--lowpass", "3"};
  for (const char* view : kEveryView)
    arguments.push_back(std::string("--save=") + view + "=" + view + ".npy");
  arguments.push_back("in.npy");
  const RUN_RESULT run = explorer(arguments, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  // The spectrum tolerances are scaled by the peak |F|, because the saved values are float32 and
  // their error grows with the size of the numbers. The periodic and smooth parts are tested only
  // through their sum, which has to give the filled field back. With no analysis window chosen,
  // the windowed view is just the field less its mean.
  const RUN_RESULT check = python(folder, R"PY(
a = np.load("in.npy").astype(np.float64)
f, shown = filled(a)
h, w = a.shape
F = shifted_spectrum(f)
top = np.abs(F).max()
radius = np.hypot(np.fft.fftshift(np.fft.fftfreq(w))[None, :],
                  np.fft.fftshift(np.fft.fftfreq(h))[:, None])
weights = np.exp(-radius ** 2 / (2 * (1 / 3) ** 2))
g = np.fft.ifft2(np.fft.ifftshift(F * weights)).real
same("picture", load_npy("picture.npy"), a.astype(np.float32))
same("filtered", load_npy("filtered.npy"), g * shown, 1e-5)
same("difference", load_npy("difference.npy"), (f - g) * shown, 1e-5)
same("windowed", load_npy("windowed.npy"), (f - f.mean()) * shown, 1e-5)
p = load_npy("periodic.npy").astype(np.float64)
s = load_npy("smooth.npy").astype(np.float64)
same("periodic + smooth", p + s, f * shown, 1e-4)
same("magnitude", load_npy("magnitude.npy"), np.abs(F), 1e-5 * top)
same("real", load_npy("real.npy"), F.real, 1e-5 * top)
same("imaginary", load_npy("imaginary.npy"), F.imag, 1e-5 * top)
same_angle("phase", load_npy("phase.npy"), F)
same("mask", load_npy("mask.npy"), weights, 1e-6)
same("weighted", load_npy("weighted.npy"), np.abs(F * weights), 1e-5 * top)
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

// FITS counts rows from the bottom and .npy here from the top, so the same view has to come out in
// two row orders.
TEST(DataExport, FitsInputGivesItsArrayInFitsAndUpsideDownInNpy) {
  TempDir folder;
  const RUN_RESULT input = python(folder, R"PY(
from astropy.io import fits
rng = np.random.default_rng(9)
b = (rng.random((4, 9)) * 10).astype(np.float32)   # 4 rows of 9, first row the bottom
b[1, 7] = np.nan
fits.PrimaryHDU(b).writeto("in.fits")
finish()
)PY");
  ASSERT_TRUE(input.exited && input.status == 0) << describe(input);
  // One view may be saved several times in a run, each file in the format of its own ending. The
  // upper case .FITS and the short .fts check that these spellings are recognised as well.
  const RUN_RESULT run = explorer(
      {"--save", "picture=p.fits", "--save", "picture=p.npy", "--save", "real=r.fits", "--save",
       "real=r.npy", "--save", "phase=ph.FITS", "--save", "imaginary=i.fts", "in.fits"},
      folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  // Fn is computed from the flipped cells and not by flipping F. Reversing the rows mirrors the
  // vertical frequencies and also multiplies each by a phase factor, so the real part of one is
  // not an upside-down copy of the other. The pictures are compared with tolerance 0, since
  // float32 cells survive both formats unchanged.
  const RUN_RESULT check = python(folder, R"PY(
from astropy.io import fits
b = fits.getdata("in.fits").astype(np.float64)
f, shown = filled(b)
F = shifted_spectrum(f)
Fn = shifted_spectrum(np.flipud(f))
top = np.abs(F).max()
same("picture.fits", fits.getdata("p.fits"), b)
same("picture.npy", load_npy("p.npy"), np.flipud(b))
same("real.fits", fits.getdata("r.fits"), F.real, 1e-5 * top)
same("real.npy", load_npy("r.npy"), Fn.real, 1e-5 * top)
same_angle("phase.FITS", fits.getdata("ph.FITS"), F)
same("imaginary.fts", fits.getdata("i.fts"), F.imag, 1e-5 * top)
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

TEST(DataExport, TiffOfARawFieldHoldsThePictureTopRowFirst) {
  TempDir folder;
  const FIELD_2D cells = lopsidedField(7, 6, 3);
  // The raw file holds doubles, so the float cells are widened. The copy is also where the hole is
  // made.
  std::vector<double> values(cells.data(), cells.data() + cells.totalCells());
  // Column 5 of row 2 counted from the bottom, index 19. In the 6-row picture that is row 5 - 2 =
  // 3 from the top, so an image written upside down shows its NaN in the wrong row.
  values[2 * 7 + 5] = std::numeric_limits<double>::quiet_NaN();
  writeBytes(folder.file("in.field"), rawFieldFile(7, 6, values));
  const RUN_RESULT run = explorer({"--save", "picture=p.tif", "--save", "imaginary=i.TIFF",
                                   "--save", "difference=d.tiff", "in.field"},
                                  folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  // The offset of 8 bytes skips the width and height, two int32 values ahead of the cells. No
  // filter is given, so the difference view must be 0 everywhere except at the hole, which 0 *
  // shown turns into NaN.
  const RUN_RESULT check = python(folder, R"PY(
import tifffile
raw = np.fromfile("in.field", dtype=np.float64, offset=8)
w, h = np.fromfile("in.field", dtype=np.int32, count=2)
a = np.flipud(raw.reshape(h, w))   # the raw field's row 0 is the bottom
f, shown = filled(a)
F = shifted_spectrum(f)
same("picture.tif", tifffile.imread("p.tif"), a.astype(np.float32))
same("imaginary.TIFF", tifffile.imread("i.TIFF"), F.imag, 1e-5 * np.abs(F).max())
same("difference.tiff", tifffile.imread("d.tiff"), 0 * shown, 1e-5)
if tifffile.imread("p.tif").dtype != np.float32:
    failures.append("picture.tif is not float32")
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

TEST(DataExport, TheAnalysisWindowAppliesToSavedSpectraAsToTheirPngs) {
  TempDir folder;
  FIELD_2D cells = lopsidedField(8, 5, 30);
  std::vector<double> values(cells.data(), cells.data() + cells.totalCells());
  // Column 1 of row 3 from the bottom, which is row 1 from the top of the 5-row picture.
  values[3 * 8 + 1] = std::numeric_limits<double>::quiet_NaN();
  writeBytes(folder.file("in.field"), rawFieldFile(8, 5, values));
  const RUN_RESULT run = explorer({"--window", "hann", "--save", "magnitude=m.npy", "--save",
                                   "windowed=w.npy", "--save", "real=r.npy", "in.field"},
                                  folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  // The order matters: the mean is taken off first and the window multiplied in afterwards.
  // Filling a hole with the mean leaves the mean unchanged, so the filled cell becomes 0 and adds
  // nothing to the spectrum. np.hanning is the symmetric window, for 5 rows 0, 0.5, 1, 0.5, 0, so
  // the border cells are 0 as well.
  const RUN_RESULT check = python(folder, R"PY(
raw = np.fromfile("in.field", dtype=np.float64, offset=8)
w, h = np.fromfile("in.field", dtype=np.int32, count=2)
a = np.flipud(raw.reshape(h, w))
f, shown = filled(a)
windowed = (f - f.mean()) * np.outer(np.hanning(h), np.hanning(w))
F = shifted_spectrum(windowed)
top = np.abs(F).max()
same("windowed", load_npy("w.npy"), windowed * shown, 1e-6)
same("magnitude", load_npy("m.npy"), np.abs(F), 1e-5 * top)
same("real", load_npy("r.npy"), F.real, 1e-5 * top)
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

// The working folder of the test process, changed for one test.
class WORKING_FOLDER {
 public:
  explicit WORKING_FOLDER(const std::string& path) {
    // With a null buffer getcwd allocates the string itself, so it is copied and then freed here.
    // If it fails, the previous folder falls back to ".".
    char* here = getcwd(nullptr, 0);
    _previous = here != nullptr ? here : ".";
    std::free(here);
    _changed = chdir(path.c_str()) == 0;
  }
  ~WORKING_FOLDER() {
    // Goes back only if the constructor really moved. Failing to return aborts the whole process,
    // because every later test would otherwise run in the wrong folder.
    if (_changed && chdir(_previous.c_str()) != 0)
      std::abort();
  }
  // The constructor does not report a failed chdir, so a test must ask before it writes files by
  // relative name.
  bool changed() const { return _changed; }

 private:
  std::string _previous;
  bool _changed = false;
};

TEST(DataExport, WindowSaveWritesBothPanesValuesAsNpy) {
  TempDir folder;
  FIELD_2D cells = lopsidedField(6, 5, 12);
  cells(4, 1) = std::numeric_limits<float>::quiet_NaN();
  std::vector<double> values(cells.data(), cells.data() + cells.totalCells());
  writeBytes(folder.file("in.field"), rawFieldFile(6, 5, values));
  {
    // The key writes under fixed relative names, so the process itself has to stand in the
    // temporary folder. The enclosing block ends before the files are read, which restores the old
    // folder even when an assertion leaves the test early.
    WORKING_FOLDER here(folder.path());
    ASSERT_TRUE(here.changed());
    EXPLORER_SESSION session;
    EXPLORER_VIEWER viewer;
    std::string error;
    ASSERT_TRUE(session.model.load("in.field", error, windowBytesPerCell())) << error;
    // The two panes get views of different kinds, so swapped files would fail: the space file must
    // hold the cells and the spectrum file the angles.
    session.spaceView = VIEW::PICTURE;
    session.spectrumView = VIEW::PHASE;
    ASSERT_TRUE(runKey(session, viewer, 'w').known);
  }
  // The PNGs are only required not to be empty; the values in the .npy files are compared below.
  for (const char* name : {"explorer_space_1.png", "explorer_space_1.npy",
                           "explorer_spectrum_1.png", "explorer_spectrum_1.npy"})
    EXPECT_FALSE(readBytes(folder.file(name)).empty()) << name;
  const RUN_RESULT check = python(folder, R"PY(
raw = np.fromfile("in.field", dtype=np.float64, offset=8)
w, h = np.fromfile("in.field", dtype=np.int32, count=2)
a = np.flipud(raw.reshape(h, w))
f, shown = filled(a)
same("space", load_npy("explorer_space_1.npy"), a.astype(np.float32))
same_angle("spectrum", load_npy("explorer_spectrum_1.npy"), shifted_spectrum(f))
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

// Four frames of 7 rows of 5, a few cells missing, packed in 0.01 steps;
// decoded() is what xarray reads of them.
const std::string kPackedStack = R"PY(
import xarray as xr

def decoded():
    with xr.open_dataset("sst.nc") as ds:
        return ds["sst"].values.astype(np.float64)

def write_stack():
    sst = (np.arange(4 * 7 * 5, dtype='f8').reshape(4, 7, 5) * 0.37) % 30 + 270
    sst[2, 0, 4] = np.nan
    sst[2, 5, 1] = np.nan
    sst[0, 3, 3] = np.nan
    ds = xr.Dataset(
        {"sst": (("time", "lat", "lon"), sst,
                 {"long_name": "sea surface temperature", "units": "K"})},
        coords={"time": np.array(["2001-03-01", "2001-03-02", "2001-03-03", "2001-03-04"],
                                 "datetime64[ns]"),
                "lat": np.linspace(-30, 30, 7), "lon": np.arange(5.0)})
    ds.to_netcdf("sst.nc", encoding={"sst": {"dtype": "int16", "scale_factor": 0.01,
                                             "add_offset": 270.0, "_FillValue": -32767}})
)PY";

// The explorer on the packed stack: its run, after xarray wrote the file.
RUN_RESULT onPackedStack(const TempDir& folder, const std::vector<std::string>& arguments) {
  // The shared prefix only defines functions, so the same text serves for writing here and for
  // decoding in expectXarrayCheck(). Nothing is written until write_stack() is called.
  const RUN_RESULT input = python(folder, kPackedStack + "write_stack()\nfinish()\n");
  // EXPECT and not ASSERT, because ASSERT needs a function returning void. The explorer therefore
  // runs even when the stack could not be written, and both failures are shown.
  EXPECT_TRUE(input.exited && input.status == 0) << describe(input);
  return explorer(arguments, folder.path());
}

// Runs `script` with decoded() at hand: it must pass.
void expectXarrayCheck(const TempDir& folder, const std::string& script) {
  const RUN_RESULT check = python(folder, kPackedStack + script);
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

// Frames count from 0. Frame 2 is the one with two missing cells, while frame 0 has one and the
// others none, so the count in the Read line also shows that the right frame was taken.
TEST(DataExport, AFrameOfAPackedNetcdfVariableIsWhatXarrayDecodes) {
  TempDir folder;
  const RUN_RESULT run =
      onPackedStack(folder, {"--frame", "2", "--save", "picture=p.npy", "--save", "magnitude=m.npy",
                             "--save", "magnitude=m.png", "sst.nc:sst"});
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  EXPECT_NE(run.out.find(" Read sst.nc:sst frame 2: netCDF-4 of 5 x 7 cells (int16, variable sst "
                         "(sea surface temperature, K), little-endian, C order, frames along time"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("_FillValue -32767 made missing, scale_factor 0.01 and add_offset 270 "
                         "applied, first row at the top); 2 missing cells"),
            std::string::npos)
      << run.out;
  // The tolerance leaves room for float32: between 256 and 512 neighbouring values are about 3e-5
  // apart, and these cells lie from 270 to 300. PIL gives a size as width by height, so the array
  // of shape (7, 5) is an image of (5, 7).
  expectXarrayCheck(folder, R"PY(
from PIL import Image
a = decoded()[2]
f, shown = filled(a)
F = shifted_spectrum(f)
same("picture", load_npy("p.npy"), a, 1e-4)
same("magnitude", load_npy("m.npy"), np.abs(F), 1e-5 * np.abs(F).max())
if Image.open("m.png").size != (5, 7):
    failures.append(f"m.png is {Image.open('m.png').size}, not 5 x 7")
finish()
)PY");
}

TEST(DataExport, EveryFrameOfANetcdfStackAlongTimeIsWhatXarrayDecodes) {
  TempDir folder;
  // Neither a frame nor a variable is named, so the whole stack is expected. same() compares
  // shapes first, and a single frame of (7, 5) would fail against (4, 7, 5).
  const RUN_RESULT run = onPackedStack(folder, {"--save", "picture=all.npy", "sst.nc"});
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  expectXarrayCheck(folder, R"PY(
same("every frame", load_npy("all.npy"), decoded(), 1e-4)
finish()
)PY");
}

TEST(DataExport, ANetcdfVariableTheFileLacksIsRefusedAndNothingWritten) {
  TempDir folder;
  const RUN_RESULT run = onPackedStack(folder, {"--save", "picture=p.npy", "sst.nc:salinity"});
  ASSERT_TRUE(run.exited) << describe(run);
  EXPECT_EQ(run.status, 1) << describe(run);
  EXPECT_NE(run.all().find(" Cannot read sst.nc:salinity: it has no variable salinity; the file "
                           "holds sst (time, lat, lon: 4 x 7 x 5)"),
            std::string::npos)
      << describe(run);
  // The folder still holds sst.nc, so the test looks for the output by name and cannot ask for an
  // empty folder.
  const std::vector<std::string> entries = folder.entries();
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "p.npy"), entries.end());
}

}  // namespace
