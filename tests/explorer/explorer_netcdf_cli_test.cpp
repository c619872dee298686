// The real fieldexplorer on a netCDF-4 file as xarray writes one: a (time,
// lat, lon) variable packed as int16 with scale_factor, add_offset and
// _FillValue. What it saves must be what xarray decodes (NaN where
// missing), its spectrum numpy's of those values, and the Read line must
// say what was read and how.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "explorer_run.h"
#include "temp_dir.h"

namespace {

// The program under test, its path a macro that must be defined when this test is compiled.
const std::string kProgram = FIELDEXPLORER_PATH;

// Puts the exit state and both output streams into the assertion message, so that a failed child
// process can be diagnosed from the test log.
std::string describe(const RUN_RESULT& run) {
  return "status " + std::to_string(run.status) + (run.exited ? "" : " (did not exit)") +
         "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}

// DISPLAY gets the same fixed value on each run, so that the result does not hang on the desktop
// the tests are started from.
RUN_RESULT explorer(const std::vector<std::string>& arguments, const std::string& folder) {
  return runProgram(kProgram, arguments, folder, {{"DISPLAY", ":7919"}});
}

// Runs a script after the shared helpers. Mismatches are collected rather than raised, so one run
// reports them all; a script must end with finish(), which prints them and turns them into exit
// status 1.
RUN_RESULT python(const TempDir& folder, const std::string& script) {
  // same() compares shapes, then the places of NaN, then the largest difference. The places need
  // their own test because NaN compares unequal to itself, and nanmax then skips them.
  const std::string common = R"PY(
import sys
import numpy as np
import xarray as xr
failures = []

def same(name, got, want, tolerance):
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    if got.shape != want.shape:
        failures.append(f"{name}: shape {got.shape}, wanted {want.shape}")
    elif not np.array_equal(np.isnan(got), np.isnan(want)):
        failures.append(f"{name}: NaN at {np.argwhere(np.isnan(got)).tolist()}, wanted at "
                        f"{np.argwhere(np.isnan(want)).tolist()}")
    elif np.nanmax(np.abs(got - want)) > tolerance:
        failures.append(f"{name}: off by {np.nanmax(np.abs(got - want))}\n{got}\n{want}")

def decoded():
    with xr.open_dataset("sst.nc") as ds:
        return ds["sst"].values.astype(np.float64)

def finish():
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)
)PY";
  return runPythonCheck(folder.path(), common, script);
}

// Four frames of 7 rows of 5, a few cells missing, packed in 0.01 steps.
void writeStack(const TempDir& folder) {
  // The remainder keeps the values from 270 up to below 300, in whole hundredths, so they pack
  // into int16 as 0 to 2999: cell 100 is 37 % 30 + 270 = 277. Frame 2 has two missing cells and
  // frame 0 one, so a count taken over the wrong cells shows.
  const RUN_RESULT input = python(folder, R"PY(
sst = (np.arange(4 * 7 * 5, dtype='f8').reshape(4, 7, 5) * 0.37) % 30 + 270
sst[2, 0, 4] = np.nan
sst[2, 5, 1] = np.nan
sst[0, 3, 3] = np.nan
ds = xr.Dataset(
    {"sst": (("time", "lat", "lon"), sst, {"long_name": "sea surface temperature", "units": "K"})},
    coords={"time": np.array(["2001-03-01", "2001-03-02", "2001-03-03", "2001-03-04"],
                             "datetime64[ns]"),
            "lat": np.linspace(-30, 30, 7), "lon": np.arange(5.0)})
ds.to_netcdf("sst.nc", encoding={"sst": {"dtype": "int16", "scale_factor": 0.01,
                                         "add_offset": 270.0, "_FillValue": -32767}})
finish()
)PY");
  // A fatal assertion leaves only this helper; the calling test carries on with its own checks.
  ASSERT_TRUE(input.exited && input.status == 0) << describe(input);
}

TEST(NetcdfRun, SavesAFrameOfAPackedVariableAsXarrayDecodesIt) {
  TempDir folder;
  writeStack(folder);
  // Frames count from 0, so this is the third date, compared with decoded()[2] below.
  const RUN_RESULT run = explorer({"--frame", "2", "--save", "picture=p.npy", "--save",
                                   "magnitude=m.npy", "--save", "magnitude=m.png", "sst.nc:sst"},
                                  folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  // The message gives width by height, 5 x 7, where NumPy's shape of the same frame is (7, 5).
  EXPECT_NE(run.out.find(" Read sst.nc:sst frame 2: netCDF-4 of 5 x 7 cells (int16, variable sst "
                         "(sea surface temperature, K), little-endian, C order, frames along time"),
            std::string::npos)
      << run.out;
  // Two missing cells are those of frame 2 alone; the whole stack has three.
  EXPECT_NE(run.out.find("_FillValue -32767 made missing, scale_factor 0.01 and add_offset 270 "
                         "applied, first row at the top); 2 missing cells"),
            std::string::npos)
      << run.out;
  // The reference fills missing cells with the mean of the others before its FFT, as a single NaN
  // would spread to the whole spectrum, and shifts zero frequency to the centre. The magnitude
  // tolerance scales with the largest element, the sum of 35 cells of about 270 to 300, which
  // makes it roughly 0.1.
  const RUN_RESULT check = python(folder, R"PY(
from PIL import Image
a = decoded()[2]
same("picture", np.load("p.npy"), a, 1e-4)
f = np.where(np.isnan(a), np.nanmean(a), a)
F = np.fft.fftshift(np.fft.fft2(f))
same("magnitude", np.load("m.npy"), np.abs(F), 1e-5 * np.abs(F).max())
if Image.open("m.png").size != (5, 7):
    failures.append(f"m.png is {Image.open('m.png').size}, not 5 x 7")
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

TEST(NetcdfRun, SavesEveryFrameOfTheStackAlongTime) {
  TempDir folder;
  writeStack(folder);
  // Names neither a frame nor a variable: the file's one data variable must be found and all its
  // frames saved. same() checks the shape as well, so the result must be 4 x 7 x 5.
  const RUN_RESULT run = explorer({"--save", "picture=all.npy", "sst.nc"}, folder.path());
  ASSERT_TRUE(run.exited && run.status == 0) << describe(run);
  const RUN_RESULT check = python(folder, R"PY(
same("every frame", np.load("all.npy"), decoded(), 1e-4)
finish()
)PY");
  EXPECT_TRUE(check.exited && check.status == 0) << describe(check);
}

TEST(NetcdfRun, RefusesAVariableTheFileDoesNotHold) {
  TempDir folder;
  writeStack(folder);
  const RUN_RESULT run = explorer({"--save", "picture=p.npy", "sst.nc:salinity"}, folder.path());
  // Exiting is asserted apart from the status, so that a crash is not taken for a refusal.
  ASSERT_TRUE(run.exited) << describe(run);
  EXPECT_EQ(run.status, 1) << describe(run);
  EXPECT_NE(run.all().find(" Cannot read sst.nc:salinity: it has no variable salinity; the file "
                           "holds sst (time, lat, lon: 4 x 7 x 5)"),
            std::string::npos)
      << describe(run);
  // A refused read must not leave an output file behind.
  const std::vector<std::string> entries = folder.entries();
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "p.npy"), entries.end());
}

}  // namespace
