// The .npy reader's stacks of frames (T, H, W) against stacks numpy writes:
// every dtype in both byte orders, C and Fortran order, frames larger than
// the reader's chunks and frames whose elements lie further apart than its
// spans, read frame by frame; describe from the header alone; and the
// must-fail rows of frames that are not there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "file_bytes.h"
#include "npy_bytes.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// The value of element (t, i, j) (file row i, from the top) for a dtype of
// kind 'u', 'i' or 'f': exact in every dtype read, int8 and float16 too.
double stackValue(char kind, long long t, long long i, long long j) {
  const long long base = (t * 131 + i * 17 + j * 3) % 200;
  return kind == 'u' ? base : kind == 'i' ? base - 100 : (base - 100) / 4.0;
}

// The same in Python, for numpy to build the stack with.
const char kPythonStack[] =
    "import numpy as np\n"
    "def stack(shape, dtype, fortran):\n"
    "    base = np.fromfunction(lambda t, i, j: (t * 131 + i * 17 + j * 3) % 200, shape,\n"
    "                           dtype=np.int64)\n"
    "    kind = np.dtype(dtype).kind\n"
    "    v = base if kind == 'u' else base - 100 if kind == 'i' else (base - 100) / 4.0\n"
    "    a = v.astype(dtype)\n"
    "    if fortran:\n"
    "        a = np.asfortranarray(a)\n"
    "        assert a.ndim < 3 or not a.flags.c_contiguous\n"
    "    return a\n";

struct STACK_CASE {
  std::string dtype;  // numpy's: "<i2", ">f8", "|u1"
  bool fortran;
  long long frames, rows, columns;
  std::vector<long long> framesRead;  // empty: every one
  std::string file;
};

std::string shapeText(const STACK_CASE& c) {
  return "(" + std::to_string(c.frames) + ", " + std::to_string(c.rows) + ", " +
         std::to_string(c.columns) + ")";
}

class NpyStackTest : public ::testing::Test {
 protected:
  void SetUp() override { addScientificFormats(); }
  TempDir folder;
};

// Counts the cells of frame t that are not what the file holds, reporting
// the first few.
int wrongCells(const STACK_CASE& c, long long t, const FIELD_2D& cells) {
  int wrong = 0;
  for (long long i = 0; i < c.rows; i++) {
    for (long long j = 0; j < c.columns; j++) {
      // the file's row i is the field's row rows - 1 - i
      const float expected = static_cast<float>(stackValue(c.dtype[1], t, i, j));
      const float got = cells(static_cast<int>(j), static_cast<int>(c.rows - 1 - i));
      if (got != expected && wrong++ < 3) {
        ADD_FAILURE() << "frame " << t << " row " << i << " column " << j << ": " << got << ", not "
                      << expected;
      }
    }
  }
  return wrong;
}

TEST_F(NpyStackTest, ReadsEachFrameOfStacksNumpyWrites) {
  std::vector<STACK_CASE> cases;
  for (const char* dtype : {"|u1", "|i1", "<i2", ">u2", "<i4", ">u4", "<i8", ">u8", "<f2", ">f2",
                            "<f4", ">f4", "<f8", ">f8"}) {
    for (bool fortran : {false, true}) cases.push_back({dtype, fortran, 4, 5, 3, {}, ""});
  }
  // frames larger than a 1 MB chunk; a Fortran frame read through several
  // spans of its every fifth element
  for (bool fortran : {false, true}) {
    cases.push_back({">f8", fortran, 5, 300, 200, {}, ""});
    cases.push_back({"<f8", fortran, 3, 400, 500, {}, ""});
  }
  // elements of a frame 16 kB and 1.2 MB apart in Fortran order: read one
  // by one
  for (bool fortran : {false, true}) {
    cases.push_back({">f8", fortran, 2000, 3, 4, {0, 1, 1000, 1999}, ""});
    cases.push_back({"<f4", fortran, 300000, 2, 3, {0, 1, 149999, 299999}, ""});
  }

  std::string script = kPythonStack;
  for (size_t k = 0; k < cases.size(); k++) {
    STACK_CASE& c = cases[k];
    c.file = folder.file("stack" + std::to_string(k) + ".npy");
    script += "np.save('" + c.file + "', stack(" + shapeText(c) + ", '" + c.dtype + "', " +
              (c.fortran ? "True" : "False") + "))\n";
  }
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;

  for (const STACK_CASE& c : cases) {
    SCOPED_TRACE(c.dtype + " " + shapeText(c) + (c.fortran ? " Fortran" : " C"));
    FIELD_FILE_LAYOUT layout;
    std::string error;
    ASSERT_TRUE(describeFieldFile(c.file, layout, error)) << error;
    EXPECT_EQ(layout.width, c.columns);
    EXPECT_EQ(layout.height, c.rows);
    EXPECT_EQ(layout.info.frames, c.frames);
    EXPECT_EQ(layout.info.order, c.fortran ? "Fortran order" : "C order");
    std::vector<long long> frames = c.framesRead;
    if (frames.empty()) {
      for (long long t = 0; t < c.frames; t++) frames.push_back(t);
    }
    for (long long t : frames) {
      SCOPED_TRACE("frame " + std::to_string(t));
      FIELD_READ_OPTIONS options;
      options.frame = static_cast<int>(t);
      LOADED_FIELD out;
      ASSERT_TRUE(readFieldFile(c.file, out, error, options)) << error;
      ASSERT_EQ(out.cells.xRes(), c.columns);
      ASSERT_EQ(out.cells.yRes(), c.rows);
      EXPECT_EQ(wrongCells(c, t, out.cells), 0);
      EXPECT_EQ(out.info.frames, c.frames);
      EXPECT_EQ(out.info.format, "NumPy array");
      EXPECT_EQ(out.info.byteOrder, c.dtype[0] == '|'   ? ""
                                    : c.dtype[0] == '<' ? "little-endian"
                                                        : "big-endian");
    }
  }
}

// A 2-D array is a stack of one frame; a (1, H, W) stack reads as it.
TEST_F(NpyStackTest, ATwoDimensionalArrayIsOneFrame) {
  const PYTHON_RUN run =
      runPython(folder, std::string(kPythonStack) +
                            "a = stack((1, 5, 3), '<f4', False)\n"
                            "np.save('flat.npy', a[0])\n"
                            "np.save('one.npy', a)\n"
                            "np.save('one_fortran.npy', np.asfortranarray(a))\n"
                            "assert np.load('one_fortran.npy').flags.f_contiguous\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const STACK_CASE c{"<f4", false, 1, 5, 3, {}, ""};
  for (const char* name : {"flat.npy", "one.npy", "one_fortran.npy"}) {
    SCOPED_TRACE(name);
    LOADED_FIELD out;
    std::string error;
    ASSERT_TRUE(readFieldFile(folder.file(name), out, error)) << error;
    EXPECT_EQ(out.info.frames, 1);
    EXPECT_EQ(wrongCells(c, 0, out.cells), 0);
    FIELD_READ_OPTIONS second;
    second.frame = 1;
    EXPECT_FALSE(readFieldFile(folder.file(name), out, error, second));
    EXPECT_NE(error.find("holds 1 frame, and frame 1 is not one of them"), std::string::npos)
        << error;
  }
}

// The bytes of a version 1.0 .npy with `dict` as its header (padded as
// numpy pads it) and `data` bytes of element values 0, 1, 2, ... as int8.
std::vector<unsigned char> npyFile(const std::string& dict, size_t dataBytes) {
  std::string file = npyPreamble(dict);
  for (size_t i = 0; i < dataBytes; i++) file += static_cast<char>(i % 100);
  return std::vector<unsigned char>(file.begin(), file.end());
}

std::string dict(const std::string& shape, bool fortran) {
  return "{'descr': '|i1', 'fortran_order': " + std::string(fortran ? "True" : "False") +
         ", 'shape': " + shape + ", }";
}

// describe works from the header: a stack of a billion frames over a file
// that holds two of them is described, its first two frames read, and the
// rest refused by what they lack.
TEST_F(NpyStackTest, DescribesFromTheHeaderAlone) {
  const std::string file = folder.file("huge.npy");
  writeBytes(file, npyFile(dict("(1000000000, 5, 3)", false), 30));
  FIELD_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(describeFieldFile(file, layout, error)) << error;
  EXPECT_EQ(layout.width, 3);
  EXPECT_EQ(layout.height, 5);
  EXPECT_EQ(layout.info.frames, 1000000000);
  EXPECT_EQ(layout.info.type, "int8");
  for (int t : {0, 1}) {
    FIELD_READ_OPTIONS options;
    options.frame = t;
    LOADED_FIELD out;
    ASSERT_TRUE(readFieldFile(file, out, error, options)) << error;
    // element (t, i, j) is byte 15 t + 3 i + j of the data
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(out.cells(j, 4 - i), 15 * t + 3 * i + j);
  }
  FIELD_READ_OPTIONS third;
  third.frame = 2;
  LOADED_FIELD out;
  EXPECT_FALSE(readFieldFile(file, out, error, third));
  EXPECT_NE(error.find("its frame 2 reaches 45 bytes into them, but only 30 follow the header"),
            std::string::npos)
      << error;
  // in Fortran order even frame 0 reaches the end of the stack
  const std::string fortran = folder.file("huge_fortran.npy");
  writeBytes(fortran, npyFile(dict("(1000000000, 5, 3)", true), 30));
  ASSERT_TRUE(describeFieldFile(fortran, layout, error)) << error;
  EXPECT_EQ(layout.info.frames, 1000000000);
  EXPECT_EQ(layout.info.order, "Fortran order");
  EXPECT_FALSE(readFieldFile(fortran, out, error));
  EXPECT_NE(error.find("its frame 0 reaches 14000000001 bytes"), std::string::npos) << error;
}

struct MISSING_FRAME {
  const char* name;
  std::string dict;
  size_t dataBytes;
  int frame;
  const char* says;
};

TEST_F(NpyStackTest, RefusesFramesThatAreNotThere) {
  const std::vector<MISSING_FRAME> cases = {
      {"past_the_end", dict("(4, 5, 3)", false), 60, 4, "holds 4 frames, and frame 4 is not"},
      {"negative", dict("(4, 5, 3)", false), 60, -1, "frame -1 is not one of them"},
      {"truncated_c", dict("(4, 5, 3)", false), 59, 3, "its frame 3 reaches 60 bytes"},
      {"truncated_fortran", dict("(4, 5, 3)", true), 59, 3, "its frame 3 reaches 60 bytes"},
      {"first_truncated", dict("(4, 5, 3)", false), 14, 0, "its frame 0 reaches 15 bytes"},
      {"no_frames", dict("(0, 5, 3)", false), 0, 0, "holds no frames"},
      {"empty_frames", dict("(4, 0, 3)", false), 0, 0, "no cells"},
      {"volume", dict("(2, 4, 5, 3)", false), 120, 0, "4-D array of shape (2, 4, 5, 3)"},
  };
  for (const MISSING_FRAME& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.file(std::string(c.name) + ".npy");
    writeBytes(file, npyFile(c.dict, c.dataBytes));
    LOADED_FIELD out;
    out.cells = FIELD_2D(2, 2);
    out.cells = 7.0f;
    out.info.format = "before";
    FIELD_READ_OPTIONS options;
    options.frame = c.frame;
    std::string error;
    EXPECT_FALSE(readFieldFile(file, out, error, options));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(out.info.format, "before");
    EXPECT_EQ(out.cells.xRes(), 2);
    EXPECT_EQ(out.cells(1, 1), 7.0f);
  }
}

}  // namespace
