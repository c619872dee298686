// The TIFF reader against files tifffile and PIL write (every sample type
// read, strips and tiles, compressions, both byte orders, BigTIFF, RGB and
// RGBA in contiguous and separate planes, several pages, orientations), its
// must-fail table, and writeTiff's files read by tifffile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "TIFF_FORMAT.h"
#include "file_bytes.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// Not multiples of the 16 x 16 tiles, so the last tiles reach past the picture.
const int kRows = 19;
// 37 = 2 * 16 + 5 and 19 = 16 + 3, so the tiled pictures take 3 x 2 tiles, and the corner one
// holds just 5 columns and 3 rows of the picture.
const int kColumns = 37;

// 17 significant digits, so Python parses back the very double the test compares with.
std::string doubleText(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// The sample of cell k (file order, the top row first) of channel c, as
// the file holds it, for numpy's dtype `type` ("u2", "i4", "f8"...):
// integers spread over every byte of the type, signed ones on both sides
// of 0.
struct STORED {
  // Tells which of u, s and f holds the sample. For 'i' the raw bits stay in u as well, but the
  // methods read s.
  char kind;  // 'u', 'i', 'f'
  uint64_t u = 0;
  int64_t s = 0;
  double f = 0;
  std::string text() const {
    return kind == 'u' ? std::to_string(u) : kind == 'i' ? std::to_string(s) : doubleText(f);
  }
  // Used for the mean of the colours. A 64-bit integer may be rounded here, as a double holds 53
  // bits.
  double asDouble() const {
    return kind == 'u' ? static_cast<double>(u) : kind == 'i' ? static_cast<double>(s) : f;
  }
  // Goes from the stored integer to float in one rounding. By way of double, a 64-bit value could
  // be rounded twice and end up one float away from the right one.
  float asFloat() const {
    return kind == 'u'   ? static_cast<float>(u)
           : kind == 'i' ? static_cast<float>(s)
                         : static_cast<float>(f);
  }
};

// Depends on nothing but its arguments, so the values written into the Python script and those
// expected later are the same without being kept anywhere.
STORED stored(const std::string& type, int k, int c) {
  STORED value{type[0]};
  // The digit is the size in bytes: "u2" gives 16 bits. One digit is read, which covers the sizes
  // 1, 2, 4 and 8.
  const int bits = 8 * (type[1] - '0');
  if (value.kind == 'f') {
    // A sawtooth over 101 steps on both sides of 0: cell 0 of channel 0 is -50 / 7, cell 1 is (37
    // - 50) / 7. The sevenths have no exact binary form, so the low bits of the mantissa are in
    // play too.
    value.f = ((k * 37 + c * 11) % 101 - 50) / 7.0 + c * 1.5;
    // An f4 file holds the rounded value, so the rounding is done here, before the mean of the
    // colours is taken from it in double.
    if (bits == 32)
      value.f = static_cast<double>(static_cast<float>(value.f));
    return value;
  }
  // Unsigned arithmetic, so the product wraps modulo 2^64 by definition. Cell 0 of channel 0 gives
  // 0.
  const uint64_t hashed =
      (static_cast<uint64_t>(k) * 2654435761u + static_cast<uint64_t>(c) * 40503u) *
      0x9E3779B97F4A7C15ull;
  // Keeps the top bits of the product, which the lower bits of both factors have been carried
  // into: a shift by 56 for 8 bits, by 0 for 64.
  value.u = hashed >> (64 - bits);
  if (value.kind == 'i') {
    const bool negative = value.u >> (bits - 1);
    // Reads the bits as two's complement. For "i1" the bits 200 have the top bit set and give 200
    // - 128 * 2 = -56, while 100 stays 100. 64 bits take a plain cast, because 2^64 does not fit
    // in int64_t.
    value.s = bits == 64 ? static_cast<int64_t>(value.u)
              : negative ? static_cast<int64_t>(value.u) - (int64_t(1) << (bits - 1)) * 2
                         : static_cast<int64_t>(value.u);
  }
  return value;
}

// What the reader must give for cell k: the grey value, or the mean of
// the three colours, in float.
float expectedCell(const std::string& type, int k, int colours) {
  // Grey takes the direct conversion to float, without a step through double.
  if (colours == 1)
    return stored(type, k, 0).asFloat();
  // The cells are compared for equality, so the order of the sums matters: channels 0 and 1 first,
  // then 2, then the division, all in double with one rounding to float at the end. Channel 3, the
  // alpha of RGBA, has no part in it.
  return static_cast<float>(((stored(type, k, 0).asDouble() + stored(type, k, 1).asDouble()) +
                             stored(type, k, 2).asDouble()) /
                            3.0);
}

// Python: V[type] = channels x (rows x columns) values.
std::string pythonValues(const std::vector<std::string>& types) {
  // The script carries the samples as literals instead of computing them in Python, so numpy needs
  // no copy of the arithmetic in stored.
  std::string text = "V = {}\n";
  for (const std::string& type : types) {
    text += "V['" + type + "'] = [";
    // Four channels are written for each type, whatever the cases use, so that picture can be
    // asked for 1 to 4 of them.
    for (int c = 0; c < 4; c++) {
      text += "[";
      for (int k = 0; k < kRows * kColumns; k++) text += stored(type, k, c).text() + ",";
      text += "],";
    }
    text += "]\n";
  }
  // Integers are parsed straight into their own dtype, since float64 on the way would lose the low
  // bits of 64-bit ones; floats go through float64. One channel gives an array of shape (19, 37),
  // more give (19, 37, channels).
  text +=
      "def picture(t, channels, order='<'):\n"
      "    d = np.dtype(t).newbyteorder(order)\n"
      "    planes = [np.array(V[t][c], dtype=np.float64 if t[0] == 'f' else d).astype(d)"
      ".reshape(" +
      std::to_string(kRows) + ", " + std::to_string(kColumns) +
      ")"
      " for c in range(channels)]\n"
      "    return planes[0] if channels == 1 else np.stack(planes, axis=-1)\n";
  return text;
}

// One file to write and what reading it must report. The type serves twice: it picks the samples
// in the script and the expected cells in the check.
struct TIFF_CASE {
  std::string type;   // numpy's dtype of the samples
  int channels;       // 1 grey, 3 RGB, 4 RGBA
  std::string write;  // python writing `picture(...)` as `a` to `path`
  std::string infoType;
  std::string byteOrder;
  std::string format;
  // Left empty in the lists; the test's add fills it in.
  std::string file;
  // The value of the file's orientation tag: 1 has the first row at the top and the first column
  // at the left.
  uint16_t orientation = 1;
};

// gtest builds a new fixture for each test, so each has a TempDir of its own and calls
// addScientificFormats before it reads a file.
class TiffFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { addScientificFormats(); }
  TempDir folder;
};

// The text expected in info.type for one channel: "f4" gives "float32 grey", "u2" gives "16-bit
// unsigned grey", "i8" gives "64-bit signed grey".
std::string greyType(const std::string& type) {
  const int bits = 8 * (type[1] - '0');
  if (type[0] == 'f')
    return "float" + std::to_string(bits) + " grey";
  return std::to_string(bits) + (type[0] == 'u' ? "-bit unsigned grey" : "-bit signed grey");
}

// Works in three steps: collect the cases, write all their files in a single Python run, then read
// each file back and compare each cell. The samples of a type are printed into the script once and
// shared by its cases.
TEST_F(TiffFormatTest, ReadsWhatTifffileAndPilWrite) {
  const std::vector<std::string> types = {"u1", "u2", "u4", "u8", "i1",
                                          "i2", "i4", "i8", "f4", "f8"};
  std::vector<TIFF_CASE> cases;
  // The name comes from the number of cases so far, taken before the push, so no two cases share a
  // file: case0.tif, case1.tif and so on.
  auto add = [&](TIFF_CASE c) {
    c.file = folder.file("case" + std::to_string(cases.size()) + ".tif");
    cases.push_back(c);
  };
  for (const std::string& type : types) {
    // The text is pasted after the compression argument, hence the leading commas. The empty one
    // leaves the layout to tifffile; rowsperstrip=4 cuts 19 rows into 5 strips, the last of 3
    // rows.
    for (const char* layout : {"", ", rowsperstrip=4", ", tile=(16, 16)"}) {
      for (const char* compression : {"None", "'zlib'"}) {
        // The order goes both into the array's dtype and into the file's header. One-byte samples
        // have no byte order, but their file still has one, so big-endian is expected for "u1" and
        // "i1" as well.
        for (const char* order : {"<", ">"}) {
          add({type, 1,
               "tifffile.imwrite(path, picture('" + type + "', 1, '" + order + "'), byteorder='" +
                   order + "', compression=" + compression + layout + ")",
               greyType(type), *order == '<' ? "little-endian" : "big-endian", "TIFF", ""});
        }
      }
    }
  }
  const std::string rgb = "photometric='rgb'";
  // What the loops above leave out. For separate planes the channel axis is moved to the front, so
  // tifffile gets (3, 19, 37) where contiguous pixels are (19, 37, 3). RGBA cases expect the mean
  // of the three colours, as RGB ones do.
  const std::vector<TIFF_CASE> more = {
      {"u2", 1, "tifffile.imwrite(path, picture('u2', 1), bigtiff=True, rowsperstrip=5)",
       "16-bit unsigned grey", "little-endian", "BigTIFF", ""},
      {"f4", 1,
       "tifffile.imwrite(path, picture('f4', 1, '>'), byteorder='>', bigtiff=True, tile=(16, 32), "
       "compression='zlib')",
       "float32 grey", "big-endian", "BigTIFF", ""},
      {"u1", 3, "tifffile.imwrite(path, picture('u1', 3), " + rgb + ")", "8-bit RGB",
       "little-endian", "TIFF", ""},
      {"u2", 3,
       "tifffile.imwrite(path, picture('u2', 3, '>'), byteorder='>', " + rgb +
           ", compression='zlib', "
           "rowsperstrip=3)",
       "16-bit RGB", "big-endian", "TIFF", ""},
      {"f4", 3,
       "tifffile.imwrite(path, np.moveaxis(picture('f4', 3), -1, 0), " + rgb +
           ", planarconfig='separate')",
       "float32 RGB", "little-endian", "TIFF", ""},
      {"u1", 3,
       "tifffile.imwrite(path, np.moveaxis(picture('u1', 3), -1, 0), " + rgb +
           ", planarconfig='separate', tile=(16, 16), compression='zlib')",
       "8-bit RGB", "little-endian", "TIFF", ""},
      {"u1", 4, "tifffile.imwrite(path, picture('u1', 4), " + rgb + ")", "8-bit RGBA",
       "little-endian", "TIFF", ""},
      {"u2", 4,
       "tifffile.imwrite(path, np.moveaxis(picture('u2', 4), -1, 0), " + rgb +
           ", planarconfig='separate', "
           "tile=(16, 16), bigtiff=True)",
       "16-bit RGBA", "little-endian", "BigTIFF", ""},
      // three pages: the first (channel 0's values) is read
      {"i2", 1,
       "tifffile.imwrite(path, np.stack([picture('i2', 4)[:, :, c] for c in range(3)]), "
       "photometric='minisblack')",
       "16-bit signed grey", "little-endian", "TIFF, page 1 of 3", ""},
      // min-is-white grey: the values stay as stored, the type says so
      {"u2", 1, "tifffile.imwrite(path, picture('u2', 1), photometric='miniswhite')",
       "16-bit unsigned grey (0 is white)", "little-endian", "TIFF", ""},
      // compressions tifffile writes only through imagecodecs: PIL's libtiff
      {"u1", 1, "Image.fromarray(picture('u1', 1)).save(path, compression='tiff_lzw')",
       "8-bit unsigned grey", "little-endian", "TIFF", ""},
      {"u1", 1, "Image.fromarray(picture('u1', 1)).save(path, compression='packbits')",
       "8-bit unsigned grey", "little-endian", "TIFF", ""},
      {"u2", 1, "Image.fromarray(picture('u2', 1)).save(path, compression='tiff_lzw')",
       "16-bit unsigned grey", "little-endian", "TIFF", ""},
      {"f4", 1, "Image.fromarray(picture('f4', 1)).save(path, compression='tiff_lzw')",
       "float32 grey", "little-endian", "TIFF", ""},
      {"f4", 1, "Image.fromarray(picture('f4', 1)).save(path, compression='tiff_adobe_deflate')",
       "float32 grey", "little-endian", "TIFF", ""},
      {"i4", 1, "Image.fromarray(picture('i4', 1)).save(path, compression='packbits')",
       "32-bit signed grey", "little-endian", "TIFF", ""},
      {"u1", 3, "Image.fromarray(picture('u1', 3)).save(path, compression='tiff_lzw')", "8-bit RGB",
       "little-endian", "TIFF", ""},
  };
  for (const TIFF_CASE& c : more) add(c);
  // orientations: 2 mirrors the columns, 3 turns the picture, 4 flips it
  for (uint16_t orientation : {2, 3, 4}) {
    // The tag says how the stored rows and columns lie, while the samples are written in the same
    // order as in the other cases. The check below must therefore look for them in other places of
    // the field.
    TIFF_CASE c{"f4",
                1,
                "tifffile.imwrite(path, picture('f4', 1), extratags=[(274, 'H', 1, " +
                    std::to_string(orientation) + ", True)])",
                "float32 grey",
                "little-endian",
                "TIFF",
                ""};
    c.orientation = orientation;
    add(c);
  }

  std::string script =
      "import numpy as np, tifffile\nfrom PIL import Image\n" + pythonValues(types);
  // Each case sets path and runs its own call, so the calls need not know their file names.
  for (const TIFF_CASE& c : cases) script += "path = '" + c.file + "'\n" + c.write + "\n";
  const PYTHON_RUN run = runPython(folder, script);
  // Stops here with Python's own message; otherwise each missing file would show up as a failure
  // of the reader.
  ASSERT_EQ(run.status, 0) << run.output;

  for (const TIFF_CASE& c : cases) {
    // The Python call that wrote the file names the case in a failure.
    SCOPED_TRACE(c.write);
    LOADED_FIELD out;
    std::string error;
    ASSERT_TRUE(readFieldFile(c.file, out, error)) << error;
    ASSERT_EQ(out.cells.xRes(), kColumns);
    ASSERT_EQ(out.cells.yRes(), kRows);
    // Row 0 of the field is the bottom one. Orientations 1 and 2 have the file's first row at the
    // top, 3 and 4 at the bottom; 2 and 3 have its first column at the right.
    const bool top = c.orientation <= 2;
    const bool mirrored = c.orientation == 2 || c.orientation == 3;
    int wrong = 0;
    for (int i = 0; i < kRows; i++) {
      for (int j = 0; j < kColumns; j++) {
        const float expected = expectedCell(c.type, i * kColumns + j, c.channels == 1 ? 1 : 3);
        // The file's first sample lands at (0, 18) for orientation 1, (36, 18) for 2, (36, 0) for
        // 3 and (0, 0) for 4.
        const float got = out.cells(mirrored ? kColumns - 1 - j : j, top ? kRows - 1 - i : i);
        // The count goes up for each wrong cell, but just the first three are reported, so one bad
        // file does not print 703 failures.
        if (got != expected && wrong++ < 3) {
          ADD_FAILURE() << "row " << i << " column " << j << ": " << got << ", not " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(out.info.format, c.format);
    EXPECT_EQ(out.info.type, c.infoType);
    EXPECT_EQ(out.info.byteOrder, c.byteOrder);
    EXPECT_EQ(out.info.scaling, "none");
    // A find that gives 0 means the text starts with these words; what follows them is left open.
    EXPECT_EQ(out.info.orientation.find(top ? "first row at the top" : "first row at the bottom"),
              0u);
    EXPECT_FALSE(out.info.picture);
  }
}

// A field with known contents to hand in as the output of a read that must fail: six cells of -2,
// -0.5, 1, 2.5, 4 and 5.5 and a format no reader in these tests reports. Whatever a refused read
// changed would show against a second copy.
LOADED_FIELD sentinel() {
  LOADED_FIELD field;
  field.cells = FIELD_2D(3, 2);
  for (int i = 0; i < field.cells.totalCells(); i++) field.cells[i] = 1.5f * i - 2.0f;
  field.info.format = "sentinel";
  return field;
}

// The bad files come from three places: good files cut short, files that are well formed but of a
// kind the reader turns down, and directories packed by hand whose numbers do not agree with the
// data behind them. Each must fail with its own reason and leave the output as it was.
TEST_F(TiffFormatTest, RefusesBrokenFilesAndWhatIsNotRead) {
  // tiny(...) writes a classic little-endian TIFF by hand: one strip of
  // `count` bytes at offset 8 after the header, then the directory.
  const std::string script =
      "import numpy as np, tifffile, struct\n"
      "from PIL import Image\n"
      "a = (np.arange(19 * 37, dtype='<u2') * 91).reshape(19, 37)\n"
      "tifffile.imwrite('plain.tif', a)\n"
      "tifffile.imwrite('zipped.tif', a, compression='zlib')\n"
      "data = open('plain.tif', 'rb').read()\n"
      "open('truncated.tif', 'wb').write(data[:len(data) // 2])\n"
      "open('header_only.tif', 'wb').write(data[:8])\n"
      "z = open('zipped.tif', 'rb').read()\n"
      "open('truncated_zlib.tif', 'wb').write(z[:len(z) - 40])\n"
      "tifffile.imwrite('complex.tif', a.astype(np.complex64))\n"
      "tifffile.imwrite('bilevel.tif', a > 900)\n"
      "tifffile.imwrite('half.tif', a.astype(np.float16))\n"
      "tifffile.imwrite('transposed.tif', a, extratags=[(274, 'H', 1, 5, True)])\n"
      "Image.fromarray((a % 256).astype('u1')).convert('P').save('palette.tif')\n"
      "tifffile.imwrite('cmyk.tif', np.zeros((19, 37, 4), 'u1'), photometric='separated')\n"
      "def tiny(name, width, height, count, tiles=None, data=64, depth=None, samples=1):\n"
      "    tags = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),\n"
      "            (277, 3, samples)]\n"
      "    if depth:\n"
      "        tags += [(32997, 4, depth)]\n"
      "    if tiles:\n"
      "        tags += [(322, 4, tiles), (323, 4, tiles), (324, 4, 8), (325, 4, count)]\n"
      "    else:\n"
      "        tags += [(273, 4, 8), (278, 4, height), (279, 4, count)]\n"
      "    tags.sort()\n"
      "    ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', t, k, 1, v)\n"
      "        if k == 4 else struct.pack('<HHIHH', t, k, 1, v, 0) for t, k, v in tags)\n"
      "    ifd += struct.pack('<I', 0)\n"
      "    with open(name, 'wb') as f:\n"
      "        f.write(b'II*\\0' + struct.pack('<I', 8 + data) + bytes(range(data)) + ifd)\n"
      "tiny('huge.tif', 100000, 100000, 64)\n"
      "tiny('strip_lies.tif', 37, 19, 703)\n"
      "tiny('tile_lies.tif', 10, 10, 64, tiles=1 << 20)\n"
      "tiny('no_width.tif', 0, 19, 64)\n"
      "tiny('volume.tif', 4, 4, 48, depth=3)\n"
      "tiny('many_samples.tif', 42759, 5, 64, samples=65532)\n"
      "open('garbage.tif', 'wb').write(b'II*\\0' + struct.pack('<I', 1 << 30) + bytes(40))\n";
  // Python runs with the folder as its working directory, so the bare names in the script end up
  // there.
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  struct REFUSED {
    const char* file;
    // A part of the message that tells this reason from the others, not the whole text.
    const char* says;
    // Goes into the read's options. It stays at 8 where the file itself is the reason to refuse.
    long long bytesPerCell;
  };
  // strip_lies.tif claims 37 * 19 = 703 bytes of strip but has 64. huge.tif claims 10^10 cells,
  // beyond a 32-bit count. many_samples.tif has a modest 42759 * 5 = 213795 cells, but 65532
  // one-byte samples in each make 14010413940 bytes. garbage.tif puts its directory at 2^30 in a
  // file of 48 bytes. plain.tif is a good file: with 2^40 bytes asked for each of its 703 cells,
  // the memory is what fails.
  const std::vector<REFUSED> cases = {
      {"truncated.tif", "cannot be read", 8},
      {"truncated_zlib.tif", "cannot be read", 8},
      {"header_only.tif", "broken TIFF", 8},
      {"garbage.tif", "broken TIFF", 8},
      {"complex.tif", "sample format 6", 8},
      {"bilevel.tif", "1-bit samples", 8},
      {"half.tif", "16-bit floats", 8},
      {"transposed.tif", "orientation 5", 8},
      {"volume.tif", "volume 3 images deep", 8},
      {"palette.tif", "photometric interpretation 3", 8},
      {"cmyk.tif", "photometric interpretation 5", 8},
      {"huge.tif", "more cells than the reader can count", 8},
      {"strip_lies.tif", "cannot be read", 8},
      {"tile_lies.tif", "do not fit", 8},
      {"many_samples.tif", "65532 samples of 8 bits would need", 8},
      {"no_width.tif", "broken TIFF", 8},
      {"plain.tif", "of memory", 1LL << 40},
  };
  // libtiff's complaints become the reason: nothing reaches standard error
  testing::internal::CaptureStderr();
  for (const REFUSED& c : cases) {
    SCOPED_TRACE(c.file);
    // Fresh for each file, so a change made by one refused read cannot carry over to the next.
    LOADED_FIELD out = sentinel();
    std::string error;
    FIELD_READ_OPTIONS options;
    options.bytesPerCell = c.bytesPerCell;
    const std::string file = folder.file(c.file);
    EXPECT_FALSE(readFieldFile(file, out, error, options));
    // The message must name the file as well as the reason.
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    const LOADED_FIELD before = sentinel();
    // The sizes are asserted before the loop below, which indexes both fields by the same count.
    ASSERT_EQ(out.cells.xRes(), before.cells.xRes());
    ASSERT_EQ(out.cells.yRes(), before.cells.yRes());
    for (int i = 0; i < before.cells.totalCells(); i++) EXPECT_EQ(out.cells[i], before.cells[i]);
    EXPECT_EQ(out.info.format, "sentinel");
  }
  // Also ends the capture. The Python run came before it began, so its output plays no part here.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // With default options the same plain.tif is read, which shows that the large bytesPerCell alone
  // made it fail above.
  LOADED_FIELD out;
  std::string error;
  EXPECT_TRUE(readFieldFile(folder.file("plain.tif"), out, error)) << error;
}

// JPEG-compressed pages, grey, RGB and YCbCr, against what PIL decodes
// from the same files (its libtiff and libjpeg; the YCbCr colours go back to
// RGB by another route, so they may differ by a level or two).
TEST_F(TiffFormatTest, ReadsJpegPagesAsPilDecodesThem) {
  // JPEG loses detail, so the samples put in are no measure; PIL's decoded pixels are. Their mean
  // is summed in the same order as in expectedCell and saved as .npy. Grey turned into RGB has
  // three equal channels, whose mean is the grey value again.
  const PYTHON_RUN run =
      runPython(folder,
                "import numpy as np\n"
                "from PIL import Image\n"
                "b = (np.arange(19 * 37) * 7919 % 251).reshape(19, 37).astype('u1')\n"
                "rgb = Image.fromarray(np.stack([b, b[::-1], 255 - b], -1))\n"
                "Image.fromarray(b).save('grey.tif', compression='jpeg')\n"
                "rgb.save('rgb.tif', compression='jpeg')\n"
                "rgb.convert('YCbCr').save('ycbcr.tif', compression='jpeg')\n"
                "for name in ['grey', 'rgb', 'ycbcr']:\n"
                "    a = np.asarray(Image.open(name + '.tif').convert('RGB')).astype(np.float64)\n"
                "    np.save(name + '.npy', ((a[:, :, 0] + a[:, :, 1]) + a[:, :, 2]) / 3)\n");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* name : {"grey", "rgb", "ycbcr"}) {
    SCOPED_TRACE(name);
    LOADED_FIELD tiff, decoded;
    std::string error;
    ASSERT_TRUE(readFieldFile(folder.file(std::string(name) + ".tif"), tiff, error)) << error;
    ASSERT_TRUE(readFieldFile(folder.file(std::string(name) + ".npy"), decoded, error)) << error;
    ASSERT_EQ(tiff.cells.xRes(), 37);
    ASSERT_EQ(tiff.cells.yRes(), 19);
    ASSERT_EQ(decoded.cells.xRes(), 37);
    ASSERT_EQ(decoded.cells.yRes(), 19);
    // Grey and RGB must agree exactly. If each colour is off by at most 2 levels, their mean is
    // too, so the same bound serves for the cells.
    const float tolerance = std::string(name) == "ycbcr" ? 2.0f : 0.0f;
    int wrong = 0;
    // Both files have their first row at the top, so a cell has the same index in either field and
    // no flip is needed.
    for (int i = 0; i < tiff.cells.totalCells(); i++) {
      if (std::abs(tiff.cells[i] - decoded.cells[i]) > tolerance && wrong++ < 3) {
        ADD_FAILURE() << "cell " << i << ": " << tiff.cells[i] << ", PIL " << decoded.cells[i];
      }
    }
    EXPECT_EQ(wrong, 0);
    // The page stored as YCbCr is reported as RGB too, the form in which its colours are averaged.
    EXPECT_EQ(tiff.info.type, std::string(name) == "grey" ? "8-bit unsigned grey" : "8-bit RGB");
  }
}

// FILE:N reads page N of a TIFF of several pages; other parts are refused.
TEST_F(TiffFormatTest, ReadsThePageItsPartNames) {
  // Page N holds the values of channel N - 1, so reading the wrong page gives other numbers.
  // single.tif is there for the refusal of a second page where there is just one.
  const std::string script = "import numpy as np, tifffile\n" + pythonValues({"i2"}) +
                             "tifffile.imwrite('pages.tif', np.stack([picture('i2', 4)[:, :, c] "
                             "for c in range(3)]), photometric='minisblack')\n"
                             "tifffile.imwrite('single.tif', picture('i2', 1))\n";
  const PYTHON_RUN run = runPython(folder, script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (int page = 1; page <= 3; page++) {
    SCOPED_TRACE(page);
    LOADED_FIELD out;
    std::string error;
    // The part follows the file name after a colon, and pages count from 1.
    ASSERT_TRUE(readFieldFile(folder.file("pages.tif") + ":" + std::to_string(page), out, error))
        << error;
    ASSERT_EQ(out.cells.xRes(), kColumns);
    ASSERT_EQ(out.cells.yRes(), kRows);
    int wrong = 0;
    // Pages count from 1 and channels from 0, hence page - 1. The sum adds 1 for each cell that
    // differs.
    for (int i = 0; i < kRows; i++)
      for (int j = 0; j < kColumns; j++)
        wrong += out.cells(j, kRows - 1 - i) != stored("i2", i * kColumns + j, page - 1).asFloat();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(out.info.format, "TIFF, page " + std::to_string(page) + " of 3");
  }
  // Two kinds of refusal: 4 and 2 are page numbers past the end, while 0 and "first" are no page
  // numbers at all and get a message that lists the valid ones.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"pages.tif:4", "has no page 4 (it has 3 pages)"},
      {"pages.tif:0", "names a part (0) of a TIFF, whose parts are its pages 1 to 3"},
      {"pages.tif:first", "names a part (first)"},
      {"single.tif:2", "has no page 2 (it has 1 page)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.first);
    LOADED_FIELD out = sentinel();
    std::string error;
    EXPECT_FALSE(readFieldFile(folder.file(c.first), out, error));
    // The message must repeat the name as it was given, with its part: pages.tif:4, not just
    // pages.tif.
    EXPECT_NE(error.find(folder.file(c.first)), std::string::npos) << error;
    EXPECT_NE(error.find(c.second), std::string::npos) << error;
    EXPECT_EQ(out.info.format, "sentinel");
    EXPECT_EQ(out.cells.xRes(), 3);
  }
}

// Gives an empty string on success and the reason otherwise, so a test can compare with "" and
// have the reason printed when it fails. writeTiff leaves the stream open, and it is closed here
// on both outcomes.
std::string writeTiffFile(const std::string& file, const FIELD_2D& field) {
  FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr)
    return "cannot open " + file;
  std::string reason;
  const bool ok = writeTiff(stream, field, reason);
  std::fclose(stream);
  return ok ? "" : reason;
}

// writeTiff's file as tifffile reads it: float32 grey, little-endian, the
// field's last row first; a small lopsided field and one of several strips.
TEST_F(TiffFormatTest, WrittenFieldReadsInTifffileAsItsRowsFromTheTop) {
  // 5 x 3 is small enough to print whole in a failure; 1000 x 70 is 280000 bytes of float32
  // samples.
  for (const int width : {5, 1000}) {
    const int height = width == 5 ? 3 : 70;
    SCOPED_TRACE(width);
    FIELD_2D field(width, height);
    // The values change differently along x and y, so a flipped or transposed picture would not
    // match. All are multiples of 0.5 and small, hence exact in float32, and x * y is never
    // negative, so % means the same in C++ and Python.
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        field(x, y) = static_cast<float>(x * 0.5 - y * 3.0 + (x * y % 7));
    const std::string file = folder.file("written" + std::to_string(width) + ".tif");
    ASSERT_EQ(writeTiffFile(file, field), "");
    const std::string h = std::to_string(height), w = std::to_string(width);
    // The script rebuilds the field by the same formula with y = height - 1 - row. For the 5 x 3
    // field, the first sample in the file is field(0, 2) = 0 - 6 + 0 = -6.
    const PYTHON_RUN run =
        runPython(folder,
                  "import numpy as np, tifffile\n"
                  "with tifffile.TiffFile('" +
                      file +
                      "') as t:\n"
                      "    assert t.byteorder == '<', t.byteorder\n"
                      "    assert len(t.pages) == 1\n"
                      "    p = t.pages[0]\n"
                      "    assert p.bitspersample == 32 and p.sampleformat == 3, (p.bitspersample, "
                      "p.sampleformat)\n"
                      "    a = p.asarray()\n"
                      "assert a.dtype == np.float32 and a.shape == (" +
                      h + ", " + w +
                      "), (a.dtype, a.shape)\n"
                      "y, x = np.mgrid[0:" +
                      h + ", 0:" + w +
                      "]\n"
                      "y = " +
                      h +
                      " - 1 - y\n"
                      "e = (x * 0.5 - y * 3.0 + (x * y % 7)).astype(np.float32)\n"
                      "assert np.array_equal(a, e), (a, e)\n"
                      "assert np.array_equal(tifffile.imread('" +
                      file +
                      "'), e)\n"
                      "print('same')\n");
    EXPECT_EQ(run.status, 0) << run.output;
    // The word is printed after the last assert, so it shows that the script ran to its end and
    // printed nothing else, such as a warning.
    EXPECT_EQ(run.output, "same\n");

    LOADED_FIELD back;
    std::string error;
    ASSERT_TRUE(readFieldFile(file, back, error)) << error;
    EXPECT_EQ(back.info.type, "float32 grey");
    ASSERT_EQ(back.cells.xRes(), width);
    ASSERT_EQ(back.cells.yRes(), height);
    // Reading turns the rows back, so the cells match index by index, with no tolerance since the
    // file stores the floats themselves.
    for (int i = 0; i < field.totalCells(); i++) ASSERT_EQ(back.cells[i], field[i]) << i;
  }
}

// A TIFF written after other bytes in the stream starts where the stream
// stood: its offsets count from there.
TEST_F(TiffFormatTest, WrittenAfterOtherBytesIsATiffFromWhereItStarts) {
  // The cells run from -1 to 1.5 in steps of 0.5. The row y = 1, which holds 0.5, 1 and 1.5, comes
  // first in the file, as in the array the script expects.
  FIELD_2D field(3, 2);
  for (int i = 0; i < field.totalCells(); i++) field[i] = 0.5f * i - 1;
  const std::string file = folder.file("after.bin");
  FILE* stream = std::fopen(file.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  // Ten bytes are enough to throw off an offset counted from the start of the file.
  ASSERT_EQ(std::fwrite("0123456789", 1, 10, stream), 10u);
  std::string reason;
  // The stream stands at 10 here and is handed over as it is, without a seek.
  const bool ok = writeTiff(stream, field, reason);
  std::fclose(stream);
  ASSERT_TRUE(ok) << reason;
  // Cutting off the ten bytes leaves a file that starts with the TIFF header. tifffile can follow
  // its offsets just if they count from that header; counted from the start of after.bin they
  // would point 10 bytes too far.
  const PYTHON_RUN run = runPython(folder,
                                   "import io, numpy as np, tifffile\n"
                                   "data = open('after.bin', 'rb').read()\n"
                                   "assert data[:10] == b'0123456789'\n"
                                   "a = tifffile.imread(io.BytesIO(data[10:]))\n"
                                   "e = np.array([[0.5, 1, 1.5], [-1, -0.5, 0]], np.float32)\n"
                                   "assert np.array_equal(a, e), a\n"
                                   "print('same')\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "same\n");
}

}  // namespace
