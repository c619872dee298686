// The TIFF reader's pages as a stack of frames, against multi-page TIFFs
// tifffile writes (strips and tiles, compressed or not, both byte orders,
// BigTIFF, several sample types), read page by page; describe from the
// directories; FILE:N as one frame; and the must-fail rows of a page of
// another size, a frame past the last page and a truncated page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

const int kFrames = 4;
const int kRows = 19;  // not a multiple of the strips of 3 rows or the 16 x 16 tiles
const int kColumns = 37;

// The sample of page t at file row i (from the top), column j, for numpy's
// dtype kind 'u', 'i' or 'f': exact in every type written.
double pageValue(char kind, int t, int i, int j) {
  const int base = (t * 131 + i * 17 + j * 3) % 200;
  return kind == 'u' ? base : kind == 'i' ? base - 100 : (base - 100) / 4.0;
}

const char kPythonStack[] =
    "import numpy as np, tifffile\n"
    "def stack(shape, dtype):\n"
    "    base = np.fromfunction(lambda t, i, j: (t * 131 + i * 17 + j * 3) % 200, shape,\n"
    "                           dtype=np.int64)\n"
    "    kind = np.dtype(dtype).kind\n"
    "    v = base if kind == 'u' else base - 100 if kind == 'i' else (base - 100) / 4.0\n"
    "    return v.astype(dtype)\n"
    "def pages(path):\n"
    "    with tifffile.TiffFile(path) as t:\n"
    "        return len(t.pages)\n";

// Cells of page t that are not what the file holds, the first few reported.
int wrongCells(char kind, int t, const FIELD_2D& cells) {
  int wrong = 0;
  for (int i = 0; i < kRows; i++) {
    for (int j = 0; j < kColumns; j++) {
      const float expected = static_cast<float>(pageValue(kind, t, i, j));
      // the top row of the page is the field's last row
      if (cells(j, kRows - 1 - i) != expected && wrong++ < 3) {
        ADD_FAILURE() << "page " << t + 1 << " row " << i << " column " << j << ": "
                      << cells(j, kRows - 1 - i) << ", not " << expected;
      }
    }
  }
  return wrong;
}

struct PAGES_CASE {
  std::string name;
  std::string dtype;    // numpy's, its byte order first
  std::string options;  // tifffile.imwrite's
  std::string format;   // info.format of page 2
  std::string byteOrder;
};

class TiffStackTest : public ::testing::Test {
 protected:
  void SetUp() override { addScientificFormats(); }
  TempDir folder;
};

TEST_F(TiffStackTest, ReadsEachPageTifffileWrites) {
  const std::vector<PAGES_CASE> cases = {
      {"strips_u1", "|u1", "rowsperstrip=3", "TIFF, page 2 of 4", "little-endian"},
      {"strips_big_i2", ">i2", "rowsperstrip=3, byteorder='>'", "TIFF, page 2 of 4", "big-endian"},
      {"strips_zlib_u2", "<u2", "rowsperstrip=5, compression='zlib'", "TIFF, page 2 of 4",
       "little-endian"},
      {"tiles_f4", "<f4", "tile=(16, 16)", "TIFF, page 2 of 4", "little-endian"},
      {"tiles_zlib_f8", "<f8", "tile=(16, 16), compression='zlib'", "TIFF, page 2 of 4",
       "little-endian"},
      {"tiles_big_i4", ">i4", "tile=(16, 16), byteorder='>'", "TIFF, page 2 of 4", "big-endian"},
      {"bigtiff_u4", "<u4", "bigtiff=True, rowsperstrip=4", "BigTIFF, page 2 of 4",
       "little-endian"},
  };
  std::string script = kPythonStack;
  const std::string shape = "(" + std::to_string(kFrames) + ", " + std::to_string(kRows) + ", " +
                            std::to_string(kColumns) + ")";
  for (const PAGES_CASE& c : cases) {
    script += "tifffile.imwrite('" + c.name + ".tif', stack(" + shape + ", '" + c.dtype +
              "'), photometric='minisblack', " + c.options + ")\n";
    script += "assert pages('" + c.name + ".tif') == " + std::to_string(kFrames) + "\n";
  }
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;

  for (const PAGES_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.file(c.name + ".tif");
    FIELD_FILE_LAYOUT layout;
    std::string error;
    ASSERT_TRUE(describeFieldFile(file, layout, error)) << error;
    EXPECT_EQ(layout.width, kColumns);
    EXPECT_EQ(layout.height, kRows);
    EXPECT_EQ(layout.info.frames, kFrames);
    for (int t = 0; t < kFrames; t++) {
      SCOPED_TRACE("frame " + std::to_string(t));
      FIELD_READ_OPTIONS options;
      options.frame = t;
      LOADED_FIELD out;
      ASSERT_TRUE(readFieldFile(file, out, error, options)) << error;
      ASSERT_EQ(out.cells.xRes(), kColumns);
      ASSERT_EQ(out.cells.yRes(), kRows);
      EXPECT_EQ(wrongCells(c.dtype[1], t, out.cells), 0);
      EXPECT_EQ(out.info.frames, kFrames);
      EXPECT_EQ(out.info.byteOrder, c.byteOrder);
      if (t == 1) {
        EXPECT_EQ(out.info.format, c.format);
      }
    }
  }
}

// FILE:N is page N alone, a file of one frame.
TEST_F(TiffStackTest, APageNamedIsOneFrame) {
  const PYTHON_RUN run =
      runPython(folder, std::string(kPythonStack) +
                            "tifffile.imwrite('pages.tif', stack((4, 19, 37), '<u2'), "
                            "photometric='minisblack')\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string page3 = folder.file("pages.tif") + ":3";
  FIELD_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(describeFieldFile(page3, layout, error)) << error;
  EXPECT_EQ(layout.info.frames, 1);
  EXPECT_EQ(layout.info.format, "TIFF, page 3 of 4");
  LOADED_FIELD out;
  ASSERT_TRUE(readFieldFile(page3, out, error)) << error;
  EXPECT_EQ(out.info.frames, 1);
  EXPECT_EQ(wrongCells('u', 2, out.cells), 0);
  FIELD_READ_OPTIONS second;
  second.frame = 1;
  EXPECT_FALSE(readFieldFile(page3, out, error, second));
  EXPECT_NE(error.find("holds 1 frame, and frame 1 is not one of them"), std::string::npos)
      << error;
}

// Pages of two sizes: the stack is refused at the page of another size,
// which FILE:N still reads alone; page 1 reads as frame 0.
TEST_F(TiffStackTest, RefusesAPageOfAnotherSizeNamingIt) {
  const PYTHON_RUN run =
      runPython(folder, std::string(kPythonStack) +
                            "a = stack((4, 19, 37), '<f4')\n"
                            "with tifffile.TiffWriter('mixed.tif') as w:\n"
                            "    for page in [a[0], a[1], a[2][:11, :23], a[3]]:\n"
                            "        w.write(page, photometric='minisblack')\n"
                            "assert pages('mixed.tif') == 4\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string file = folder.file("mixed.tif");
  FIELD_FILE_LAYOUT layout;
  std::string error;
  EXPECT_FALSE(describeFieldFile(file, layout, error));
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_NE(error.find("its page 3 is 23 x 11 pixels, but page 1 is 37 x 19"), std::string::npos)
      << error;
  LOADED_FIELD out;
  for (int t : {2, 3}) {
    FIELD_READ_OPTIONS options;
    options.frame = t;
    const bool read = readFieldFile(file, out, error, options);
    // page 4 has page 1's size, and reads
    EXPECT_EQ(read, t == 3) << error;
    if (!read) {
      EXPECT_NE(error.find("its page 3 is 23 x 11 pixels"), std::string::npos) << error;
    }
  }
  ASSERT_TRUE(readFieldFile(file, out, error)) << error;
  EXPECT_EQ(wrongCells('f', 0, out.cells), 0);
  ASSERT_TRUE(readFieldFile(file + ":3", out, error)) << error;
  EXPECT_EQ(out.cells.xRes(), 23);
  EXPECT_EQ(out.cells.yRes(), 11);
}

TEST_F(TiffStackTest, RefusesFramesThatAreNotThere) {
  // the last page's tiles cut in half; its directory comes before them
  const PYTHON_RUN run =
      runPython(folder, std::string(kPythonStack) +
                            "tifffile.imwrite('whole.tif', stack((4, 19, 37), '<f4'), "
                            "photometric='minisblack', tile=(16, 16), compression='zlib')\n"
                            "with tifffile.TiffFile('whole.tif') as t:\n"
                            "    last = t.pages[-1]\n"
                            "    start = last.dataoffsets[0]\n"
                            "    end = last.dataoffsets[-1] + last.databytecounts[-1]\n"
                            "    assert last.offset < start\n"
                            "data = open('whole.tif', 'rb').read()\n"
                            "open('cut.tif', 'wb').write(data[:start + (end - start) // 2])\n");
  ASSERT_EQ(run.status, 0) << run.output;
  struct MISSING {
    const char* file;
    int frame;
    const char* says;
  };
  const std::vector<MISSING> cases = {
      {"whole.tif", 4, "holds 4 frames, and frame 4 is not one of them"},
      {"whole.tif", -1, "frame -1 is not one of them"},
      {"cut.tif", 3, "cannot be read"},
  };
  for (const MISSING& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(c.frame));
    LOADED_FIELD out;
    out.info.format = "before";
    FIELD_READ_OPTIONS options;
    options.frame = c.frame;
    std::string error;
    EXPECT_FALSE(readFieldFile(folder.file(c.file), out, error, options));
    EXPECT_NE(error.find(folder.file(c.file)), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(out.info.format, "before");
  }
  // the directories are whole, so describe, which decodes no pixel, still
  // tells the stack
  FIELD_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(describeFieldFile(folder.file("cut.tif"), layout, error)) << error;
  EXPECT_EQ(layout.info.frames, 4);
  EXPECT_EQ(layout.width, kColumns);
  EXPECT_EQ(layout.height, kRows);
  // the pages before the cut still read
  for (int t = 0; t < 3; t++) {
    FIELD_READ_OPTIONS options;
    options.frame = t;
    LOADED_FIELD out;
    std::string error;
    ASSERT_TRUE(readFieldFile(folder.file("cut.tif"), out, error, options)) << error;
    EXPECT_EQ(wrongCells('f', t, out.cells), 0);
  }
}

}  // namespace
