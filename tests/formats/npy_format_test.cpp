// The .npy reader against arrays numpy writes (every dtype read, both byte
// orders, C and Fortran order, header versions 1.0, 2.0, 3.0), its must-fail
// table of headers that lie or hold what is not read, the rows shown to an
// observer as they are read, and writeNpy's files
// loaded by numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "NPY_FORMAT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "file_bytes.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// One dtype's values for an H x W array in file order (row i at the top),
// as text for python and as the floats the reader must give.
struct NPY_VALUES {
  // The two vectors run in parallel: index k in both is the k-th value in file order, so row i,
  // column j of a 3-column array sits at i * 3 + j.
  std::vector<std::string> text;
  std::vector<float> expected;
};

// 17 significant digits are enough for a double to survive the trip through text, so python parses
// back the very value the expected float was computed from.
std::string doubleText(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// Values that use every byte of the type, signed ones on both sides of 0.
NPY_VALUES valuesFor(char kind, int size, int count) {
  // The values depend on nothing but the arguments, so a test can call this once to build the
  // script and again to check the result and get the same list both times.
  NPY_VALUES values;
  for (int k = 0; k < count; k++) {
    if (kind == 'u') {
      // The 8-byte case is apart because shifting a 64-bit value by 64 is undefined; smaller sizes
      // give the type's maximum, such as 255 for u1.
      const uint64_t top = size == 8 ? UINT64_MAX : (uint64_t(1) << (8 * size)) - 1;
      // Dividing before multiplying keeps the product inside 64 bits. For u1 and 15 values the
      // step is 255 / 15 = 17, so the last value (k = 14) is 17 * 14 + 14 % 3 = 240. The k % 3
      // term keeps the low bits from following the step alone.
      const uint64_t value = top / static_cast<uint64_t>(count) * static_cast<uint64_t>(k) + k % 3;
      values.text.push_back(std::to_string(value));
      values.expected.push_back(static_cast<float>(value));
    } else if (kind == 'i') {
      // The largest signed value, 127 for i1; as above, size 8 is kept away from the shift.
      const int64_t top = size == 8 ? INT64_MAX : (int64_t(1) << (8 * size - 1)) - 1;
      // The factor 2 * k - count + 1 runs evenly from -(count - 1) to count - 1. For i1 and 15
      // values the step is 127 / 15 = 8: k = 0 gives -112, k = 7 gives 0 + 1 = 1, and k = 14 gives
      // 112 + 2 = 114.
      const int64_t value = top / count * (2 * k - count + 1) / 1 + k % 3;
      values.text.push_back(std::to_string(value));
      values.expected.push_back(static_cast<float>(value));
    } else if (size == 2) {
      // Exactness matters because python rounds to float16 while the expected float comes from the
      // double; a value that needed rounding would differ between the two. For 15 values the range
      // is -2.25 to 3.
      const double value = (k - 6) * 0.375;  // exact in float16
      values.text.push_back(doubleText(value));
      values.expected.push_back(static_cast<float>(value));
    } else {
      // Sevenths have no finite binary form, so these need rounding to float: k = 0 gives about
      // -857.4, k = 6 gives 0. For f4 numpy does the rounding before it writes, for f8 the reader
      // must, and both have to agree with the cast below.
      const double value = (k - 6) / 7.0 * 1000.3;
      values.text.push_back(doubleText(value));
      values.expected.push_back(static_cast<float>(value));
    }
  }
  return values;
}

// Each item is followed by a comma, the last one too, which python accepts in a list.
std::string pythonList(const std::vector<std::string>& items) {
  std::string list = "[";
  for (const std::string& item : items) list += item + ", ";
  return list + "]";
}

// A field no reader makes, to see that a refusal leaves `out` alone.
LOADED_FIELD sentinel() {
  // Six cells from -1 to 1.5, all different and in a 2 x 3 size, so a reader that resizes, clears
  // or partly fills the field is noticed.
  LOADED_FIELD field;
  field.cells = FIELD_2D(2, 3);
  for (int i = 0; i < field.cells.totalCells(); i++) field.cells[i] = 0.5f * i - 1.0f;
  field.info.format = "sentinel";
  return field;
}

// The sizes are asserted first so the loop never indexes past a field that was replaced by a
// smaller one. A failed ASSERT leaves just this helper; the calling test goes on.
void expectSentinel(const LOADED_FIELD& field) {
  const LOADED_FIELD before = sentinel();
  ASSERT_EQ(field.cells.xRes(), before.cells.xRes());
  ASSERT_EQ(field.cells.yRes(), before.cells.yRes());
  for (int i = 0; i < before.cells.totalCells(); i++) EXPECT_EQ(field.cells[i], before.cells[i]);
  EXPECT_EQ(field.info.format, "sentinel");
}

// One file of the big table: what numpy was told to write and where. The dtype's first character
// is the byte order, the second the kind and the third the size in bytes, and the checks pick them
// out by position.
struct NPY_CASE {
  std::string dtype;  // numpy's descr: "<i2", ">f8", "|u1"
  bool fortran;
  // The major version of the header; the minor one is written as 0.
  int version;
  std::string file;
};

// Keeps what a reader shows it: the size, and each row as it was when shown.
class ROWS_SEEN : public FIELD_ROWS_OBSERVER {
 public:
  // Must come before any rowsRead, which indexes the vectors given their length here. A second
  // call would wipe what was seen, and the count in `sizes` lets a test rule that out.
  void sized(int xRes, int yRes) override {
    sizes++;
    width = xRes;
    rows.assign(static_cast<size_t>(yRes), {});
    // A fresh vector is moved in because atomics can be neither copied nor moved, so assign or
    // resize would not compile; each count starts at 0.
    times = std::vector<std::atomic<int>>(static_cast<size_t>(yRes));
  }
  // Rows first up to but not including end, numbered as in the field and not as in the file. Calls
  // for different bands may overlap in time: each row has its own vector and its own atomic count,
  // so they share no element unless a row is shown twice.
  void rowsRead(const FIELD_2D& cells, int first, int end) override {
    for (int y = first; y < end; y++) {
      times[static_cast<size_t>(y)]++;
      // The row offset is worked out in long long, so a large field cannot overflow int here.
      const float* row = cells.data() + static_cast<long long>(y) * cells.xRes();
      rows[static_cast<size_t>(y)].assign(row, row + cells.xRes());
    }
  }
  int sizes = 0;
  int width = 0;
  // Copies taken when the row was shown, by field row; a row never shown stays empty.
  std::vector<std::vector<float>> rows;
  // How often each row was shown; 1 is what a test wants, 0 is a gap and 2 an overlap between
  // bands.
  std::vector<std::atomic<int>> times;
};

// gtest builds a new fixture for each test, so each has its own folder member and file names need
// to be unique just within one test. The formats are added before every test body, which the calls
// to readFieldFile and npyFormat rely on.
class NpyFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { addScientificFormats(); }
  TempDir folder;
};

// Every dtype read, in both byte orders, C and Fortran order, each header
// version, as numpy writes them: a lopsided 5 x 3 array (5 rows, 3 columns).
TEST_F(NpyFormatTest, ReadsEveryDtypeOrderAndVersionNumpyWrites) {
  // Unequal sides make swapped axes show up as a wrong size, not just as wrong values.
  const int rows = 5, columns = 3;
  std::vector<NPY_CASE> cases;
  // The script collects the writes of all 120 cases, so python and numpy start once instead of
  // once per file: 2 one-byte types with 1 byte order and 9 wider ones with 2, each in 2 layouts
  // and 3 versions.
  std::string script = "import numpy as np\n";
  for (const char* type : {"i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", "f2", "f4", "f8"}) {
    const bool single = type[1] == '1';
    for (const char* order :
         single ? std::vector<const char*>{"|"} : std::vector<const char*>{"<", ">"}) {
      for (bool fortran : {false, true}) {
        for (int version : {1, 2, 3}) {
          NPY_CASE c{std::string(order) + type, fortran, version, ""};
          // Numbered by the count before this case is added: case0.npy, case1.npy and so on.
          c.file = folder.file("case" + std::to_string(cases.size()) + ".npy");
          const NPY_VALUES values = valuesFor(type[0], type[1] - '0', rows * columns);
          // Floats are parsed as float64 and then narrowed by astype. Integers go straight to
          // their dtype, since a detour through float64 would round 64-bit values above 2^53.
          const std::string build =
              type[0] == 'f' ? "np.array(" + pythonList(values.text) +
                                   ", dtype=np.float64).astype('" + c.dtype + "')"
                             : "np.array(" + pythonList(values.text) + ", dtype='" + c.dtype + "')";
          script += "a = " + build + ".reshape(" + std::to_string(rows) + ", " +
                    std::to_string(columns) + ")\n";
          if (fortran)
            script += "a = np.asfortranarray(a)\n";
          // Stops the script if the array is still laid out in C order, since numpy would then
          // write fortran_order False and the case would test nothing new.
          if (fortran)
            script += "assert not a.flags.c_contiguous\n";
          // write_array is called directly because np.save chooses the header version itself.
          script += "with open('" + c.file +
                    "', 'wb') as f:\n    np.lib.format.write_array(f, a, "
                    "version=(" +
                    std::to_string(version) + ", 0))\n";
          cases.push_back(c);
        }
      }
    }
  }
  const PYTHON_RUN run = runPython(folder, script);
  // Without the files each read below would fail for the wrong reason, so the test ends here and
  // shows python's output.
  ASSERT_EQ(run.status, 0) << run.output;

  for (const NPY_CASE& c : cases) {
    SCOPED_TRACE(c.dtype + (c.fortran ? " Fortran" : " C") + " version " +
                 std::to_string(c.version));
    LOADED_FIELD out;
    std::string error;
    ASSERT_TRUE(readFieldFile(c.file, out, error)) << error;
    ASSERT_EQ(out.cells.xRes(), columns);
    ASSERT_EQ(out.cells.yRes(), rows);
    // Position 0 of the dtype is the byte order, so kind and size are at 1 and 2; the same
    // arguments as in the script give the same values.
    const NPY_VALUES values = valuesFor(c.dtype[1], c.dtype[2] - '0', rows * columns);
    // File rows count from the top and field rows from the bottom: with 5 rows, the file's row 0,
    // column 2 is cell (2, 4) and is compared with expected[2].
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        // the file's row i is the field's row rows - 1 - i
        EXPECT_EQ(out.cells(j, rows - 1 - i), values.expected[static_cast<size_t>(i * columns + j)])
            << "row " << i << " column " << j;
      }
    }
    const char* kinds[] = {"int", "uint", "float"};
    // The index into `kinds`. The type's name then takes its size in bits: '<i2' becomes int and 8
    // * 2, int16.
    const int kind = c.dtype[1] == 'i' ? 0 : c.dtype[1] == 'u' ? 1 : 2;
    EXPECT_EQ(out.info.format, "NumPy array");
    EXPECT_EQ(out.info.type, kinds[kind] + std::to_string(8 * (c.dtype[2] - '0')));
    EXPECT_EQ(out.info.byteOrder, c.dtype[0] == '|'   ? ""
                                  : c.dtype[0] == '<' ? "little-endian"
                                                      : "big-endian");
    EXPECT_EQ(out.info.order, c.fortran ? "Fortran order" : "C order");
    EXPECT_EQ(out.info.orientation, "first row at the top");
    EXPECT_FALSE(out.info.picture);
  }
}

// Shapes of one row, one column and wider than tall, in both orders; and
// rows and columns longer than the reader's 1 MB chunks, which it then
// reads in pieces.
TEST_F(NpyFormatTest, ReadsThinAndWideShapes) {
  struct SHAPE {
    int rows, columns;
  };
  // 140001 float64 values take 1120008 bytes, just over 1 MB (1048576). The tall shape makes a
  // column that long when saved in Fortran order, the wide one a row that long in C order.
  const std::vector<SHAPE> shapes = {{1, 7}, {7, 1}, {4, 6}, {2, 9}, {140001, 2}, {3, 140001}};
  std::string script = "import numpy as np\n";
  for (size_t s = 0; s < shapes.size(); s++) {
    for (int fortran = 0; fortran < 2; fortran++) {
      // Steps of 1.25 stay exact in float here: the largest value is 420002 * 1.25 - 3 = 524999.5,
      // so the check can use plain equality.
      script += "a = (np.arange(" + std::to_string(shapes[s].rows * shapes[s].columns) +
                ", dtype='<f8') * 1.25 - 3).reshape(" + std::to_string(shapes[s].rows) + ", " +
                std::to_string(shapes[s].columns) + ")\n";
      // The name is relative, so the script has to run with the test's folder as its working
      // directory; the read below looks there. An array of one row or one column is contiguous in
      // both orders, and numpy then writes it as C order either way.
      script += std::string("np.save('shape") + std::to_string(s) + "_" + std::to_string(fortran) +
                ".npy', " + (fortran ? "np.asfortranarray(a)" : "a") + ")\n";
    }
  }
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (size_t s = 0; s < shapes.size(); s++) {
    for (int fortran = 0; fortran < 2; fortran++) {
      LOADED_FIELD out;
      std::string error;
      const std::string file =
          folder.file("shape" + std::to_string(s) + "_" + std::to_string(fortran) + ".npy");
      ASSERT_TRUE(readFieldFile(file, out, error)) << error;
      const int rows = shapes[s].rows, columns = shapes[s].columns;
      ASSERT_EQ(out.cells.xRes(), columns);
      ASSERT_EQ(out.cells.yRes(), rows);
      // Counts every mismatch but prints the first three: wrong++ runs whenever the values differ,
      // and its old value decides whether a failure is added. A misplaced band would otherwise
      // print millions of lines.
      int wrong = 0;
      for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
          const float expected = static_cast<float>((i * columns + j) * 1.25 - 3);
          if (out.cells(j, rows - 1 - i) != expected && wrong++ < 3) {
            ADD_FAILURE() << file << " row " << i << " column " << j << ": "
                          << out.cells(j, rows - 1 - i) << ", not " << expected;
          }
        }
      }
      EXPECT_EQ(wrong, 0) << file;
    }
  }
}

// Arrays of tens of megabytes, read in several bands of rows at once: the
// bands must meet without a gap or an overlap, each row land at its own
// place (the file's first row at the top), floats of the host's order go
// straight into the field, other types and orders through the converter,
// and a frame of a stack start at its own offset.
TEST_F(NpyFormatTest, ReadsLargeArraysInBandsOfRows) {
  // `frames` is how many arrays are stacked in the file and `frame` the index of the one to read,
  // from 0. With one frame the file holds a plain 2-D array.
  struct BIG_CASE {
    std::string dtype;
    int frames, frame, rows, columns;
  };
  // The first case holds 2053 * 3001 cells of 4 bytes, about 24.6 MB. In the stack a frame is 1031
  // * 4099 * 4 = 16904276 bytes, so frame 1 starts that far into the data. The odd sizes make it
  // unlikely that a band boundary falls on a round number of rows.
  const std::vector<BIG_CASE> cases = {{"<f4", 1, 0, 2053, 3001},
                                       {">f4", 1, 0, 2053, 3001},
                                       {"<i2", 1, 0, 1031, 8209},
                                       {"<f8", 1, 0, 3, 700001},
                                       {"<f4", 3, 1, 1031, 4099}};
  std::string script = "import numpy as np\n";
  for (size_t c = 0; c < cases.size(); c++) {
    const BIG_CASE& big = cases[c];
    const std::string cells = std::to_string(static_cast<long long>(big.rows) * big.columns);
    // Each value lies in -30000 to 30000, which fits int16 and is exact in float. The pattern
    // repeats only after 60001 cells, so shifted rows show up, and t * 101 sets the frames apart:
    // cell 1 of frame 1 is 7919 + 101 - 30000 = -21980. int64 is needed because k * 7919 passes 32
    // bits.
    script += "a = np.stack([(np.arange(" + cells +
              ", dtype=np.int64) * 7919 + t * 101) % 60001 - 30000 for t in range(" +
              std::to_string(big.frames) + ")]).astype('" + big.dtype + "').reshape(" +
              std::to_string(big.frames) + ", " + std::to_string(big.rows) + ", " +
              std::to_string(big.columns) + ")\n";
    script += "np.save('big" + std::to_string(c) + ".npy', " +
              (big.frames == 1 ? std::string("a[0]") : std::string("a")) + ")\n";
  }
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (size_t c = 0; c < cases.size(); c++) {
    const BIG_CASE& big = cases[c];
    LOADED_FIELD out;
    std::string error;
    const std::string file = folder.file("big" + std::to_string(c) + ".npy");
    FIELD_READ_OPTIONS options;
    options.frame = big.frame;
    // A new observer for each file, as its counts add up. The options hold just its address, so it
    // has to outlive the read.
    ROWS_SEEN seen;
    options.rowsObserver = &seen;
    ASSERT_TRUE(readFieldFile(file, out, error, options)) << error;
    ASSERT_EQ(out.cells.xRes(), big.columns) << file;
    ASSERT_EQ(out.cells.yRes(), big.rows) << file;
    // every row shown once, after the size, holding its values then
    ASSERT_EQ(seen.sizes, 1) << file;
    ASSERT_EQ(seen.width, big.columns) << file;
    for (int y = 0; y < big.rows; y++) {
      // Asserted before the values are compared: a row never shown is an empty vector, and
      // comparing an empty range succeeds.
      ASSERT_EQ(seen.times[static_cast<size_t>(y)].load(), 1) << file << " row " << y;
      const float* row = out.cells.data() + static_cast<long long>(y) * big.columns;
      // Both sides use field row numbers, so no flip is needed here, unlike in the comparison with
      // the file's values below.
      ASSERT_TRUE(std::equal(seen.rows[static_cast<size_t>(y)].begin(),
                             seen.rows[static_cast<size_t>(y)].end(), row))
          << file << " row " << y << " changed after it was shown";
    }
    long long wrong = 0;
    for (long long i = 0; i < big.rows; i++) {
      for (long long j = 0; j < big.columns; j++) {
        const long long k = i * big.columns + j;
        // The script's formula again in 64 bits, with the frame asked for in place of t.
        const float expected = static_cast<float>((k * 7919 + big.frame * 101) % 60001 - 30000);
        const float got = out.cells(static_cast<int>(j), static_cast<int>(big.rows - 1 - i));
        if (got != expected && wrong++ < 3) {
          ADD_FAILURE() << file << " row " << i << " column " << j << ": " << got << ", not "
                        << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << file;
  }
}

// The NaN and infinite cells are counted as the rows are read in bands (in
// the rows read straight into the field and in the rows converted), and the
// same where another layout is read (Fortran order).
TEST_F(NpyFormatTest, CountsMissingCellsReadInBandsOrNot) {
  // Four cells are not finite, among them the very first and the very last of the file, so a count
  // that misses an edge of a band gives less than 4. The others lie in inner rows.
  const std::string script =
      "import numpy as np\n"
      "a = np.arange(9 * 1500, dtype=np.float64).reshape(9, 1500)\n"
      "a[0, 0] = np.nan; a[8, 1499] = np.inf; a[4, 700] = -np.inf; a[5, 3] = np.nan\n"
      "np.save('direct.npy', a.astype('<f4'))\n"
      "np.save('converted.npy', a.astype('>f8'))\n"
      "np.save('fortran.npy', np.asfortranarray(a.astype('<f4')))\n";
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* name : {"direct.npy", "converted.npy", "fortran.npy"}) {
    LOADED_FIELD out;
    std::string error;
    ASSERT_TRUE(readFieldFile(folder.file(name), out, error)) << error;
    // Counted again from the cells themselves, so a failure tells whether the values were read
    // wrongly or just info.missingCells is off.
    long long counted = 0;
    for (int i = 0; i < out.cells.totalCells(); i++) counted += std::isfinite(out.cells[i]) ? 0 : 1;
    EXPECT_EQ(counted, 4) << name;
    EXPECT_EQ(out.info.missingCells, 4) << name;
  }
}

// A stream with no file behind it (fmemopen, as the fuzz targets read) has
// no descriptor to read bands of rows from: it is read a chunk at a time.
TEST_F(NpyFormatTest, ReadsFromAStreamInMemory) {
  const PYTHON_RUN run = runPython(
      folder,
      "import numpy as np\n"
      "np.save('m.npy', (np.arange(3 * 1500, dtype='<f4') * 0.5 - 7).reshape(3, 1500))\n");
  ASSERT_EQ(run.status, 0) << run.output;
  // fmemopen works on this buffer without copying it, so the vector must stay alive and unchanged
  // until the stream is closed.
  std::vector<unsigned char> bytes = readBytes(folder.file("m.npy"));
  FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(stream, nullptr);
  FIELD_FILE_REQUEST request;
  request.fileName = "m.npy";
  request.file = stream;
  request.length = static_cast<long long>(bytes.size());
  LOADED_FIELD out;
  std::string reason;
  // The format is called directly because readFieldFile takes a file name, not an open stream. The
  // result is kept and checked after fclose, since an ASSERT returns at once and would leave the
  // stream open.
  const bool read = npyFormat().read(request, out, reason);
  std::fclose(stream);
  ASSERT_TRUE(read) << reason;
  ASSERT_EQ(out.cells.xRes(), 1500);
  ASSERT_EQ(out.cells.yRes(), 3);
  int wrong = 0;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 1500; j++) {
      const float expected = static_cast<float>((i * 1500 + j) * 0.5 - 7);
      if (out.cells(j, 2 - i) != expected && wrong++ < 3) {
        ADD_FAILURE() << "row " << i << " column " << j << ": " << out.cells(j, 2 - i) << ", not "
                      << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The bytes of a .npy: magic, version, header length, then `header` as it
// is given (no padding) and `data`.
std::vector<unsigned char> npyBytes(int major, const std::string& header, size_t dataBytes,
                                    long long claimedLength = -1) {
  // Six bytes of magic, then the major version as given, even one that does not exist, and minor
  // version 0.
  std::vector<unsigned char> bytes = {
      0x93, 'N', 'U', 'M', 'P', 'Y', static_cast<unsigned char>(major), 0};
  // A claimed length of 0 or more replaces the true one in the file, while the header itself is
  // written whole; that is how a test makes the length lie.
  const unsigned long long length =
      claimedLength >= 0 ? static_cast<unsigned long long>(claimedLength) : header.size();
  // Version 1 stores the length in 2 bytes and later ones in 4, lowest byte first: 5000 (0x1388)
  // in version 1 becomes 0x88, 0x13.
  const int lengthBytes = major == 1 ? 2 : 4;
  for (int b = 0; b < lengthBytes; b++) bytes.push_back((length >> (8 * b)) & 0xff);
  bytes.insert(bytes.end(), header.begin(), header.end());
  // Filler for the array's data, taken modulo 256, so byte 7 is 259 - 256 = 3. Tests that check
  // values pass 0 and append their own bytes.
  for (size_t i = 0; i < dataBytes; i++) bytes.push_back(static_cast<unsigned char>(i * 37));
  return bytes;
}

// descr is put in quotes, while shape and order go in as they are, so a test can pass text that is
// not a tuple or a bool, such as 1 for the order.
std::string dict(const std::string& descr, const std::string& shape,
                 const std::string& order = "False") {
  return "{'descr': '" + descr + "', 'fortran_order': " + order + ", 'shape': " + shape + ", }\n";
}

// Descrs numpy accepts though it writes '<', '>' or '|' itself: '=' and no
// prefix are the host's order, '<' on a 1-byte type changes nothing.
TEST_F(NpyFormatTest, ReadsNativeOrderDescrs) {
  // The values are copied from the host's memory, so the test does not depend on which byte order
  // the host has. Most change when their bytes are swapped: 258 (0x0102) would come out as 513.
  const int16_t values[6] = {-30000, 1, 258, -2, 32767, 7};
  std::vector<unsigned char> data(sizeof(values));
  std::memcpy(data.data(), values, sizeof(values));
  for (const char* descr : {"=i2", "i2"}) {
    SCOPED_TRACE(descr);
    std::vector<unsigned char> bytes = npyBytes(1, dict(descr, "(2, 3)"), 0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    const std::string file = folder.file("native.npy");
    writeBytes(file, bytes);
    LOADED_FIELD out;
    std::string error;
    ASSERT_TRUE(readFieldFile(file, out, error)) << error;
    ASSERT_EQ(out.cells.xRes(), 3);
    ASSERT_EQ(out.cells.yRes(), 2);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(out.cells(j, 1 - i), values[i * 3 + j]);
    EXPECT_EQ(out.info.type, "int16");
  }
  // 200 needs the top bit, so a byte read as signed would give -56.
  std::vector<unsigned char> bytes = npyBytes(1, dict("<u1", "(1, 3)"), 0);
  bytes.insert(bytes.end(), {200, 0, 17});
  writeBytes(folder.file("byte.npy"), bytes);
  LOADED_FIELD out;
  std::string error;
  ASSERT_TRUE(readFieldFile(folder.file("byte.npy"), out, error)) << error;
  EXPECT_EQ(out.cells(0, 0), 200.0f);
  EXPECT_EQ(out.cells(2, 0), 17.0f);
  EXPECT_EQ(out.info.byteOrder, "");
}

// One file that must be refused. `name` becomes the file's name and the trace label.
struct REFUSED_NPY {
  const char* name;
  std::vector<unsigned char> bytes;
  const char* says;  // what the message must name
  // Handed to the reader's options as the memory to reckon for each cell; 8 in ordinary rows, and
  // huge in the one that must fail for lack of memory.
  long long bytesPerCell;
};

TEST_F(NpyFormatTest, RefusesHeadersThatLieOrHoldWhatIsNotRead) {
  // Exactly 300 * 200 one-byte cells, so header and data agree and only the memory limit can
  // refuse it; the end of the test reads the same bytes without that limit.
  std::vector<unsigned char> big = npyBytes(1, dict("|u1", "(300, 200)"), 60000);
  // Several sizes sit right at a limit. (5, 3) of '<f4' needs 60 bytes and short_data has 59;
  // frame_short has 50 where one frame needs 60. 2147483648 frames is one more than an int holds.
  // 3037000500 squared is just above the largest int64, so the cell count must be checked before
  // multiplying, and 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits.
  const std::vector<REFUSED_NPY> cases = {
      {"short_data", npyBytes(1, dict("<f4", "(5, 3)"), 59), "promises 60 bytes", 8},
      {"no_data", npyBytes(2, dict("<f8", "(5, 3)"), 0), "promises 120 bytes", 8},
      {"header_past_end", npyBytes(1, dict("<f4", "(5, 3)"), 60, 5000), "runs past the end", 8},
      {"header_past_end_v2", npyBytes(2, dict("<f4", "(5, 3)"), 60, 4000000000LL),
       "runs past the end", 8},
      {"complex", npyBytes(1, dict("<c8", "(5, 3)"), 120), "dtype '<c8'", 8},
      {"object", npyBytes(1, dict("|O", "(5, 3)"), 120), "dtype '|O'", 8},
      {"unicode", npyBytes(1, dict("<U3", "(5, 3)"), 180), "dtype '<U3'", 8},
      {"bool", npyBytes(1, dict("|b1", "(5, 3)"), 15), "dtype '|b1'", 8},
      {"datetime", npyBytes(1, dict("<M8[ns]", "(5, 3)"), 120), "dtype '<M8[ns]'", 8},
      {"structured",
       npyBytes(1, "{'descr': [('a', '<i4')], 'fortran_order': False, 'shape': (5, 3), }", 60),
       "structured", 8},
      {"no_shape", npyBytes(1, "{'descr': '<f4', 'fortran_order': False}", 60), "'shape'", 8},
      {"no_descr", npyBytes(1, "{'fortran_order': False, 'shape': (5, 3)}", 60), "'descr'", 8},
      {"extra_key",
       npyBytes(1,
                "{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3), "
                "'extra': 1}",
                60),
       "'extra'", 8},
      {"twice", npyBytes(1, "{'descr': '<f4', 'descr': '<f4', 'shape': (5, 3)}", 60), "twice", 8},
      {"order_not_bool", npyBytes(1, dict("<f4", "(5, 3)", "1"), 60), "fortran_order", 8},
      {"unclosed", npyBytes(1, "{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3)", 60),
       "'}'", 8},
      {"not_a_dict", npyBytes(1, "[1, 2]", 60), "not a dictionary", 8},
      {"version_4", npyBytes(4, dict("<f4", "(5, 3)"), 60), "version 4.0", 8},
      {"one_d", npyBytes(1, dict("<f4", "(15,)"), 60), "1-D array of shape (15,)", 8},
      {"zero_d", npyBytes(1, dict("<f4", "()"), 4), "0-D array of shape ()", 8},
      {"frame_short", npyBytes(1, dict("<f4", "(2, 5, 3)"), 50), "its frame 0 reaches 60 bytes", 8},
      {"no_frames", npyBytes(1, dict("<f4", "(0, 5, 3)"), 0), "(0, 5, 3) holds no frames", 8},
      {"too_many_frames", npyBytes(1, dict("|u1", "(2147483648, 1, 1)"), 60),
       "more frames than the reader counts", 8},
      {"four_d", npyBytes(1, dict("<f4", "(1, 2, 5, 3)"), 120), "4-D array of shape (1, 2, 5, 3)",
       8},
      {"dimension_overflow", npyBytes(1, dict("<f4", "(99999999999999999999999, 3)"), 60),
       "too large", 8},
      {"cells_overflow", npyBytes(1, dict("<f4", "(3037000500, 3037000500)"), 60),
       "more cells than a field can hold", 8},
      {"huge_shape", npyBytes(1, dict("<f8", "(1000000, 1000000)"), 60),
       "promises 8000000000000 bytes", 8},
      {"too_many_cells", npyBytes(1, dict("|u1", "(65536, 65536)"), size_t(1) << 12), "promises",
       8},
      {"empty", npyBytes(1, dict("<f4", "(0, 3)"), 0), "no cells", 8},
      {"memory_guard", big, "of memory", 1LL << 40},
  };
  for (const REFUSED_NPY& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.file(std::string(c.name) + ".npy");
    writeBytes(file, c.bytes);
    // Made anew for each case, so a field changed by one refusal cannot fail the cases after it.
    LOADED_FIELD out = sentinel();
    std::string error;
    FIELD_READ_OPTIONS options;
    options.bytesPerCell = c.bytesPerCell;
    EXPECT_FALSE(readFieldFile(file, out, error, options));
    // The message has to name the file as well as the reason. These are EXPECTs, so one bad row
    // does not hide the rest of the table.
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    expectSentinel(out);
  }
  // an array has no parts to name
  {
    // The file itself is valid, 15 floats in 60 bytes, so the refusal can come only from the part
    // name after the colon.
    writeBytes(folder.file("whole.npy"), npyBytes(1, dict("<f4", "(5, 3)"), 60));
    LOADED_FIELD out = sentinel();
    std::string error;
    EXPECT_FALSE(readFieldFile(folder.file("whole.npy") + ":data", out, error));
    EXPECT_NE(error.find("names a part (data) of a NumPy array"), std::string::npos) << error;
    expectSentinel(out);
  }
  // the same file is read when memory is not in question
  LOADED_FIELD out;
  std::string error;
  writeBytes(folder.file("fits.npy"), big);
  EXPECT_TRUE(readFieldFile(folder.file("fits.npy"), out, error)) << error;
}

// What numpy itself writes for arrays the reader does not take.
TEST_F(NpyFormatTest, RefusesNumpyArraysOfOtherShapesAndDtypes) {
  // The volume has four dimensions because a 3-D array would be taken as a stack of frames. The
  // object array needs allow_pickle for numpy to write it at all.
  const PYTHON_RUN run = runPython(folder,
                                   "import numpy as np\n"
                                   "np.save('volume.npy', np.zeros((2, 4, 5, 3), dtype='<f4'))\n"
                                   "np.save('line.npy', np.zeros(15, dtype='<f4'))\n"
                                   "np.save('complex.npy', np.zeros((5, 3), dtype='<c8'))\n"
                                   "np.save('record.npy', np.zeros((5, 3), dtype=[('a', '<i4'), "
                                   "('b', '<f8')]))\n"
                                   "np.save('objects.npy', np.array([[1, 'a'], [None, 2.5]], "
                                   "dtype=object), allow_pickle=True)\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"volume.npy", "4-D array of shape (2, 4, 5, 3)"},
      {"line.npy", "1-D array"},
      {"complex.npy", "dtype '<c8'"},
      {"record.npy", "structured"},
      {"objects.npy", "dtype '|O'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    LOADED_FIELD out = sentinel();
    std::string error;
    EXPECT_FALSE(readFieldFile(folder.file(c.first), out, error));
    EXPECT_NE(error.find(folder.file(c.first)), std::string::npos) << error;
    EXPECT_NE(error.find(c.second), std::string::npos) << error;
    expectSentinel(out);
  }
}

// Gives an empty string on success and the reason otherwise, so a test compares with "" and a
// failure prints why. The stream is closed before returning, which flushes it, so python or the
// reader can open the file right away.
std::string writeNpyFile(const std::string& file, const FIELD_2D& field) {
  FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr)
    return "cannot open " + file;
  std::string reason;
  const bool ok = writeNpy(stream, field, reason);
  std::fclose(stream);
  return ok ? "" : reason;
}

// writeNpy's file as numpy loads it: float32, C order, shape (H, W), the
// field's last row first; its header padded as numpy pads its own.
TEST_F(NpyFormatTest, WrittenFieldLoadsInNumpyAsItsRowsFromTheTop) {
  // The extra 100 sits in the field's last row, which is the file's first, and off the middle
  // column, so a flip of either axis changes the array. Cell (1, 2) is 10.5 - 0.5 + 100 = 110.
  FIELD_2D field(4, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) field(x, y) = x * 10.5f - y * 0.25f + (x == 1 && y == 2 ? 100 : 0);
  const std::string file = folder.file("written.npy");
  ASSERT_EQ(writeNpyFile(file, field), "");

  // The same field as a python literal in file order: r = 0 takes field row 2, giving -0.5, 110,
  // 20.5, 31. The values are exact in float, so array_equal needs no tolerance.
  std::string expected = "[";
  for (int r = 0; r < 3; r++) {
    expected += "[";
    for (int x = 0; x < 4; x++) expected += doubleText(field(x, 2 - r)) + ", ";
    expected += "], ";
  }
  expected += "]";
  const PYTHON_RUN run = runPython(folder,
                                   "import numpy as np\n"
                                   "a = np.load('" +
                                       file +
                                       "')\n"
                                       "assert a.dtype == np.dtype('<f4'), a.dtype\n"
                                       "assert a.shape == (3, 4), a.shape\n"
                                       "assert a.flags.c_contiguous\n"
                                       "e = np.array(" +
                                       expected +
                                       ", dtype=np.float32)\n"
                                       "assert np.array_equal(a, e), (a, e)\n"
                                       "print('same')\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "same\n");

  const std::vector<unsigned char> bytes = readBytes(file);
  ASSERT_GT(bytes.size(), 10u);
  // The data starts after 6 bytes of magic, 2 of version, 2 of length and the header itself. A
  // header of 118 bytes, for example, ends at 128, a multiple of 64. The size check above makes
  // bytes 8 and 9 readable.
  const size_t headerEnd = 10 + (bytes[8] | bytes[9] << 8);
  EXPECT_EQ(headerEnd % 64, 0u);
  EXPECT_EQ(bytes[headerEnd - 1], '\n');
  // 12 float32 cells and nothing after them.
  EXPECT_EQ(bytes.size(), headerEnd + 4 * 12);

  LOADED_FIELD back;
  std::string error;
  ASSERT_TRUE(readFieldFile(file, back, error)) << error;
  ASSERT_EQ(back.cells.xRes(), 4);
  ASSERT_EQ(back.cells.yRes(), 3);
  // The writer and the reader each turn the rows over, so the field comes back with the same index
  // for each cell.
  for (int i = 0; i < field.totalCells(); i++) EXPECT_EQ(back.cells[i], field[i]);
}

// numpy's array read and written again loads as the same array in float32.
TEST_F(NpyFormatTest, NumpyArrayReadAndWrittenAgainIsTheSameArray) {
  // Sevenths in float64 have to be rounded to float32, and 1e30 is far outside the integers yet
  // within float32's range. Saved in Fortran order, the array also has to be rearranged on the way
  // to a file in C order.
  const PYTHON_RUN written = runPython(folder,
                                       "import numpy as np\n"
                                       "a = np.arange(15, dtype='>f8').reshape(5, 3) / 7 - 1\n"
                                       "a[0, 2] = 1e30\n"
                                       "np.save('original.npy', np.asfortranarray(a))\n");
  ASSERT_EQ(written.status, 0) << written.output;
  LOADED_FIELD out;
  std::string error;
  ASSERT_TRUE(readFieldFile(folder.file("original.npy"), out, error)) << error;
  ASSERT_EQ(writeNpyFile(folder.file("again.npy"), out.cells), "");
  // numpy's own narrowing to float32 is the reference. array_equal compares by index, so the
  // different memory layouts of a and b do not matter; shape and dtype are checked first to give a
  // clearer message.
  const PYTHON_RUN run =
      runPython(folder,
                "import numpy as np\n"
                "a = np.load('original.npy').astype(np.float32)\n"
                "b = np.load('again.npy')\n"
                "assert b.dtype == np.float32 and b.shape == a.shape, (b.dtype, b.shape)\n"
                "assert np.array_equal(a, b), (a, b)\n"
                "print('same')\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "same\n");
}

}  // namespace
