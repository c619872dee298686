// The HDF5 reader against h5py: h5py writes every fixture at run time (every
// integer and float type in both byte orders, named datasets, groups, a file
// laid out as netCDF-4 lays out its variables, which the HDF5 reader hands
// to the netCDF reader), and the reader's cells are
// compared with the values the test gave h5py. A must-fail table covers the
// files and dataset names a reader must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FIELD_FILE.h"
#include "HDF5_FORMAT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "format_fixtures.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// The type tests share this 5 x 3 shape, so each list of values in typeCases() must hold exactly
// 15 numbers. Width and height differ, so a transposed read fails the size check at once.
const int kWidth = 5;   // the dataset's second dimension
const int kHeight = 3;  // its first

// Dataset row r of `rows` rows is the field's row rows-1-r.
void expectCells(const LOADED_FIELD& loaded, const std::vector<double>& values, int width,
                 int height, const std::string& what) {
  // A failed ASSERT leaves only this helper, not the test that called it. It still has to come
  // before the loops, which would otherwise index cells that a wrongly sized field does not have.
  ASSERT_EQ(loaded.cells.xRes(), width) << what;
  ASSERT_EQ(loaded.cells.yRes(), height) << what;
  long long missing = 0;
  for (int r = 0; r < height; r++) {
    for (int x = 0; x < width; x++) {
      // The field holds floats, so the expected double is rounded the same way before the exact
      // comparison: 4294967295 becomes 4294967296, and 1e-300 becomes 0.
      const float expected = static_cast<float>(values[r * width + x]);
      // Rows are flipped: with height 3, dataset row 0 is read from y = 2 and dataset row 2 from y
      // = 0.
      const float got = loaded.cells(x, height - 1 - r);
      // Counted from the rounded expected values and not from the field, so the reader's own count
      // is checked independently. A value that underflows to 0 is finite and does not count.
      missing += std::isfinite(expected) ? 0 : 1;
      // NaN compares unequal to itself, so an expected NaN needs isnan on both sides; everything
      // else must match exactly, without a tolerance.
      EXPECT_TRUE(std::isnan(expected) ? std::isnan(got) : got == expected)
          << what << " dataset [" << r << "][" << x << "]: " << got << " not " << expected;
    }
  }
  EXPECT_EQ(loaded.info.missingCells, missing) << what;
}

// Gives one Python statement ending in a newline but without indentation: the caller puts the four
// spaces in front when it goes inside a `with` block. `values` must hold width * height numbers in
// row order, or numpy's reshape raises and the script fails. h5py creates the groups in a path
// such as 'grp/sub/field' itself.
std::string datasetLine(const std::string& path, const std::vector<double>& values,
                        const std::string& dtype, int width, int height) {
  // numpy shapes put rows first, so height goes before width here although the parameters come the
  // other way round.
  return "f.create_dataset('" + path + "', data=np.array(" + pythonList(values) + ", dtype='" +
         dtype + "').reshape(" + std::to_string(height) + ", " + std::to_string(width) + "))\n";
}

// One element type to round-trip. The same `values` are written into the fixture and later
// compared with the cells, so they must be representable in `dtype` up to the rounding to float.
struct TYPE_CASE {
  std::string dtype;  // numpy's, with its byte order
  std::vector<double> values;
  std::string type;  // what the info must say
  // Empty for one-byte types, which have no byte order; their `type` then has no bracketed order
  // either.
  std::string byteOrder;
};

// Builds 20 cases: two one-byte types, then nine wider types in each of two byte orders. The
// values sit at the ends of each type's range, where a wrong sign, width or byte order gives a
// different number.
std::vector<TYPE_CASE> typeCases() {
  const std::vector<double> small = {0, 1, 2, 3, 4, 10, 20, 30, 40, 50, 100, 101, 102, 103, 127};
  // -128 and 127 are the two ends of int8; read as unsigned, -128 would come out as 128 and -1 as
  // 255.
  const std::vector<double> signedSmall = {-128, 127, 0,   -1,  1,  5,  6, 7,
                                           8,    9,   -10, -11, 12, 13, 14};
  // 32768 and above have the top bit set, so a reader taking them as signed would give -32768 for
  // 32768 and -1 for 65535.
  const std::vector<double> wide16 = {0, 65535, 32768, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 40000, 11};
  const std::vector<double> signed16 = {-32768, 32767, 0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, -300, 11};
  // 65536 catches swapped bytes: 0x00010000 reversed is 0x00000100, which is 256. The largest
  // value would turn into -1 if read as signed.
  const std::vector<double> wide32 = {0, 4294967295.0, 65536, 1, 2, 3, 4, 5, 6, 7, 8,
                                      9, 10,           11,    12};
  const std::vector<double> signed32 = {
      -2147483648.0, 2147483647.0, 0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, -70000, 11};
  // -2^40 and 2^33 do not fit in 32 bits, and the low 32 bits of both are zero, so a read cut to
  // 32 bits gives 0. Both are powers of two and stay exact as floats.
  const std::vector<double> signed64 = {
      -1099511627776.0, 8589934592.0, 0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // 2^63 is one past the largest int64, so going through a signed 64-bit integer would lose it. As
  // a power of two it is exact in double and in float.
  const std::vector<double> wide64 = {
      0, 9223372036854775808.0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // -65504 is the finite half float of largest magnitude; the fractions 0.5 and 0.125 are exact in
  // 16 bits, so the comparison needs no rounding.
  const std::vector<double> halves = {0.5, -2, 1024, 0.125, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -65504};
  // The NaN is the one missing cell of this case, and 3e30 and -2e-30 exercise exponents far from
  // zero in both directions.
  const std::vector<double> floats = {0.5, -1.25, 3e30, -2e-30, NAN, 1, 2, 3,
                                      4,   5,     6.75, 7,      8,   9, 10};
  // 0.1 and 12345.678 have no exact float and must be rounded to the nearest one. 1e-300 is below
  // the float range and must become 0, not a missing cell.
  const std::vector<double> doubles = {0.1, -1.25, 1e-300, 12345.678, 0,   1, 2, 3,
                                       4,   5,     6,      7,         NAN, 9, 10};
  std::vector<TYPE_CASE> cases = {
      {"u1", small, "uint8", ""},
      {"i1", signedSmall, "int8", ""},
  };
  // The first string is numpy's prefix for the dtype, the second the reader's wording, which is
  // used both inside the type text and as the info's byteOrder.
  const std::vector<std::pair<std::string, std::string>> orders = {{"<", "little-endian"},
                                                                   {">", "big-endian"}};
  for (const auto& order : orders) {
    const std::string o = " (" + order.second + ")";
    cases.push_back({order.first + "u2", wide16, "uint16" + o, order.second});
    cases.push_back({order.first + "i2", signed16, "int16" + o, order.second});
    cases.push_back({order.first + "u4", wide32, "uint32" + o, order.second});
    cases.push_back({order.first + "i4", signed32, "int32" + o, order.second});
    cases.push_back({order.first + "u8", wide64, "uint64" + o, order.second});
    cases.push_back({order.first + "i8", signed64, "int64" + o, order.second});
    cases.push_back({order.first + "f2", halves, "float16" + o, order.second});
    cases.push_back({order.first + "f4", floats, "float32" + o, order.second});
    cases.push_back({order.first + "f8", doubles, "float64" + o, order.second});
  }
  return cases;
}

TEST(Hdf5Format, ReadsEveryIntegerAndFloatTypeInEitherByteOrder) {
  // Each test that reads a file makes this call first, so it does not depend on another test
  // having run and works alone under a gtest filter.
  addScientificFormats();
  TempDir dir;
  const std::vector<TYPE_CASE> cases = typeCases();
  // All files are written by one script, so Python and its scientific modules start once and not
  // once for each case. The index in the file name ties a file to its entry in `cases`.
  std::string script;
  for (size_t i = 0; i < cases.size(); i++) {
    script += "with h5py.File('case" + std::to_string(i) + ".h5', 'w') as f:\n    " +
              datasetLine("data", cases[i].values, cases[i].dtype, kWidth, kHeight);
  }
  // The ASSERT inside writeFixtures returns only from writeFixtures. If the script fails, the test
  // goes on until the ASSERT on the read of a file that was not written stops it.
  writeFixtures(dir, script);
  for (size_t i = 0; i < cases.size(); i++) {
    const TYPE_CASE& c = cases[i];
    LOADED_FIELD loaded;
    std::string error;
    ASSERT_TRUE(readFieldFile(dir.file("case" + std::to_string(i) + ".h5"), loaded, error))
        << c.dtype << ": " << error;
    expectCells(loaded, c.values, kWidth, kHeight, c.dtype);
    EXPECT_EQ(loaded.info.format, "HDF5") << c.dtype;
    // The dataset is created as 'data', but the info gives its absolute path, with the leading
    // slash.
    EXPECT_EQ(loaded.info.type, c.type + ", dataset /data") << c.dtype;
    EXPECT_EQ(loaded.info.byteOrder, c.byteOrder) << c.dtype;
    EXPECT_EQ(loaded.info.order, "C order") << c.dtype;
    EXPECT_EQ(loaded.info.scaling, "none") << c.dtype;
    EXPECT_EQ(loaded.info.orientation, "first row at the top") << c.dtype;
    EXPECT_FALSE(loaded.info.picture) << c.dtype;
  }
}

TEST(Hdf5Format, ReadsAnIntegerOfFewerBitsThanItsBytes) {
  addScientificFormats();
  TempDir dir;
  // 20 significant bits in 4 big-endian bytes: libhdf5 converts it itself
  const std::vector<double> values = {-524288, 524287, 0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -11};
  // -524288 and 524287 are the ends of a signed 20-bit integer. The sign is bit 19 and the upper
  // 12 bits are padding, so taking -1 as a plain 32-bit integer would give 1048575. h5py's
  // low-level calls are used because numpy has no such dtype, and the script reads the precision
  // back to make sure the file really holds 20 bits.
  writeFixtures(dir,
                "t = h5py.h5t.STD_I32BE.copy()\n"
                "t.set_precision(20)\n"
                "with h5py.File('bits.h5', 'w') as f:\n"
                "    d = h5py.h5d.create(f.id, b'bits', t, h5py.h5s.create_simple((3, 5)))\n"
                "    d.write(h5py.h5s.ALL, h5py.h5s.ALL, np.array(" +
                    pythonList(values) +
                    ", dtype='>i4').reshape(3, 5))\n"
                    "with h5py.File('bits.h5', 'r') as f:\n"
                    "    assert f['bits'].id.get_type().get_precision() == 20\n");
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("bits.h5"), loaded, error)) << error;
  expectCells(loaded, values, kWidth, kHeight, "20-bit");
  // The type is named by its storage size of 4 bytes, not by its 20 significant bits.
  EXPECT_EQ(loaded.info.type, "int32 (big-endian), dataset /bits");
}

TEST(Hdf5Format, ReadsLargeDatasetsBandByBand) {
  addScientificFormats();
  TempDir dir;
  // Larger than one band of rows, chunked and contiguous, of either byte
  // order: value (7 r + 3 c) mod 1000 - 500 at dataset row r, column c.
  writeFixtures(dir,
                "def values(h, w, dtype):\n"
                "    r, c = np.mgrid[0:h, 0:w]\n"
                "    return ((7 * r + 3 * c) % 1000 - 500).astype(dtype)\n"
                "with h5py.File('large.h5', 'w') as f:\n"
                "    f.create_dataset('chunked', data=values(3000, 1500, '>i2'), chunks=(100, 64), "
                "compression='gzip')\n"
                "    f['contiguous'] = values(1200, 1000, '<f8')\n");
  // The shape is repeated here from the Python script, where it stands as height, width; the two
  // must be changed together.
  struct LARGE {
    std::string name;
    int width;
    int height;
  };
  // The chunked dataset has 1500 columns in chunks of 64, so its last chunks are only partly used:
  // 23 * 64 = 1472 leaves 28 columns. The contiguous one has neither chunks nor a filter, so the
  // two cover different storage.
  for (const LARGE& large : {LARGE{"chunked", 1500, 3000}, LARGE{"contiguous", 1000, 1200}}) {
    LOADED_FIELD loaded;
    std::string error;
    ASSERT_TRUE(readFieldFile(dir.file("large.h5") + ":/" + large.name, loaded, error)) << error;
    ASSERT_EQ(loaded.cells.xRes(), large.width);
    ASSERT_EQ(loaded.cells.yRes(), large.height);
    // Mismatches are counted and checked once: one EXPECT per cell could print millions of
    // failures for a single misplaced band.
    long long wrong = 0;
    for (int r = 0; r < large.height; r++) {
      for (int c = 0; c < large.width; c++) {
        // Row 100, column 0 gives 700 - 500 = 200. A row placed one too low or too high changes
        // the value by 7 modulo 1000, so a slip at the edge of a band shows.
        const float expected = static_cast<float>((7 * r + 3 * c) % 1000 - 500);
        wrong += loaded.cells(c, large.height - 1 - r) == expected ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0) << large.name;
  }
}

TEST(Hdf5Format, FirstRowOfTheDatasetIsTheTopOfThePicture) {
  addScientificFormats();
  TempDir dir;
  // a tall 2 x 4 dataset whose first row alone is 1
  writeFixtures(dir,
                "d = np.zeros((4, 2), dtype='float32')\n"
                "d[0, :] = 1.0\n"
                "d[3, 1] = 7.0\n"
                "with h5py.File('rows.h5', 'w') as f:\n"
                "    f['rows'] = d\n");
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("rows.h5"), loaded, error)) << error;
  ASSERT_EQ(loaded.cells.xRes(), 2);
  ASSERT_EQ(loaded.cells.yRes(), 4);
  // Dataset row 0 is y = 3 in a field of four rows.
  EXPECT_EQ(loaded.cells(0, 3), 1.0f);
  EXPECT_EQ(loaded.cells(1, 3), 1.0f);
  EXPECT_EQ(loaded.cells(0, 0), 0.0f);
  // The 7 stands in the last dataset row, right column. It is the only cell that breaks the
  // left-right symmetry, so a mirrored read fails here while a vertical flip fails on the ones
  // above.
  EXPECT_EQ(loaded.cells(1, 0), 7.0f);
  EXPECT_EQ(loaded.cells(0, 2), 0.0f);
}

// 15 values for a 3 x 5 dataset. The thread test also relies on the first being 1 and the last -5.
const std::vector<double> kFirst = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, -1, -2, -3, -4, -5};
// 8 values for a 4 x 2 dataset; its shape and type differ from those used with kFirst, so taking
// the wrong dataset cannot pass.
const std::vector<double> kSecond = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};

// Writes /a (3 x 5), /b/c (4 x 2) and the 1-D /line (6). The refusal test quotes these paths and
// shapes in its expected messages and also cuts a truncated file out of this one, so a change here
// must be followed there.
std::string severalDatasets() {
  return "with h5py.File('several.h5', 'w') as f:\n"
         "    " +
         datasetLine("a", kFirst, "<i4", 5, 3) + "    " + datasetLine("b/c", kSecond, ">f8", 2, 4) +
         "    f['line'] = np.arange(6)\n";
}

TEST(Hdf5Format, ReadsTheDatasetANameGives) {
  addScientificFormats();
  TempDir dir;
  writeFixtures(dir, severalDatasets());
  const std::string file = dir.file("several.h5");
  // One field takes all three reads, so each success must replace the size, cells and info left by
  // the one before: 2 x 4, again 2 x 4, then 5 x 3.
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(file + ":/b/c", loaded, error)) << error;
  expectCells(loaded, kSecond, 2, 4, "/b/c");
  EXPECT_EQ(loaded.info.type, "float64 (big-endian), dataset /b/c");
  // the leading slash may be left out
  ASSERT_TRUE(readFieldFile(file + ":b/c", loaded, error)) << error;
  expectCells(loaded, kSecond, 2, 4, "b/c");
  ASSERT_TRUE(readFieldFile(file + ":/a", loaded, error)) << error;
  expectCells(loaded, kFirst, 5, 3, "/a");
  EXPECT_EQ(loaded.info.type, "int32 (little-endian), dataset /a");
}

TEST(Hdf5Format, ReadsTheOneTwoDimensionalDatasetInAGroupUnnamed) {
  addScientificFormats();
  TempDir dir;
  // Each extra object must be passed over when no name is given: a 1-D and a 4-D dataset, and a
  // 2-D one of strings. The hard links make cycles, so a walk that does not remember visited
  // objects would not end. The soft link leads to the field a second time; counting it twice would
  // make the file look as if it held several datasets.
  writeFixtures(dir, "with h5py.File('group.h5', 'w') as f:\n    " +
                         datasetLine("grp/sub/field", kFirst, ">i2", 5, 3) +
                         "    f['grp/line'] = np.arange(4.0)\n"
                         "    f['four'] = np.zeros((2, 2, 3, 4))\n"
                         "    f['names'] = np.array([[b'ab', b'cd'], [b'ef', b'gh']])\n"
                         "    f['grp'].attrs['note'] = 'not a dataset'\n"
                         // hard links back up and a soft link: the dataset is still one
                         "    f['grp/sub/up'] = f['grp']\n"
                         "    f['grp/root'] = f['/']\n"
                         "    f['grp/alias'] = h5py.SoftLink('/grp/sub/field')\n");
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("group.h5"), loaded, error)) << error;
  expectCells(loaded, kFirst, 5, 3, "group");
  // The dataset can also be reached through /grp/alias and through the links back up, but the info
  // must give this path.
  EXPECT_EQ(loaded.info.type, "int16 (big-endian), dataset /grp/sub/field");
}

// A file laid out as netCDF-4 lays out its variables (dimension scales,
// _NCProperties) goes to the netCDF reader, which applies its _FillValue.
TEST(Hdf5Format, HandsAFileLaidOutAsNetcdf4ToTheNetcdfReader) {
  addScientificFormats();
  TempDir dir;
  // netCDF-4 keeps each dimension as a 1-D dimension-scale dataset and each
  // variable as a dataset with the scales attached
  const std::vector<double> temperature = {11.5, 12.25, NAN, 14, 15, 16, 17,  18,
                                           19,   20,    21,  22, 23, 24, 25.5};
  // The scales' lengths, 3 for lat and 5 for lon, must match the dataset's shape. No cell holds
  // -999, so the one missing cell that expectCells counts is the NaN.
  writeFixtures(dir,
                "with h5py.File('ocean.nc', 'w') as f:\n"
                "    f.attrs['_NCProperties'] = b'version=2,netcdf=4.9.0,hdf5=1.10.8'\n"
                "    f['lat'] = np.array([-10.0, 0.0, 10.0], dtype='f4')\n"
                "    f['lon'] = np.array([100.0, 110.0, 120.0, 130.0, 140.0], dtype='f4')\n"
                "    f['lat'].make_scale('lat')\n"
                "    f['lon'].make_scale('lon')\n"
                "    " +
                    datasetLine("temperature", temperature, "<f4", 5, 3) +
                    "    t = f['temperature']\n"
                    "    t.dims[0].attach_scale(f['lat'])\n"
                    "    t.dims[1].attach_scale(f['lon'])\n"
                    "    t.attrs['units'] = b'degC'\n"
                    "    t.attrs['_FillValue'] = np.float32(-999.0)\n");
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("ocean.nc") + ":/temperature", loaded, error)) << error;
  expectCells(loaded, temperature, 5, 3, "named");
  EXPECT_EQ(loaded.info.format, "netCDF-4");
  // The unit in brackets comes from the 'units' attribute. Unlike the HDF5 reader's text, this one
  // has no byte order; that is checked in its own field below.
  EXPECT_EQ(loaded.info.type, "float32, variable temperature (degC)");
  EXPECT_EQ(loaded.info.byteOrder, "little-endian");
  EXPECT_EQ(loaded.info.scaling, "_FillValue -999 made missing");
  // the coordinate variables are 1-D: the variable is the one 2-D dataset
  ASSERT_TRUE(readFieldFile(dir.file("ocean.nc"), loaded, error)) << error;
  expectCells(loaded, temperature, 5, 3, "unnamed");
}

// Sanitizer runtimes of GCC 12 and clang 14 do not hold their allocator
// across fork: the reader's child, forked while another thread allocates,
// can wait on the allocator's lock for ever.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FORK_WITH_THREADS_UNSAFE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// GCC defines the __SANITIZE macros, while clang answers through __has_feature. The inner #if has
// to stay on a line of its own: a preprocessor without __has_feature cannot parse the call, even
// behind a `defined` test in the same condition.
#define FORK_WITH_THREADS_UNSAFE 1
#endif
#endif

TEST(Hdf5Format, ReadsFromSeveralThreadsAtOnce) {
#ifdef FORK_WITH_THREADS_UNSAFE
  // GTEST_SKIP returns from the test here, before any thread is started; the code below is still
  // compiled.
  GTEST_SKIP() << "the sanitizer runtime's allocator is not held across fork";
#endif
  addScientificFormats();
  TempDir dir;
  // the serial libhdf5 is not thread-safe: the reader serialises its calls
  writeFixtures(dir, "with h5py.File('shared.h5', 'w') as f:\n    " +
                         datasetLine("grp/field", kFirst, ">i2", 5, 3) +
                         "    f.create_dataset('z', data=np.ones((40, 30)), chunks=(8, 8), "
                         "compression='gzip')\n");
  const std::string file = dir.file("shared.h5");
  // Threads only count their correct reads, and the total is checked once after the joins. A
  // failed or wrong read is simply not counted, so any one of them makes the final comparison
  // fail.
  std::atomic<int> good(0);
  std::vector<std::thread> threads;
  const int threadCount = 6;
  const int readsEach = 15;
  for (int t = 0; t < threadCount; t++) {
    // `t` is captured by value because the loop goes on changing it while the threads run. The
    // rest is captured by reference and outlives the threads, which are joined before the test
    // ends.
    threads.emplace_back([&, t]() {
      for (int i = 0; i < readsEach; i++) {
        LOADED_FIELD loaded;
        std::string error;
        // Threads with even and odd `t` start on different datasets and alternate from there, so
        // reads of the plain and the compressed dataset can overlap.
        const bool first = (t + i) % 2 == 0;
        if (!readFieldFile(file + (first ? ":/grp/field" : ":/z"), loaded, error)) {
          continue;
        }
        // Spot checks of opposite corners: kFirst's first value, 1, is in the top row at y = 2,
        // and its last, -5, at the bottom right. /z has 40 rows of 30 columns, so (29, 39) is its
        // top right cell.
        const bool right = first ? loaded.cells.xRes() == 5 && loaded.cells(0, 2) == 1.0f &&
                                       loaded.cells(4, 0) == -5.0f
                                 : loaded.cells.xRes() == 30 && loaded.cells(29, 39) == 1.0f;
        good += right ? 1 : 0;
      }
    });
  }
  // Joining comes before the total is read, and also before the vector is destroyed: destroying a
  // std::thread that is still joinable ends the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(good.load(), threadCount * readsEach);
}

// A stack's value at frame t, dataset row r, column c: distinct in every
// cell, so a wrong frame, a flip or a transpose shows.
double stackValue(int t, int r, int c) {
  // Frame 1, row 2, column 3 gives 100 + 20 + 3 + 1 = 124. Values stay distinct only while rows
  // and columns number at most ten. The Python script in the next test repeats this formula, so
  // both must change together.
  return 100 * t + 10 * r + c + 1;
}

// One stack to write and read back. The sizes stand in the order of the dataset's dimensions:
// frames, height, width.
struct STACK_CASE {
  std::string file;
  std::string name;  // what follows the file's name given to the reader, "" or ":/path"
  std::string dataset;
  std::string dtype;
  // "None" also turns compression off in the script, since HDF5 applies filters to chunked
  // datasets only.
  std::string chunks;  // h5py's chunks= argument, "None" for contiguous
  int frames;
  int height;
  int width;
  std::string type;  // what the info must say
};

TEST(Hdf5Format, ReadsEachFrameOfAThreeDimensionalStack) {
  addScientificFormats();
  TempDir dir;
  // The chunk shapes are chosen against the frames: (2, 3, 5) puts two frames in a chunk and
  // leaves the last of five frames in a half-used one, and (4, 1, 1) spreads a chunk over four
  // frames. Reading one frame then has to pick its part out of each chunk. The largest uint8 value
  // is 100 + 10 + 6 + 1 = 117, which fits.
  const std::vector<STACK_CASE> cases = {
      {"f4.h5", "", "stack", "<f4", "None", 4, 3, 5, "float32 (little-endian), dataset /stack"},
      {"i2.h5", "", "grp/movie", ">i2", "(1, 3, 2)", 3, 4, 2,
       "int16 (big-endian), dataset /grp/movie"},
      {"u1.h5", ":/u", "u", "u1", "None", 2, 2, 7, "uint8, dataset /u"},
      {"f8.h5", ":grp/f8", "grp/f8", ">f8", "(2, 3, 5)", 5, 3, 5,
       "float64 (big-endian), dataset /grp/f8"},
      {"u4.h5", ":/u4", "u4", "<u4", "(4, 1, 1)", 6, 1, 3, "uint32 (little-endian), dataset /u4"},
  };
  std::string script;
  for (const STACK_CASE& c : cases) {
    // Each file also gets a 1-D 'line', so the cases without a dataset name show that the stack is
    // picked as the only candidate.
    script += "with h5py.File('" + c.file +
              "', 'w') as f:\n"
              "    v = np.fromfunction(lambda t, r, c: 100 * t + 10 * r + c + 1, (" +
              std::to_string(c.frames) + ", " + std::to_string(c.height) + ", " +
              std::to_string(c.width) + ")).astype('" + c.dtype +
              "')\n"
              "    f.create_dataset('" +
              c.dataset + "', data=v, chunks=" + c.chunks + ", compression=None if " +
              (c.chunks == "None" ? "True" : "False") +
              " else 'gzip')\n"
              "    f['line'] = np.arange(5.0)\n";
  }
  writeFixtures(dir, script);
  for (const STACK_CASE& c : cases) {
    const std::string name = dir.file(c.file) + c.name;
    FIELD_FILE_LAYOUT layout;
    std::string error;
    // The description and the reads below must agree on size, frame count and type, so both are
    // compared with the same case.
    ASSERT_TRUE(describeFieldFile(name, layout, error)) << error;
    EXPECT_EQ(layout.width, c.width) << c.file;
    EXPECT_EQ(layout.height, c.height) << c.file;
    EXPECT_EQ(layout.info.frames, c.frames) << c.file;
    EXPECT_EQ(layout.info.type, c.type) << c.file;
    for (int t = 0; t < c.frames; t++) {
      FIELD_READ_OPTIONS options;
      options.frame = t;
      LOADED_FIELD loaded;
      ASSERT_TRUE(readFieldFile(name, loaded, error, options)) << c.file << ": " << error;
      ASSERT_EQ(loaded.cells.xRes(), c.width) << c.file;
      ASSERT_EQ(loaded.cells.yRes(), c.height) << c.file;
      EXPECT_EQ(loaded.info.frames, c.frames) << c.file;
      EXPECT_EQ(loaded.info.type, c.type) << c.file;
      EXPECT_EQ(loaded.info.orientation, "first row at the top") << c.file;
      for (int r = 0; r < c.height; r++) {
        for (int x = 0; x < c.width; x++) {
          // The y index is flipped within the frame only; frames keep the dataset's order.
          EXPECT_EQ(loaded.cells(x, c.height - 1 - r), static_cast<float>(stackValue(t, r, x)))
              << c.file << " frame " << t << " [" << r << "][" << x << "]";
        }
      }
    }
  }
}

TEST(Hdf5Format, ReadsAFrameOfAStackLargerThanABand) {
  addScientificFormats();
  TempDir dir;
  // (11 t + 7 r + 3 c) mod 1000 at frame t, dataset row r, column c
  writeFixtures(dir,
                "v = np.fromfunction(lambda t, r, c: (11 * t + 7 * r + 3 * c) % 1000, (3, 900, "
                "700)).astype('<f4')\n"
                "with h5py.File('large.h5', 'w') as f:\n"
                "    f.create_dataset('chunked', data=v, chunks=(1, 64, 64), compression='gzip')\n"
                "    f['contiguous'] = v.astype('>i2')\n");
  // The loop variable is a std::string built from each literal, so it can be joined to the file
  // name. Both datasets hold the same values, 0 to 999, which also fit the int16 of the contiguous
  // one.
  for (const std::string dataset : {"chunked", "contiguous"}) {
    for (int t = 0; t < 3; t++) {
      FIELD_READ_OPTIONS options;
      options.frame = t;
      LOADED_FIELD loaded;
      std::string error;
      ASSERT_TRUE(readFieldFile(dir.file("large.h5") + ":/" + dataset, loaded, error, options))
          << error;
      ASSERT_EQ(loaded.cells.xRes(), 700);
      ASSERT_EQ(loaded.cells.yRes(), 900);
      long long wrong = 0;
      for (int r = 0; r < 900; r++) {
        for (int c = 0; c < 700; c++) {
          // A neighbouring frame differs by 11 modulo 1000 in every cell, so reading the wrong
          // frame makes all 630000 cells wrong. The height of 900 is not a multiple of 64: the
          // last row of chunks holds only 4 rows.
          const float expected = static_cast<float>((11 * t + 7 * r + 3 * c) % 1000);
          wrong += loaded.cells(c, 899 - r) == expected ? 0 : 1;
        }
      }
      EXPECT_EQ(wrong, 0) << dataset << " frame " << t;
    }
  }
}

TEST(Hdf5Format, DescribesFromTheDataspaceWithoutReadingValues) {
  addScientificFormats();
  TempDir dir;
  // the first chunk's compressed bytes are overwritten: reading the values
  // fails, saying what the file holds does not
  writeFixtures(dir,
                "with h5py.File('broken_values.h5', 'w') as f:\n"
                "    d = f.create_dataset('s', data=np.ones((2, 6, 4), dtype='f4'), chunks=(1, 6, "
                "4), compression='gzip')\n"
                "    at = d.id.get_chunk_info(0).byte_offset\n"
                "b = bytearray(open('broken_values.h5', 'rb').read())\n"
                "b[at:at + 8] = b'\\xff' * 8\n"
                "open('broken_values.h5', 'wb').write(b)\n"
                "with h5py.File('plane.h5', 'w') as f:\n"
                "    f['p'] = np.ones((6, 4), dtype='i2')\n");
  // Reused for the second file below, where the frame count must go from 2 to 1 and the type must
  // be replaced as well.
  FIELD_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(describeFieldFile(dir.file("broken_values.h5"), layout, error)) << error;
  EXPECT_EQ(layout.width, 4);
  EXPECT_EQ(layout.height, 6);
  EXPECT_EQ(layout.info.frames, 2);
  EXPECT_EQ(layout.info.format, "HDF5");
  LOADED_FIELD loaded;
  // The chunks of (1, 6, 4) hold one frame each, and the overwritten bytes include the start of
  // the first one's zlib stream, so decompression fails. The message must name the dataset and
  // pass on the HDF5 library's own error.
  EXPECT_FALSE(readFieldFile(dir.file("broken_values.h5"), loaded, error));
  EXPECT_NE(error.find("cannot read the values of /s (HDF5: "), std::string::npos) << error;

  ASSERT_TRUE(describeFieldFile(dir.file("plane.h5"), layout, error)) << error;
  EXPECT_EQ(layout.width, 4);
  EXPECT_EQ(layout.height, 6);
  // A plain 2-D dataset counts as one frame, not zero.
  EXPECT_EQ(layout.info.frames, 1);
  EXPECT_EQ(layout.info.type, "int16 (little-endian), dataset /p");
}

// One read that must fail. `frame` comes last and has a default, so rows that do not test frames
// can leave it out.
struct REFUSED_CASE {
  std::string name;     // the name given to readFieldFile
  std::string because;  // a piece of the reason
  long long bytesPerCell;
  int frame = 0;
};

TEST(Hdf5Format, RefusesWhatIsNotOneTwoDimensionalDataset) {
  addScientificFormats();
  TempDir dir;
  // severalDatasets() must come first, because the script later reads several.h5 to cut it. For
  // the layouts, the count check makes sure the patch hits the one int32 type. Its last four bytes
  // are two little-endian 16-bit numbers, offset and precision: 24 and 32 reach bit 56 of a 32-bit
  // value, and 11 and 0 leave no bits. The second patch overwrites both numbers, so nothing of the
  // first remains.
  writeFixtures(dir, severalDatasets() +
                         "with h5py.File('shapes.h5', 'w') as f:\n"
                         "    f['line'] = np.zeros(7, dtype='i2')\n"
                         "    f['four'] = np.zeros((2, 2, 3, 5))\n"
                         "    f['scalar'] = 3.0\n"
                         "    f['names'] = np.array([[b'ab', b'cd'], [b'ef', b'gh']])\n"
                         "    f['pairs'] = np.zeros((2, 3), dtype=[('a', 'i4'), ('b', 'f8')])\n"
                         "with h5py.File('two_kinds.h5', 'w') as f:\n"
                         "    f['plane'] = np.ones((3, 5), dtype='f4')\n"
                         "    f['stack'] = np.ones((4, 3, 5), dtype='u2')\n"
                         "with h5py.File('stack.h5', 'w') as f:\n"
                         "    f['stack'] = np.ones((4, 3, 5), dtype='u2')\n"
                         "with h5py.File('empty.h5', 'w') as f:\n"
                         "    f.create_group('nothing')\n"
                         "with h5py.File('small.h5', 'w') as f:\n"
                         "    f['d'] = np.ones((3, 5))\n"
                         "b = open('several.h5', 'rb').read()\n"
                         "open('cut.h5', 'wb').write(b[:1500])\n"
                         // the int32 type's bit offset and precision, patched past its bytes
                         "with h5py.File('layout.h5', 'w') as f:\n"
                         "    f['a'] = np.arange(15, dtype='<i4').reshape(3, 5)\n"
                         "b = bytearray(open('layout.h5', 'rb').read())\n"
                         "int32 = b'\\x10\\x08\\x00\\x00\\x04\\x00\\x00\\x00\\x00\\x00\\x20\\x00'\n"
                         "assert b.count(int32) == 1\n"
                         "at = b.index(int32) + 8\n"
                         "b[at:at + 4] = b'\\x18\\x00\\x20\\x00'\n"
                         "open('layout_past_end.h5', 'wb').write(b)\n"
                         "b[at:at + 4] = b'\\x0b\\x00\\x00\\x00'\n"
                         "open('layout_no_bits.h5', 'wb').write(b)\n");
  // The refusal suggests a complete name to use, so the expected text needs the temporary
  // directory's path.
  const std::string several = dir.file("several.h5");
  const std::string wanted = "not a 2-D dataset (H, W) or a 3-D stack (T, H, W)";
  // Each reason is searched for as a substring, so a row may quote only the beginning of a list.
  // Datasets are listed by path, not in the order of creation: shapes.h5 writes 'line' first, but
  // /four comes first. Frame 4 of 4 is the first one past the end. With 2^40 bytes per cell, even
  // 15 cells would need about 16 * 10^12 bytes.
  const std::vector<REFUSED_CASE> cases = {
      {"several.h5",
       "the file holds several 2-D or 3-D datasets: /a (3 x 5), /b/c (4 x 2); name one as " +
           several + ":/a",
       8},
      {"two_kinds.h5",
       "the file holds several 2-D or 3-D datasets: /plane (3 x 5), /stack (4 x 3 x 5); name one "
       "as " +
           dir.file("two_kinds.h5") + ":/plane",
       8},
      {"several.h5:/missing",
       "it has no dataset /missing; the file holds /a (3 x 5), /b/c (4 x 2), /line (6)", 8},
      {"several.h5:/b", "/b is a group, not a dataset; the file holds /a (3 x 5)", 8},
      {"stack.h5", "it holds 4 frames, and frame 4 is not one of them (frames count from 0)", 8, 4},
      {"stack.h5:/stack", "it holds 4 frames, and frame -1 is not one of them", 8, -1},
      {"small.h5", "it holds 1 frame, and frame 1 is not one of them", 8, 1},
      {"shapes.h5:/line", "/line is a 1-D dataset of 7 values, " + wanted, 8},
      {"shapes.h5:/four", "/four is a 4-D dataset of 2 x 2 x 3 x 5, " + wanted, 8},
      {"shapes.h5:/scalar", "/scalar is a scalar, " + wanted, 8},
      {"shapes.h5:/names", "/names holds strings, not numbers", 8},
      {"shapes.h5:/pairs", "/pairs holds compound values, not numbers", 8},
      {"shapes.h5",
       "it holds no 2-D or 3-D dataset of numbers (the file holds /four (2 x 2 x 3 x 5), /line "
       "(7), /names (2 x 2, not numbers), /pairs (2 x 3, not numbers), /scalar (scalar))",
       8},
      {"empty.h5", "it holds no 2-D or 3-D dataset of numbers (the file holds no dataset)", 8},
      {"cut.h5", "a broken HDF5 file (HDF5: ", 8},
      {"layout_past_end.h5", "/a holds int32 of a broken layout (32 bits at bit 24 of 32)", 8},
      {"layout_no_bits.h5", "/a holds int32 of a broken layout (0 bits at bit 11 of 32)", 8},
      {"small.h5", "would need", 1LL << 40},
      {"stack.h5", "would need", 1LL << 40},
      // libhdf5 1.10.8 copies to a null pointer as it loads this file's local
      // heap: its process dies, this one refuses the file
      {FUZZ_CORPUS_DIR "/hdf5/found_local_heap_null_copy.h5",
       "the HDF5 library failed on this file (signal ", 8},
  };
  for (const REFUSED_CASE& c : cases) {
    // A fresh sentinel for each case, so a field damaged by one refusal cannot make the next one
    // fail too.
    LOADED_FIELD loaded = sentinel();
    std::string error;
    FIELD_READ_OPTIONS options;
    options.bytesPerCell = c.bytesPerCell;
    options.frame = c.frame;
    // A name that starts with a slash is used as it is, which requires FUZZ_CORPUS_DIR to be an
    // absolute path. The others get the directory in front and keep any ":/dataset" ending, which
    // the message must repeat.
    const std::string name = c.name[0] == '/' ? c.name : dir.file(c.name);
    EXPECT_FALSE(readFieldFile(name, loaded, error, options)) << c.name;
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest of the message.
    EXPECT_EQ(error.rfind(" Cannot read " + name + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.because), std::string::npos) << c.name << ": " << error;
    expectSentinel(loaded);
  }
}

TEST(Hdf5Format, IdentifiesByTheSignatureAtTheStart) {
  // Asks the format directly with bytes in memory, so this test needs neither a file nor the
  // registration the others start with.
  const FIELD_FORMAT& format = hdf5Format();
  // Eight signature bytes and one more, which shows that further bytes do not matter. Seven bytes
  // are one too few, although all of them match.
  const unsigned char signature[] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n', 0};
  EXPECT_TRUE(format.identifies(signature, sizeof(signature)));
  EXPECT_FALSE(format.identifies(signature, 7));
  // PNG's signature has the same first byte, 137 or 0x89, and the same last four; only the three
  // letters differ. A check of the first byte or of the line-ending bytes alone would accept it.
  const unsigned char png[] = {137, 80, 78, 71, 13, 10, 26, 10, 0};
  EXPECT_FALSE(format.identifies(png, sizeof(png)));
}

}  // namespace
