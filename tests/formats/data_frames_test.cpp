// writeDataFrames: stacks written as .npy (T, H, W), multi-page TIFF and
// FITS cubes, read back by numpy, tifffile and astropy (each in its
// format's orientation) and, for .npy and TIFF, by the reader frame by
// frame; and the must-fail table of stacks that cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// Three different sizes, so that swapped axes show up as a wrong shape and not just as wrong
// values.
const int kFrames = 3;
const int kWidth = 5;
const int kHeight = 4;

// Cell (x, y) of frame t, y = 0 the field's bottom row: exact in float32.
float cellValue(int t, int x, int y) {
  // With x and y below 10 each cell of the small stack has its own value, which names its place:
  // frame 2, x = 3, y = 1 gives 213.25. The quarter is exact in binary, so the tests can compare
  // with plain equality, and a writer that rounded to integers would be caught.
  return static_cast<float>(t * 100 + y * 10 + x) + 0.25f;
}

FIELD_2D frameOf(int t, int width = kWidth, int height = kHeight) {
  FIELD_2D frame(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) frame(x, y) = cellValue(t, x, y);
  return frame;
}

// The stack as a Python list (T, H, W) with the rows in the order given:
// from the top (the field's last row first) or from the bottom.
std::string stackList(bool topFirst) {
  // The loops run frame, row, column, the order in which numpy's reshape fills an array, so the
  // flat list needs no further sorting. With topFirst, r = 0 takes y = 3, the last row of the 4.
  std::vector<double> values;
  for (int t = 0; t < kFrames; t++)
    for (int r = 0; r < kHeight; r++)
      for (int x = 0; x < kWidth; x++)
        values.push_back(cellValue(t, x, topFirst ? kHeight - 1 - r : r));
  return "np.array(" + pythonList(values) + ", dtype=np.float32).reshape(" +
         std::to_string(kFrames) + ", " + std::to_string(kHeight) + ", " + std::to_string(kWidth) +
         ")";
}

// Writes into `file` with the streaming or the in-memory writer; the reason
// when it fails, else "".
std::string writeStack(const std::string& file, DATA_FILE_KIND kind, bool streaming,
                       const std::vector<FIELD_2D>& frames) {
  FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr)
    return "cannot open " + file;
  std::string reason;
  bool ok;
  // Both overloads must give the same file: one asks a callback for frame t when it wants it, the
  // other gets pointers to frames already in memory.
  if (streaming) {
    ok = writeDataFrames(
        stream, kind, static_cast<int>(frames.size()),
        [&frames](int t, FIELD_2D& out, std::string&) {
          out = frames[static_cast<size_t>(t)];
          return true;
        },
        reason);
  } else {
    // The pointers borrow from `frames`, which the caller keeps alive until the write has
    // returned.
    std::vector<const FIELD_2D*> pointers;
    for (const FIELD_2D& frame : frames) pointers.push_back(&frame);
    ok = writeDataFrames(stream, kind, pointers, reason);
  }
  // Closed on success and failure alike, before the result is returned: a reader opening the file
  // by name must find the bytes that were still in the stream's buffer.
  std::fclose(stream);
  return ok ? "" : "the write failed: " + reason;
}

struct WRITTEN {
  const char* name;
  DATA_FILE_KIND kind;
  bool streaming;
};

// googletest builds a new fixture object for each test, so every test gets its own folder and file
// names can repeat between tests. SetUp also runs each time, so addScientificFormats is called
// several times in one process.
class DataFramesTest : public ::testing::Test {
 protected:
  void SetUp() override { addScientificFormats(); }
  TempDir folder;
};

TEST_F(DataFramesTest, StacksReadBackByEachFormatsOwnTools) {
  std::vector<FIELD_2D> frames;
  for (int t = 0; t < kFrames; t++) frames.push_back(frameOf(t));
  // Each kind is written both ways, and both files go through the same checks.
  const std::vector<WRITTEN> cases = {
      {"stream.npy", DATA_FILE_KIND::NPY, true},   {"held.npy", DATA_FILE_KIND::NPY, false},
      {"stream.tif", DATA_FILE_KIND::TIFF, true},  {"held.tif", DATA_FILE_KIND::TIFF, false},
      {"stream.fits", DATA_FILE_KIND::FITS, true}, {"held.fits", DATA_FILE_KIND::FITS, false},
  };
  // One script collects the checks for all six files and runs once after the last is written.
  // `top` and `bottom` are the same stack with its rows in opposite order; each format is compared
  // with the one that matches its own orientation.
  std::string script =
      "import os, numpy as np, tifffile\nfrom astropy.io import fits\n"
      "top = " +
      stackList(true) + "\nbottom = " + stackList(false) + "\n";
  for (const WRITTEN& c : cases) {
    ASSERT_EQ(writeStack(folder.file(c.name), c.kind, c.streaming, frames), "") << c.name;
    const std::string name = std::string("'") + c.name + "'";
    // .npy and TIFF hold the top row first, so they are compared with `top`; FITS holds the bottom
    // row first and is compared with `bottom`.
    switch (c.kind) {
      case DATA_FILE_KIND::NPY:
        script += "a = np.load(" + name +
                  ")\n"
                  "assert a.dtype == np.dtype('<f4') and a.shape == top.shape, (a.dtype, a.shape)\n"
                  "assert np.array_equal(a, top), a\n";
        break;
      case DATA_FILE_KIND::TIFF:
        script += "with tifffile.TiffFile(" + name +
                  ") as t:\n"
                  "    assert len(t.pages) == " +
                  std::to_string(kFrames) +
                  ", len(t.pages)\n"
                  "    for k, p in enumerate(t.pages):\n"
                  "        a = p.asarray()\n"
                  "        assert a.dtype == np.float32 and np.array_equal(a, top[k]), (k, a)\n";
        break;
      case DATA_FILE_KIND::FITS:
        // FITS files are made of 2880-byte blocks, so the last one must be padded. The frames are
        // the third axis, NAXIS3, which numpy shows as the first index of the shape. A single HDU
        // means that the stack is one cube and not an image per extension.
        script += "assert os.path.getsize(" + name +
                  ") % 2880 == 0\n"
                  "with fits.open(" +
                  name +
                  ") as h:\n"
                  "    assert len(h) == 1, len(h)\n"
                  "    assert h[0].header['BITPIX'] == -32 and h[0].header['NAXIS'] == 3\n"
                  "    assert h[0].header['NAXIS3'] == " +
                  std::to_string(kFrames) +
                  "\n"
                  "    d = h[0].data\n"
                  "    assert d.shape == bottom.shape, d.shape\n"
                  "    assert np.array_equal(d, bottom), d\n";
        break;
    }
  }
  // Printed after the last assert, so finding it in the output shows that the script ran to its
  // end.
  script += "print('checked')\n";
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("checked"), std::string::npos) << run.output;

  // the reader gives the frames back as they were written
  for (const WRITTEN& c : cases) {
    // Cubes in FITS are read frame by frame in fits_format_test.cpp.
    if (c.kind == DATA_FILE_KIND::FITS)
      continue;
    SCOPED_TRACE(c.name);
    for (int t = 0; t < kFrames; t++) {
      FIELD_READ_OPTIONS options;
      // A read returns one frame, so the stack takes one call per frame, while info.frames tells
      // the length of the whole stack each time.
      options.frame = t;
      LOADED_FIELD out;
      std::string error;
      ASSERT_TRUE(readFieldFile(folder.file(c.name), out, error, options)) << error;
      EXPECT_EQ(out.info.frames, kFrames);
      ASSERT_EQ(out.cells.xRes(), kWidth);
      ASSERT_EQ(out.cells.yRes(), kHeight);
      for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) EXPECT_EQ(out.cells(x, y), cellValue(t, x, y));
    }
  }
}

// Frames of several strips each: the pages link up though the stream is
// write-only and the directories lie far apart.
TEST_F(DataFramesTest, LargeFramesMakeOneStackInEachFormat) {
  // A frame takes 700 x 300 x 4 = 840000 bytes. The sizes appear again as plain numbers in the
  // script below and must be changed together with it.
  const int width = 700, height = 300, frames = 4;
  std::vector<FIELD_2D> stack;
  for (int t = 0; t < frames; t++) stack.push_back(frameOf(t, width, height));
  // The script computes the cells with the formula of cellValue instead of receiving 840000 values
  // as text. indexing='ij' keeps the axes in the order (t, row, column), and reversing the middle
  // one turns bottom-first into top-first. The largest value, 3989.25, is still exact in float32.
  std::string script =
      "import numpy as np, tifffile\nfrom astropy.io import fits\n"
      "t, i, j = np.meshgrid(np.arange(4), np.arange(300), np.arange(700), indexing='ij')\n"
      "bottom = (t * 100 + i * 10 + j + 0.25).astype(np.float32)\n"
      "top = bottom[:, ::-1, :]\n"
      "with tifffile.TiffFile('large.tif') as f:\n"
      "    assert len(f.pages) == 4, len(f.pages)\n"
      "    assert all(np.array_equal(p.asarray(), top[k]) for k, p in enumerate(f.pages))\n"
      "assert np.array_equal(np.load('large.npy'), top)\n"
      "with fits.open('large.fits') as h:\n"
      "    assert np.array_equal(h[0].data, bottom)\n";
  for (const char* name : {"large.tif", "large.npy", "large.fits"}) {
    DATA_FILE_KIND kind;
    // The kind comes from the file name's extension; `kind` has no value until this call succeeds,
    // hence the assert before it is used.
    ASSERT_TRUE(dataFileKindOf(name, kind));
    ASSERT_EQ(writeStack(folder.file(name), kind, true, stack), "") << name;
  }
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
}

// A TIFF stack written after other bytes starts where the stream stood:
// its pages link up through offsets from there.
TEST_F(DataFramesTest, TiffStackAfterOtherBytesIsATiffFromWhereItStarts) {
  const std::string file = folder.file("after.bin");
  FILE* stream = std::fopen(file.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  // Leaves the stream at position 10, which is where the TIFF has to begin.
  ASSERT_EQ(std::fwrite("0123456789", 1, 10, stream), 10u);
  std::vector<FIELD_2D> frames;
  for (int t = 0; t < kFrames; t++) frames.push_back(frameOf(t));
  std::vector<const FIELD_2D*> held;
  for (const FIELD_2D& frame : frames) held.push_back(&frame);
  std::string reason;
  const bool ok = writeDataFrames(stream, DATA_FILE_KIND::TIFF, held, reason);
  std::fclose(stream);
  ASSERT_TRUE(ok) << reason;
  // The script cuts off the first ten bytes and opens the rest as a file of its own. Offsets
  // counted from the start of the whole file would then point 10 bytes too far, and the pages
  // would not be found. It also checks that the ten bytes themselves were left alone.
  const PYTHON_RUN run = runPython(
      folder,
      "import io, numpy as np, tifffile\n"
      "top = " +
          stackList(true) +
          "\n"
          "data = open('after.bin', 'rb').read()\n"
          "assert data[:10] == b'0123456789'\n"
          "with tifffile.TiffFile(io.BytesIO(data[10:])) as t:\n"
          "    assert len(t.pages) == 3, len(t.pages)\n"
          "    assert all(np.array_equal(p.asarray(), top[k]) for k, p in enumerate(t.pages))\n"
          "print('same')\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // Compared whole rather than searched, so extra output fails the test too.
  EXPECT_EQ(run.output, "same\n");
}

// A long stack is asked for frame by frame, in order, each once.
TEST_F(DataFramesTest, AsksForEachFrameOnceInOrder) {
  for (DATA_FILE_KIND kind : {DATA_FILE_KIND::NPY, DATA_FILE_KIND::TIFF, DATA_FILE_KIND::FITS}) {
    std::vector<int> asked;
    FILE* stream = std::fopen(folder.file("order").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::string reason;
    const bool ok = writeDataFrames(
        stream, kind, 50,
        [&asked](int t, FIELD_2D& out, std::string&) {
          asked.push_back(t);
          // The order of the calls is what counts here; the cells merely have to make a valid
          // frame of constant size.
          out = frameOf(t % 7);
          return true;
        },
        reason);
    std::fclose(stream);
    ASSERT_TRUE(ok) << reason;
    // Checked before the loop, which indexes `asked` up to 49. A frame asked for twice, say to
    // learn the size first, would make it 51.
    ASSERT_EQ(asked.size(), 50u);
    for (int t = 0; t < 50; t++) EXPECT_EQ(asked[static_cast<size_t>(t)], t);
  }
}

struct UNWRITTEN {
  const char* name;
  int frames;
  int secondWidth;  // frame 1's width
  int firstWidth;   // frame 0's
  bool failOnLast;  // the source fails at the last frame
  const char* says;
};

TEST_F(DataFramesTest, RefusesStacksThatCannotBeWritten) {
  // Only widths vary and the height stays kHeight, hence "3 x 4" against "5 x 4". In source_fails
  // the last of 3 frames is frame 2, and the source's own reason must appear behind the writer's
  // words.
  const std::vector<UNWRITTEN> cases = {
      {"other_size", 3, 3, kWidth, false, "frame 1 is 3 x 4 cells, but frame 0 is 5 x 4"},
      {"no_frames", 0, kWidth, kWidth, false, "a stack of 0 frames has nothing to write"},
      {"empty_frame", 2, kWidth, 0, false, "frame 0 is empty"},
      {"source_fails", 3, kWidth, kWidth, true, "frame 2 cannot be made: the disk is gone"},
  };
  // The reasons are the same for every kind, so a refusal must not depend on the format. Each kind
  // reopens the same file names, which "wb" empties.
  for (DATA_FILE_KIND kind : {DATA_FILE_KIND::NPY, DATA_FILE_KIND::TIFF, DATA_FILE_KIND::FITS}) {
    for (const UNWRITTEN& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(static_cast<int>(kind)));
      FILE* stream = std::fopen(folder.file(c.name).c_str(), "wb");
      ASSERT_NE(stream, nullptr);
      std::string reason;
      const bool ok = writeDataFrames(
          stream, kind, c.frames,
          [&c](int t, FIELD_2D& out, std::string& why) {
            if (c.failOnLast && t == c.frames - 1) {
              why = "the disk is gone";
              return false;
            }
            // A first width of 0 stands for a default-made field, the empty frame. Frames from 2
            // on have the usual size, so just frame 0 or 1 can be the odd one.
            out = t == 0   ? (c.firstWidth == 0 ? FIELD_2D() : frameOf(0, c.firstWidth))
                  : t == 1 ? frameOf(1, c.secondWidth)
                           : frameOf(t);
            return true;
          },
          reason);
      std::fclose(stream);
      EXPECT_FALSE(ok);
      EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    }
    // a null frame among those held
    FILE* stream = std::fopen(folder.file("null").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    const FIELD_2D first = frameOf(0);
    std::string reason;
    // The null sits behind a good frame, so the reason must name index 1, not merely say that some
    // frame is missing.
    EXPECT_FALSE(writeDataFrames(stream, kind, {&first, nullptr}, reason));
    std::fclose(stream);
    EXPECT_NE(reason.find("frame 1 cannot be made: it is missing"), std::string::npos) << reason;
  }
}

}  // namespace
