/*
 * Turns a table of cases into one Python script, runs it once, and then checks what the field
 * reader makes of each file it wrote. For files that must read, every case's snippet finds its
 * target in `path` and leaves the expected array in `ref`, which is saved beside the file as raw
 * floats and compared frame by frame. For files that must be refused, no reference is written and
 * the error text is checked instead. No file is opened until the whole script has succeeded.
 */
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FIELD_FILE.h"
#include "file_bytes.h"
#include "format_fixtures.h"
#include "python_script.h"

const char kPythonReference[] =
    "def reference(path, a):\n"
    "    np.asarray(a, dtype='<f4').tofile(path)\n";

// Counting in steps of 37 modulo 101 repeats a value only after 101 cells. The results, -50 to 50,
// 0 to 100 unsigned, or quarters from -12.5 to 12.5, are exact even in int8 and float16. For (7,
// 5) the NaN is cell 35 // 3 = 11, row 2, column 1.
const char kPythonValues[] =
    "import numpy as np, zipfile\n"
    "def values(shape, dtype, order='C'):\n"
    "    n = int(np.prod(shape))\n"
    "    v = (np.arange(n).reshape(shape) * 37 % 101 - 50).astype(np.float64)\n"
    "    kind = np.dtype(dtype).kind\n"
    "    if kind == 'u':\n"
    "        v = v + 50\n"
    "    elif kind == 'f':\n"
    "        v = v / 4\n"
    "        v.flat[n // 3] = np.nan\n"
    "    a = v.astype(dtype)\n"
    "    return np.asfortranarray(a) if order == 'F' else a\n";

std::vector<float> readReferenceCells(const std::string& file) {
  const std::vector<unsigned char> bytes = readBytes(file);
  std::vector<float> cells(bytes.size() / 4);
  for (size_t k = 0; k < cells.size(); k++) {
    // Built by shifts, so the host's byte order does not matter: 00 00 80 3f gives 0x3f800000,
    // which is 1.0. The top byte is widened first because shifting 128 or more by 24 would
    // overflow an int.
    const uint32_t word = static_cast<uint32_t>(bytes[4 * k]) | bytes[4 * k + 1] << 8 |
                          bytes[4 * k + 2] << 16 | static_cast<uint32_t>(bytes[4 * k + 3]) << 24;
    std::memcpy(&cells[k], &word, 4);
  }
  return cells;
}

int cellsUnlike(const std::vector<float>& reference, size_t offset, const FIELD_2D& cells) {
  const int width = cells.xRes(), height = cells.yRes();
  // Stops a short reference from being read past its end, and counts the whole frame as wrong so
  // the caller's comparison with 0 fails too.
  if (offset + static_cast<size_t>(width) * height > reference.size()) {
    ADD_FAILURE() << "the reference holds " << reference.size() << " cells, fewer than frame "
                  << offset / (static_cast<size_t>(width) * height) + 1 << " of " << width << " x "
                  << height;
    return width * height;
  }
  int unlike = 0;
  for (int i = 0; i < height; i++) {
    for (int j = 0; j < width; j++) {
      const float want = reference[offset + static_cast<size_t>(i) * width + j];
      const float got = cells(j, height - 1 - i);
      // NaN never equals itself, so a plain comparison would reject the NaN that float fixtures
      // contain.
      const bool same = std::isnan(want) ? std::isnan(got) : got == want;
      if (!same && unlike++ < 3) {
        ADD_FAILURE() << "row " << i << " column " << j << ": " << got << ", not " << want;
      }
    }
  }
  return unlike;
}

void expectFramesAsReferenced(const std::string& file, const std::string& referenceFile,
                              const STORE_READ& want) {
  const std::vector<float> reference = readReferenceCells(referenceFile);
  FIELD_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(describeFieldFile(file, layout, error)) << error;
  EXPECT_EQ(layout.info.frames, want.frames);
  EXPECT_EQ(layout.info.format, want.format);
  EXPECT_EQ(layout.info.levels, want.levels);
  const size_t frameCells = static_cast<size_t>(layout.width) * layout.height;
  // Must hold before any frame is compared, as the offsets below are multiples of frameCells: in a
  // (3, 6, 11) stack frame 2 starts at cell 132 of 198.
  ASSERT_EQ(reference.size(), frameCells * want.frames);
  // Three frames are read as 2, 1, 0, 2; a single one is read once.
  std::vector<int> order;
  for (int t = want.frames - 1; t >= 0; t--) order.push_back(t);
  if (want.frames > 1)
    order.push_back(want.frames - 1);
  for (int t : order) {
    SCOPED_TRACE("frame " + std::to_string(t));
    FIELD_READ_OPTIONS options;
    options.frame = t;
    LOADED_FIELD out;
    ASSERT_TRUE(readFieldFile(file, out, error, options)) << error;
    ASSERT_EQ(out.cells.xRes(), layout.width);
    ASSERT_EQ(out.cells.yRes(), layout.height);
    EXPECT_EQ(cellsUnlike(reference, frameCells * static_cast<size_t>(t), out.cells), 0);
    EXPECT_EQ(out.info.format, want.format);
    EXPECT_EQ(out.info.type, want.type);
    EXPECT_EQ(out.info.byteOrder, want.byteOrder);
    EXPECT_EQ(out.info.order, want.order);
    EXPECT_EQ(out.info.orientation, "first row at the top");
    EXPECT_EQ(out.info.levels, want.levels);
  }
}

namespace {

std::string storeName(const TempDir& folder, const std::string& name, const std::string& extension,
                      const std::string& part) {
  return folder.file(name + "." + extension) + (part.empty() ? "" : ":" + part);
}

}  // namespace

void expectStoresAsReferenced(const TempDir& folder, const std::string& prelude,
                              const std::string& extension, const std::vector<STORE_CASE>& cases) {
  std::string script = std::string(kPythonValues) + kPythonReference + prelude;
  for (const STORE_CASE& c : cases) {
    // `path` and `ref` are reused from case to case, so each writer has to set `ref` itself, or
    // the previous case's array would be saved for it.
    script += "path = '" + folder.file(c.name + "." + extension) + "'\n" + c.writer + "\n" +
              "reference('" + folder.file(c.name + ".ref") + "', ref)\n";
  }
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const STORE_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal assertion in there returns from that function alone, so the remaining cases are
    // still checked.
    expectFramesAsReferenced(storeName(folder, c.name, extension, c.part),
                             folder.file(c.name + ".ref"), c.read);
  }
}

void expectStoresRefused(const TempDir& folder, const std::string& prelude,
                         const std::string& extension, const std::vector<REFUSED_STORE>& cases) {
  std::string script = std::string(kPythonValues) + prelude;
  for (const REFUSED_STORE& c : cases) {
    script += "path = '" + folder.file(c.name + "." + extension) + "'\n" + c.writer + "\n";
  }
  // One writer that raises ends the script, and the assertion below then stops the test before any
  // refusal is checked.
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const REFUSED_STORE& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusal(storeName(folder, c.name, extension, c.part), c.frame, c.bytesPerCell, c.says);
  }
}
