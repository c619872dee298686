// The netCDF reader against netCDF4-python and xarray: they write every
// fixture at run time (netcdf_fixtures.cpp: classic, 64-bit offset, CDF-5,
// netCDF-4 and its classic model, a group, packed integers, missing_value,
// the valid range, _Unsigned, stacks along time wherever it lies), and the
// reader's cells are compared one by one with what netCDF4-python decodes
// from the same file, and with xarray's where it decodes alike. A must-fail
// table covers the files and names a reader must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "HDF5_FORMAT.h"
#include "NETCDF_FORMAT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "format_fixtures.h"
#include "netcdf_fixtures.h"
#include "temp_dir.h"

namespace {

// The fixtures, written once for every test of this file.
class NetcdfFormat : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the fixture class, so the Python script
  // runs once and not for each test. The outcome is kept in the static members, and SetUp checks
  // it before each test. The tests share one folder and must therefore leave its files as they
  // found them.
  static void SetUpTestSuite() {
    // This comes before any test calls readFieldFile or describeFieldFile, which are given only a
    // file name and find the format themselves.
    addScientificFormats();
    folder = new TempDir();
    std::string output;
    // A failure is stored here, not asserted, so that each test reports it through SetUp together
    // with what the script printed.
    written = writeNetcdfFixtures(*folder, output);
    scriptOutput = output;
  }
  // Runs after the last test of the class. The folder is owned by the raw pointer, so this delete
  // is what ends its life; the null afterwards keeps a later suite set-up from finding a dangling
  // pointer.
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the body of the test, so no test goes on to
  // read fixtures that were not written.
  void SetUp() override { ASSERT_TRUE(written) << scriptOutput; }
  // Dereferences the shared folder, so it may be called only between SetUpTestSuite and
  // TearDownTestSuite, not from a static initializer. The name may carry a variable after a colon,
  // as in "cdf5.nc:u"; it is passed on as it is.
  static std::string file(const std::string& name) { return folder->file(name); }

  // These are static because GoogleTest makes a new NetcdfFormat object for each test, and
  // ordinary members would not outlast one test.
  static TempDir* folder;
  static bool written;
  static std::string scriptOutput;
};

TempDir* NetcdfFormat::folder = nullptr;
bool NetcdfFormat::written = false;
std::string NetcdfFormat::scriptOutput;

// A reference value and a cell read agree: NaN both, or the same float but
// for one rounding (netCDF4-python scales in float32 where the attributes
// are float32, the reader in double).
bool agrees(float got, double reference) {
  // NaN has to be handled first: it compares unequal even to itself, so the comparisons below
  // would reject two matching missing cells. In the other direction, a NaN read where the
  // reference holds a number fails all three of them and counts as a difference.
  if (std::isnan(reference)) {
    return std::isnan(got);
  }
  // The reference is a double and the reader's cells are floats, so it is rounded first. The int64
  // value 2^33 + 3 of cdf5.nc, for one, becomes 2^33 as a float.
  const float expected = static_cast<float>(reference);
  // Both arguments are floats, so nextafter steps to the neighbouring float; with a double it
  // would take a step far too small to matter.
  return got == expected || got == std::nextafter(expected, INFINITY) ||
         got == std::nextafter(expected, -INFINITY);
}

// The cells of frame t that differ from the reference's frame t (the
// variable's row r is the field's row height-1-r), with the first few
// described in `what`.
int differences(const LOADED_FIELD& loaded, const std::vector<double>& reference, int t, int width,
                int height, std::string& what) {
  // Counts every differing cell of the frame, while the text stops after four. The caller must
  // already have checked that the reference holds frame t and that the field is width x height,
  // since nothing here checks the indices.
  int count = 0;
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) {
      // The reference is flat, in the order frame, row, column. For stack.nc, frame 2, row 6,
      // column 4 is (2 * 7 + 6) * 5 + 4 = 104, one of the cells the script sets to NaN. The cast
      // makes the product a size_t from its first factor.
      const double want = reference[(static_cast<size_t>(t) * height + r) * width + c];
      // The column comes first, and the rows are turned over: with height 7, the variable's row 0
      // is read from y = 6 and its row 6 from y = 0. A field read without the flip would differ
      // here, as the values change from row to row.
      const float got = loaded.cells(c, height - 1 - r);
      if (!agrees(got, want)) {
        if (count++ < 4) {
          what += " [" + std::to_string(t) + "][" + std::to_string(r) + "][" + std::to_string(c) +
                  "] " + std::to_string(got) + " not " + std::to_string(want) + ";";
        }
      }
    }
  }
  return count;
}

// One variable to decode, with the shape and the descriptions expected for it. The table fills the
// members by position, so their order must match the initializers in decodedCases.
struct DECODED_CASE {
  std::string name;  // given to the reader
  // Must be the tag the script passed to references(). It is the short name even for a variable in
  // a group: /ocean/deep/temp has the tag temp, since a slash could not stand in a file name.
  std::string tag;   // the references' file names: <file>.<tag>.nc4, .xr
  // Frames, height and width follow the order of the reference files, not of the variable: v in
  // timelast.nc is stored as 3 x 4 x 2 and listed as 2, 3, 4. A plain 2-D variable has 1 frame.
  int frames;
  int height;
  int width;
  std::string format;
  std::string type;
  // Empty for the one-byte types, which have no byte order.
  std::string byteOrder;
  std::string order;
  // Lists in one string what was applied or ignored on decoding, and is "none" where nothing was,
  // as for the bytes of nofill.nc written without fill values.
  std::string scaling;
  // Empty for a variable without a frame dimension; the units follow in brackets where the
  // dimension has a coordinate variable with units.
  std::string frameAxis;
  // xarray decodes the same values; where it does not (the valid range,
  // netCDF's default fill value), some cell must show it
  bool xarrayAgrees;
};

// Cuts at the first colon, so "netcdf4.nc:/bounded" gives "netcdf4.nc". It is applied to the bare
// name before the folder is put in front, so a colon in the folder's path could not mislead it.
std::string fileOf(const std::string& name) {
  const size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(0, colon);
}

// Shared by the float32 cases without a _FillValue. The float64 case spells the value out with
// more digits, so it cannot use this string.
const std::string kDefaultFloatFill =
    "netCDF's default fill value 9.96921e+36 made missing (xarray does not by default)";

// Cases with xarrayAgrees false hold a cell that shows the difference. In netcdf4.nc:ranged the
// packed value 501 at [5][3] lies past the valid range's 500, so it is missing for netCDF4-python
// and 50.1 for xarray. In deflated.nc:part only rows 0 to 5 and columns 0 to 11 were written,
// which leaves 143 - 72 = 71 cells at the default fill. Where a default fill is named but no cell
// holds it, as in cube.nc, both decode alike and the flag is true.
std::vector<DECODED_CASE> decodedCases() {
  return {
      {"classic.nc", "temp", 1, 7, 5, "netCDF classic",
       "float32, variable temp (air temperature, K)", "big-endian", "C order", kDefaultFloatFill,
       "", false},
      {"offset64.nc", "counts", 1, 5, 7, "netCDF 64-bit offset", "int16, variable counts",
       "big-endian", "C order",
       "_FillValue -999 made missing, scale_factor 0.5 and add_offset 10 applied", "", true},
      {"cdf5.nc:u", "u", 1, 3, 4, "netCDF CDF-5", "uint16, variable u", "big-endian", "C order",
       "netCDF's default fill value 65535 made missing (xarray does not by default)", "", false},
      {"cdf5.nc:big", "big", 1, 3, 4, "netCDF CDF-5", "int64, variable big", "big-endian",
       "C order",
       "netCDF's default fill value -9223372036854775806 made missing (xarray does not by "
       "default)",
       "", true},
      {"netcdf4.nc:field", "field", 1, 6, 4, "netCDF-4", "float64, variable field", "little-endian",
       "C order", "_FillValue NaN and missing_value -1 made missing", "", true},
      {"netcdf4.nc:ranged", "ranged", 1, 6, 4, "netCDF-4", "int16, variable ranged",
       "little-endian", "C order",
       "netCDF's default fill value -32767 made missing (xarray does not by default), "
       "valid_range [0, 500] applied (xarray does not by default), scale_factor 0.1 applied",
       "", false},
      {"netcdf4.nc:/bounded", "bounded", 1, 6, 4, "netCDF-4", "float32, variable bounded",
       "little-endian", "C order",
       "_FillValue 1e+30 made missing, valid_min -1.5 and valid_max 2.5 applied (xarray does "
       "not by default)",
       "", false},
      {"netcdf4.nc:flags", "flags", 1, 6, 4, "netCDF-4", "int8, variable flags", "", "C order",
       "_Unsigned: read as uint8, _FillValue 255 made missing", "", true},
      {"deflated.nc:packed", "packed", 1, 11, 13, "netCDF-4", "int16, variable packed",
       "little-endian", "C order",
       "_FillValue -999 made missing, scale_factor 0.5 and add_offset 10 applied", "", true},
      {"deflated.nc:plain", "plain", 1, 11, 13, "netCDF-4", "float64, variable plain",
       "little-endian", "C order",
       "netCDF's default fill value 9.969209968386869e+36 made missing (xarray does not by "
       "default)",
       "", true},
      {"deflated.nc:part", "part", 1, 11, 13, "netCDF-4", "float32, variable part", "little-endian",
       "C order", kDefaultFloatFill, "", false},
      {"nofill.nc:b", "b", 1, 2, 5, "netCDF-4", "int8, variable b", "", "C order", "none", "",
       true},
      {"nofill.nc:s", "s", 1, 2, 5, "netCDF-4", "int16, variable s", "little-endian", "C order",
       "netCDF's default fill value -32767 made missing (xarray does not by default)", "", false},
      {"nofill.nc:u", "u", 1, 2, 5, "netCDF-4", "int16, variable u", "little-endian", "C order",
       "_Unsigned: read as uint16", "", true},
      {"ignored.nc", "v", 1, 2, 3, "netCDF classic", "int16, variable v", "big-endian", "C order",
       "missing_value 7.5 ignored (not an int16 value), netCDF's default fill value -32767 made "
       "missing (xarray does not by default), valid_range 1, 2, 3 ignored (not two values), "
       "valid_min 2 applied (xarray does not by default)",
       "", false},
      {"nc4classic.nc", "counts", 1, 3, 7, "netCDF-4 classic model", "int32, variable counts",
       "little-endian", "C order", "_FillValue -5 made missing", "", true},
      {"groups.nc", "temp", 2, 3, 5, "netCDF-4",
       "float32, variable /ocean/deep/temp (deep water temperature, degC)", "little-endian",
       "C order, frames along time (hours since 2001-01-01)", "_FillValue -1e+20 made missing",
       "time (hours since 2001-01-01)", true},
      {"stack.nc", "sst", 4, 7, 5, "netCDF-4", "int16, variable sst (sea surface temperature, K)",
       "little-endian", "C order, frames along time (days since 2000-01-01)",
       "_FillValue -32767 made missing, scale_factor 0.01 and add_offset 270 applied",
       "time (days since 2000-01-01)", true},
      {"timelast.nc", "v", 2, 3, 4, "netCDF classic", "int32, variable v", "big-endian",
       "C order, frames along t (seconds since 1970-01-01)",
       "netCDF's default fill value -2147483647 made missing (xarray does not by default)",
       "t (seconds since 1970-01-01)", true},
      {"cube.nc", "w", 3, 4, 2, "netCDF-4", "int32, variable w", "little-endian",
       "C order, frames along z",
       "netCDF's default fill value -2147483647 made missing (xarray does not by default)", "z",
       true},
      {"squeeze.nc", "p", 2, 3, 4, "netCDF-4", "float32, variable p", "little-endian",
       "C order, frames along time (days since 1990-01-01)", kDefaultFloatFill,
       "time (days since 1990-01-01)", true},
      {"records.nc:a", "a", 3, 3, 3, "netCDF classic", "int16, variable a", "big-endian",
       "C order, frames along time (days since 2010-01-01)",
       "netCDF's default fill value -32767 made missing (xarray does not by default)",
       "time (days since 2010-01-01)", true},
      {"records.nc:b", "b", 3, 2, 3, "netCDF classic", "int8, variable b", "",
       "C order, frames along time (days since 2010-01-01)",
       "netCDF's default fill value -127 made missing (xarray does not by default)",
       "time (days since 2010-01-01)", true},
      {"records1.nc", "c", 3, 3, 3, "netCDF 64-bit offset", "int16, variable c", "big-endian",
       "C order, frames along time",
       "netCDF's default fill value -32767 made missing (xarray does not by default)", "time",
       true},
  };
}

// Each frame is read by a separate call, as a user of the reader would ask for it, and compared
// with its part of the references, which hold all frames.
TEST_F(NetcdfFormat, DecodesEveryFrameAsNetcdf4PythonDoes) {
  for (const DECODED_CASE& c : decodedCases()) {
    const std::string stem = file(fileOf(c.name)) + "." + c.tag;
    const std::vector<double> decoded = readReference(stem + ".nc4");
    const std::vector<double> xarray = readReference(stem + ".xr");
    const size_t cells = static_cast<size_t>(c.frames) * c.height * c.width;
    // These two checks guard the indexing in differences(): a missing or short reference stops the
    // test here. For stack.nc the count is 4 * 7 * 5 = 140.
    ASSERT_EQ(decoded.size(), cells) << c.name;
    ASSERT_EQ(xarray.size(), cells) << c.name;
    int xarrayDifferences = 0;
    for (int t = 0; t < c.frames; t++) {
      FIELD_READ_OPTIONS options;
      options.frame = t;
      // A new field for each frame, so that nothing left from the frame before can make a
      // comparison pass.
      LOADED_FIELD loaded;
      std::string error;
      ASSERT_TRUE(readFieldFile(file(c.name), loaded, error, options)) << error;
      // The size must be right before any cell is looked up by column and row. As the fixtures are
      // mostly not square, swapped axes already show here.
      ASSERT_EQ(loaded.cells.xRes(), c.width) << c.name;
      ASSERT_EQ(loaded.cells.yRes(), c.height) << c.name;
      std::string what;
      EXPECT_EQ(differences(loaded, decoded, t, c.width, c.height, what), 0)
          << c.name << " against netCDF4-python:" << what;
      std::string unused;
      const int fromXarray = differences(loaded, xarray, t, c.width, c.height, unused);
      // Agreement is demanded frame by frame, but a difference only over the whole variable, so
      // the count is summed for the check after the loop.
      if (c.xarrayAgrees) {
        EXPECT_EQ(fromXarray, 0) << c.name << " against xarray:" << unused;
      }
      xarrayDifferences += fromXarray;
      const FIELD_FILE_INFO& info = loaded.info;
      EXPECT_EQ(info.format, c.format) << c.name;
      EXPECT_EQ(info.type, c.type) << c.name;
      EXPECT_EQ(info.byteOrder, c.byteOrder) << c.name;
      EXPECT_EQ(info.order, c.order) << c.name;
      EXPECT_EQ(info.scaling, c.scaling) << c.name;
      EXPECT_EQ(info.orientation, "first row at the top") << c.name;
      EXPECT_EQ(info.frameAxis, c.frameAxis) << c.name;
      EXPECT_EQ(info.frames, c.frames) << c.name;
      EXPECT_FALSE(info.picture) << c.name;
    }
    // Keeps the table honest: if xarray came to decode such a variable in the same way, or the
    // telling cell were taken out of the fixture, the case would fail instead of proving nothing.
    if (!c.xarrayAgrees) {
      EXPECT_GT(xarrayDifferences, 0) << c.name << ": xarray was said to decode otherwise";
    }
  }
}

TEST_F(NetcdfFormat, NamesTheVariableWithItsLongNameAndUnits) {
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(file("groups.nc"), loaded, error)) << error;
  EXPECT_EQ(loaded.info.variable, "/ocean/deep/temp");
  EXPECT_EQ(loaded.info.longName, "deep water temperature");
  EXPECT_EQ(loaded.info.units, "degC");
  // Read into the same field on purpose of the checks below: the long name, units and frame axis
  // of groups.nc must be gone, as counts has none of them.
  ASSERT_TRUE(readFieldFile(file("offset64.nc"), loaded, error)) << error;
  EXPECT_EQ(loaded.info.variable, "counts");
  EXPECT_EQ(loaded.info.longName, "");
  EXPECT_EQ(loaded.info.units, "");
  EXPECT_EQ(loaded.info.frameAxis, "");
}

// Without a name the reader takes the one data variable: not a coordinate
// variable, not one another names as its bounds, not text; with one, any
// spelling of its path.
TEST_F(NetcdfFormat, ReadsTheOneDataVariableUnnamed) {
  struct SAME {
    std::string unnamed;
    std::string named;
  };
  // Each file has something to pass over: classic.nc the characters of label, stack.nc the 2-D
  // lat_bnds that lat names as its bounds, groups.nc the time coordinate in the root while the
  // data lies two groups down.
  for (const SAME& same :
       {SAME{"classic.nc", "classic.nc:temp"}, SAME{"classic.nc", "classic.nc:/temp"},
        SAME{"stack.nc", "stack.nc:sst"}, SAME{"groups.nc", "groups.nc:/ocean/deep/temp"},
        SAME{"groups.nc", "groups.nc:ocean/deep/temp"}, SAME{"timelast.nc", "timelast.nc:v"}}) {
    FIELD_READ_OPTIONS options;
    options.frame = 1;
    // classic.nc has a single frame, so frame 1 would be refused; the stacks are read at frame 1
    // to show that the choice of frame works without a name too.
    if (same.unnamed == "classic.nc") {
      options.frame = 0;
    }
    LOADED_FIELD unnamed;
    LOADED_FIELD named;
    std::string error;
    ASSERT_TRUE(readFieldFile(file(same.unnamed), unnamed, error, options)) << error;
    ASSERT_TRUE(readFieldFile(file(same.named), named, error, options)) << error;
    EXPECT_EQ(unnamed.info.variable, named.info.variable) << same.named;
    ASSERT_EQ(unnamed.cells.totalCells(), named.cells.totalCells()) << same.named;
    for (int i = 0; i < named.cells.totalCells(); i++) {
      // Missing cells are NaN and never equal, so two of them are accepted explicitly. Both fields
      // come from the same reader, so the other cells must match exactly, without the rounding
      // agrees() allows.
      EXPECT_TRUE(unnamed.cells[i] == named.cells[i] ||
                  (std::isnan(unnamed.cells[i]) && std::isnan(named.cells[i])))
          << same.named << " cell " << i;
    }
  }
}

TEST_F(NetcdfFormat, DescribesAStackAsItReadsIt) {
  // The four names cover a stack with time first, one with time last, a record variable whose
  // 6-byte records are padded to 8, and a single 2-D variable.
  for (const std::string name : {"stack.nc", "timelast.nc", "records.nc:b", "classic.nc"}) {
    FIELD_FILE_LAYOUT layout;
    LOADED_FIELD loaded;
    std::string error;
    ASSERT_TRUE(describeFieldFile(file(name), layout, error)) << error;
    ASSERT_TRUE(readFieldFile(file(name), loaded, error)) << error;
    EXPECT_EQ(layout.width, loaded.cells.xRes()) << name;
    EXPECT_EQ(layout.height, loaded.cells.yRes()) << name;
    EXPECT_EQ(layout.info.frames, loaded.info.frames) << name;
    EXPECT_EQ(layout.info.format, loaded.info.format) << name;
    EXPECT_EQ(layout.info.type, loaded.info.type) << name;
    EXPECT_EQ(layout.info.scaling, loaded.info.scaling) << name;
    EXPECT_EQ(layout.info.frameAxis, loaded.info.frameAxis) << name;
  }
}

// An HDF5 file bearing netCDF's mark that libnetcdf cannot open stays the
// HDF5 file it is.
TEST_F(NetcdfFormat, LeavesToTheHdf5ReaderWhatLibnetcdfCannotOpen) {
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(file("linked.h5"), loaded, error)) << error;
  // The format and "dataset /d" in the type show that the HDF5 reader took the file; the netCDF
  // reader would have said "variable".
  EXPECT_EQ(loaded.info.format, "HDF5");
  EXPECT_EQ(loaded.info.type, "float32 (little-endian), dataset /d");
  ASSERT_EQ(loaded.cells.xRes(), 5);
  ASSERT_EQ(loaded.cells.yRes(), 3);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 5; c++) {
      // The script fills d with 0 to 14 in rows of 5, so row r, column c holds 5 * r + c. These
      // integers are exact in float32, and plain equality will do.
      EXPECT_EQ(loaded.cells(c, 2 - r), static_cast<float>(5 * r + c));
    }
  }
}

// The defaults let most cases give only a name and a reason; the last two members are set where
// the frame or the memory needed is what gets refused.
struct REFUSED_CASE {
  std::string name;     // given to readFieldFile
  std::string because;  // a piece of the reason
  int frame = 0;
  // A long long, since the memory cases pass 2^40, which a 32-bit int cannot hold.
  long long bytesPerCell = 8;
};

TEST_F(NetcdfFormat, RefusesWhatItCannotRead) {
  const std::string wanted = "not a 2-D field (H, W) or a stack of them (T, H, W)";
  // The reasons are pieces of messages, cut where the rest varies. For huge.nc, 2^40 * 2^40 * 4 is
  // 4835703278458516698824704 bytes; the last four digits are left out because the header's size
  // is added to them. The tag 4294967295 is four 0xff bytes read as one unsigned number. A file
  // may appear twice to check two pieces of one message. The memory cases ask 2^40 bytes for each
  // of 7 x 5 cells, 35 TiB in all.
  const std::vector<REFUSED_CASE> cases = {
      {"cut_values.nc", "the values of temp would end at byte "},
      {"cut_values.nc", "bytes): it is cut short, or its header is wrong"},
      {"cut_header.nc", "the file is cut short: its header ends at byte 60, in variables"},
      {"garbage_header.nc",
       "a broken netCDF header (the list of dimensions is tagged 4294967295 at byte 16)"},
      {"magic3.nc",
       "not in any format read here (PNG, JPEG, raw field, NumPy .npy/.npz, TIFF, FITS, "
       "HDF5, netCDF (classic, 64-bit offset, CDF-5, netCDF-4), Zarr v2/v3)"},
      {"cut_netcdf4.nc", "a broken HDF5 file (HDF5: "},
      // 2^40 x 2^40 float32s: 2^82 bytes and the header's
      {"huge.nc", "the values of v would end at byte 483570327845851669882"},
      {"huge_stack.nc", "v is a stack of 1099511627776 frames, more than the reader can count"},
      {"classic.nc:nope",
       "it has no variable nope; the file holds lat (y: 7), lon (x: 5), temp (y, x: 7 x 5), "
       "label (y, n: 7 x 4, characters)"},
      {"groups.nc:/ocean",
       "/ocean is a group, not a variable; the file holds time (time: 2), "
       "/ocean/deep/temp (time, y, x: 2 x 3 x 5)"},
      {"groups.nc:/ocean/nope", "it has no variable /ocean/nope; the file holds"},
      {"classic.nc:/deep/temp", "it has no variable /deep/temp; the file holds"},
      {"classic.nc:lat", "lat is a 1-D variable of 7 values (y), " + wanted},
      {"netcdf4.nc:scalar", "scalar is a scalar, " + wanted},
      {"netcdf4.nc:names", "names holds strings, not numbers"},
      {"classic.nc:label", "label holds characters, not numbers"},
      {"netcdf4.nc",
       "the file holds several data variables of 2 or more dimensions: field (y, x: 6 x 4), "
       "ranged (y, x: 6 x 4), bounded (y, x: 6 x 4), flags (y, x: 6 x 4); name one as " +
           file("netcdf4.nc") + ":field"},
      {"coordinates_only.nc",
       "it holds no data variable of 2 or more dimensions (the file holds lat (lat: 3))"},
      {"deep.nc",
       "p (time, depth, lat, lon: 2 x 3 x 3 x 4) has 4 dimensions: besides the frames (time) "
       "and the field's two, depth has length 3, not 1"},
      {"no_records.nc", "v holds no frames: its dimension time has length 0"},
      {"text_scale.nc", "cannot decode v: its scale_factor is text (\"abc\"), not a number"},
      {"two_scales.nc", "cannot decode v: its scale_factor holds 2 values, not one"},
      {"broken_chunk.nc", "cannot read the values of v (NetCDF: HDF error)"},
      // libhdf5 1.10.8 under libnetcdf copies over itself on this file's
      // broken global heap: its process dies (or stops at the sanitizer's
      // report), this one refuses the file
      {FUZZ_CORPUS_DIR "/netcdf/found_dimension_list_heap_overlap.nc", "the HDF5 "},
      {"stack.nc", "it holds 4 frames, and frame 4 is not one of them (frames count from 0)", 4},
      {"records.nc:a", "it holds 3 frames, and frame -1 is not one of them", -1},
      {"classic.nc", "it holds 1 frame, and frame 1 is not one of them", 1},
      {"classic.nc", "would need", 0, 1LL << 40},
      {"stack.nc", "would need", 0, 1LL << 40},
  };
  for (const REFUSED_CASE& c : cases) {
    FIELD_READ_OPTIONS options;
    options.frame = c.frame;
    options.bytesPerCell = c.bytesPerCell;
    // A name that starts with a slash is a path of its own, as the corpus file's is when
    // FUZZ_CORPUS_DIR is absolute; the others are fixtures and get the folder in front.
    expectRefused(c.name[0] == '/' ? c.name : file(c.name), c.because, options);
  }
}

// A plain TEST, outside the fixture class, because it looks only at bytes in memory and needs
// neither Python nor the folder.
TEST(NetcdfFormatSignature, IdentifiesTheClassicMagicNumbers) {
  const FIELD_FORMAT& format = netcdfFormat();
  for (int version : {1, 2, 5}) {
    const unsigned char head[] = {'C', 'D', 'F', static_cast<unsigned char>(version), 0, 0, 0, 0};
    EXPECT_TRUE(format.identifies(head, sizeof(head))) << version;
    // With 3 bytes the version byte is not within the given length, so "CDF" alone must not be
    // enough, even though the byte does follow in the array.
    EXPECT_FALSE(format.identifies(head, 3)) << version;
  }
  // The neighbours of the accepted versions, and a letter in the version's place, as in a text
  // that happens to begin with "CDFC".
  for (int version : {0, 3, 4, 6, int('C')}) {
    const unsigned char head[] = {'C', 'D', 'F', static_cast<unsigned char>(version), 0, 0, 0, 0};
    EXPECT_FALSE(format.identifies(head, sizeof(head))) << version;
  }
  // netCDF-4 files reach it through the HDF5 reader, which knows them
  const unsigned char hdf5[] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  EXPECT_FALSE(format.identifies(hdf5, sizeof(hdf5)));
  EXPECT_TRUE(hdf5Format().identifies(hdf5, sizeof(hdf5)));
}

}  // namespace
