// The FITS reader and writer against astropy: astropy.io.fits writes every
// fixture at run time (every BITPIX, BSCALE and BZERO, BLANK, NaN, an image
// in an extension), the reader's cells are compared with the values the test
// gave astropy, and the files writeFits makes are read back by astropy. A
// must-fail table covers files a reader must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "FITS_FORMAT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "file_bytes.h"
#include "format_fixtures.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// Width and height differ, so a transposed image fails the size checks. Their product, 15, is the
// number of raw values each BITPIX_CASE must list.
const int kWidth = 5;   // NAXIS1
const int kHeight = 3;  // NAXIS2

// NaN is unequal even to itself, so a missing cell needs its own test. Other cells must match
// exactly, without a tolerance.
bool sameCell(float got, float expected) {
  return std::isnan(expected) ? std::isnan(got) : got == expected;
}

// One image astropy writes: raw values row by row as numpy holds them (the
// file's first row first), header keywords set on top, and what the reader
// must make of it.
struct BITPIX_CASE {
  std::string dtype;  // numpy's
  std::vector<double> raw;
  std::string keywords;  // Python lines setting h.header[...]
  // What physical() applies to `raw`. These repeat what `keywords` puts into the header, so the
  // two must be changed together.
  double bscale;
  double bzero;
  // `blank` counts just when this is set; otherwise its 0 would turn real zeros into missing
  // cells.
  bool hasBlank;
  double blank;
  // The texts expected in info.type and info.scaling. Tests that don't look at them leave them
  // empty.
  std::string type;
  std::string scaling;
};

// Computes the cell the reader should give. BLANK is compared with the raw value, before scaling:
// with BLANK 255, BSCALE 3 and BZERO -1, raw 255 is missing while raw 1 becomes 2. The sum is made
// in double and rounded to float once, at the end, so the reader has to round in the same way to
// match exactly.
float physical(const BITPIX_CASE& c, double raw) {
  if (std::isnan(raw) || (c.hasBlank && raw == c.blank)) {
    return NAN;
  }
  return static_cast<float>(raw * c.bscale + c.bzero);
}

std::vector<BITPIX_CASE> bitpixCases() {
  const double nan = NAN;
  // The integer cases hold the ends of their ranges or values too wide for the next smaller type,
  // and the signed ones hold negative numbers, so wrong widths, signs or byte orders show. For
  // uint16 the raw values are already the physical ones: astropy stores 65535 as 32767 with BZERO
  // 32768 and the reader adds it back, so bscale and bzero stay 1 and 0 here and only the scaling
  // text differs. Elsewhere the keywords really change the result: raw 1 with BSCALE 2 and BZERO
  // 10 reads as 12.
  return {
      {"uint8",
       {0, 1, 2, 3, 4, 10, 20, 30, 40, 50, 255, 254, 128, 127, 7},
       "",
       1,
       0,
       false,
       0,
       "BITPIX 8 (8-bit unsigned integer)",
       "none"},
      {"int16",
       {-32768, 32767, 0, -1, 1, 100, 200, 300, 400, 500, -7, -8, -9, -10, 12345},
       "",
       1,
       0,
       false,
       0,
       "BITPIX 16 (16-bit integer)",
       "none"},
      {"int32",
       {-2147483648.0, 2147483647.0, 0, -1, 1, 65536, 70000, -70000, 3, 4, 16777216, -5, 6, 7, 8},
       "",
       1,
       0,
       false,
       0,
       "BITPIX 32 (32-bit integer)",
       "none"},
      {"int64",
       {-1099511627776.0, 8589934592.0, 0, -1, 1, 12345678, 2, 3, 4, 5, 6, 7, 8, 9, -10},
       "",
       1,
       0,
       false,
       0,
       "BITPIX 64 (64-bit integer)",
       "none"},
      {"float32",
       {0.5, -1.25, 3e30, -2e-30, 0, 1, 2, 3, 4, 5, 6.75, 7, 8, 9, 10},
       "",
       1,
       0,
       false,
       0,
       "BITPIX -32 (32-bit float)",
       "none"},
      {"float64",
       {0.5, -1.25, 1e300, 0.1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1e-300},
       "",
       1,
       0,
       false,
       0,
       "BITPIX -64 (64-bit float)",
       "none"},
      // uint16 through BZERO 32768, which astropy writes by itself
      {"uint16",
       {0, 65535, 32768, 32767, 1, 2, 3, 40000, 50000, 60000, 7, 8, 9, 10, 11},
       "",
       1,
       0,
       false,
       0,
       "BITPIX 16 (16-bit integer)",
       "BSCALE 1, BZERO 32768"},
      {"int16",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3, -4, -5},
       "h.header['BSCALE'] = 2.0\nh.header['BZERO'] = 10.0\n",
       2,
       10,
       false,
       0,
       "BITPIX 16 (16-bit integer)",
       "BSCALE 2, BZERO 10"},
      {"int32",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3, -4, -5},
       "h.header['BSCALE'] = 0.25\nh.header['BZERO'] = -1000.0\n",
       0.25,
       -1000,
       false,
       0,
       "BITPIX 32 (32-bit integer)",
       "BSCALE 0.25, BZERO -1000"},
      {"float32",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3, -4, -5},
       "h.header['BSCALE'] = 0.5\nh.header['BZERO'] = 3.0\n",
       0.5,
       3,
       false,
       0,
       "BITPIX -32 (32-bit float)",
       "BSCALE 0.5, BZERO 3"},
      // BLANK cells become NaN, before and with scaling
      {"int16",
       {1, -999, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3, -4, -999},
       "h.header['BLANK'] = -999\n",
       1,
       0,
       true,
       -999,
       "BITPIX 16 (16-bit integer)",
       "none"},
      {"uint8",
       {0, 1, 2, 3, 255, 6, 7, 8, 9, 10, 255, 12, 13, 14, 15},
       "h.header['BLANK'] = 255\nh.header['BSCALE'] = 3.0\nh.header['BZERO'] = -1.0\n",
       3,
       -1,
       true,
       255,
       "BITPIX 8 (8-bit unsigned integer)",
       "BSCALE 3, BZERO -1"},
      {"float32",
       {nan, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, nan},
       "",
       1,
       0,
       false,
       0,
       "BITPIX -32 (32-bit float)",
       "none"},
      {"float64",
       {0, 1, 2, 3, 4, 5, nan, 7, 8, 9, 10, 11, 12, 13, 14},
       "",
       1,
       0,
       false,
       0,
       "BITPIX -64 (64-bit float)",
       "none"},
  };
}

// The asserts leave just this function, not the calling test; they stand before the loops because
// a field of another size can't be indexed safely. `what` names the case in each message.
void expectCells(const LOADED_FIELD& loaded, const BITPIX_CASE& c, const std::string& what) {
  ASSERT_EQ(loaded.cells.xRes(), kWidth) << what;
  ASSERT_EQ(loaded.cells.yRes(), kHeight) << what;
  long long missing = 0;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      // the file's row y is the field's row y
      const float expected = physical(c, c.raw[y * kWidth + x]);
      // Infinite cells count as missing, not NaN alone: 1e300 in the float64 case is beyond
      // float's range and becomes infinity, so that case expects one missing cell though it has
      // neither BLANK nor NaN.
      missing += std::isfinite(expected) ? 0 : 1;
      EXPECT_TRUE(sameCell(loaded.cells(x, y), expected))
          << what << " cell (" << x << ", " << y << "): " << loaded.cells(x, y) << " not "
          << expected;
    }
  }
  EXPECT_EQ(loaded.info.missingCells, missing) << what;
}

TEST(FitsFormat, ReadsEveryBitpixWithScalingAndBlank) {
  addScientificFormats();
  TempDir dir;
  const std::vector<BITPIX_CASE> cases = bitpixCases();
  // All fixtures are written by one script and one Python run. The index i in the file name ties
  // each file to its case, so both loops must walk the same list.
  std::string script;
  for (size_t i = 0; i < cases.size(); i++) {
    const BITPIX_CASE& c = cases[i];
    // The keywords are set after the HDU is built from `raw`, so astropy takes them as header text
    // and writes the raw numbers as they are.
    script += "raw = np.array(" + pythonList(c.raw) + ", dtype='" + c.dtype + "').reshape(" +
              std::to_string(kHeight) + ", " + std::to_string(kWidth) + ")\n" +
              "h = fits.PrimaryHDU(data=raw)\n" + c.keywords + "h.writeto('case" +
              std::to_string(i) + ".fits')\n";
  }
  writeFixtures(dir, script);
  for (size_t i = 0; i < cases.size(); i++) {
    const BITPIX_CASE& c = cases[i];
    const std::string name = dir.file("case" + std::to_string(i) + ".fits");
    const std::string what = c.dtype + " " + c.scaling + " case " + std::to_string(i);
    // A new object for each case, so nothing read earlier can satisfy the checks.
    LOADED_FIELD loaded;
    std::string error;
    ASSERT_TRUE(readFieldFile(name, loaded, error)) << what << ": " << error;
    expectCells(loaded, c, what);
    EXPECT_EQ(loaded.info.format, "FITS") << what;
    EXPECT_EQ(loaded.info.type, c.type) << what;
    EXPECT_EQ(loaded.info.scaling, c.scaling) << what;
    EXPECT_EQ(loaded.info.byteOrder, "big-endian") << what;
    EXPECT_EQ(loaded.info.order, "") << what;
    EXPECT_EQ(loaded.info.orientation, "first row at the bottom") << what;
    EXPECT_FALSE(loaded.info.picture) << what;
  }
}

TEST(FitsFormat, FirstRowOfTheFileIsTheFieldsRowZero) {
  addScientificFormats();
  TempDir dir;
  // a tall 2 x 4 image whose first file row alone is 1
  writeFixtures(dir,
                "raw = np.zeros((4, 2), dtype='float32')\n"
                "raw[0, :] = 1.0\n"
                "raw[3, 1] = 7.0\n"
                "fits.PrimaryHDU(data=raw).writeto('rows.fits')\n");
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("rows.fits"), loaded, error)) << error;
  ASSERT_EQ(loaded.cells.xRes(), 2);
  ASSERT_EQ(loaded.cells.yRes(), 4);
  // Row 0 of the file holds two 1s and row 3 a single 7 in column 1. A reader that flipped the
  // rows would put the 7 at (1, 0), one that mirrored the columns at (0, 3).
  EXPECT_EQ(loaded.cells(0, 0), 1.0f);
  EXPECT_EQ(loaded.cells(1, 0), 1.0f);
  EXPECT_EQ(loaded.cells(0, 3), 0.0f);
  EXPECT_EQ(loaded.cells(1, 3), 7.0f);
  EXPECT_EQ(loaded.cells(0, 1), 0.0f);
}

TEST(FitsFormat, ReadsTheImageOfAnExtensionAfterAnEmptyPrimary) {
  addScientificFormats();
  TempDir dir;
  // Also used by the compressed image as int16, so the values must fit that type, and doubled for
  // the file with the table.
  const std::vector<double> raw = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, -1, -2, -3, -4, -5};
  writeFixtures(
      dir, "raw = np.array(" + pythonList(raw) +
               ", dtype='int32').reshape(3, 5)\n"
               "fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(data=raw, name='SCI')])"
               ".writeto('ext.fits')\n"
               "table = fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', "
               "array=np.array([1, 2]))])\n"
               "fits.HDUList([fits.PrimaryHDU(), table, fits.ImageHDU(data=raw * 2)])"
               ".writeto('after_table.fits')\n"
               "comp = fits.CompImageHDU(data=raw.astype('int16'), compression_type='RICE_1')\n"
               "fits.HDUList([fits.PrimaryHDU(), comp]).writeto('compressed.fits')\n");
  // expectCells looks at the raw values, the scale and the blank alone, so type and scaling stay
  // empty and the type is checked by hand below.
  BITPIX_CASE plain{"int32", raw, "", 1, 0, false, 0, "", ""};
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("ext.fits"), loaded, error)) << error;
  expectCells(loaded, plain, "extension");
  // HDUs are counted from 1 with the primary as the first, extensions from 1 after it, so the same
  // image is HDU 2 and extension 1. The name follows when the extension has one.
  EXPECT_EQ(loaded.info.type, "BITPIX 32 (32-bit integer), in HDU 2 (extension 1, SCI)");

  // The script wrote raw * 2 and no BSCALE; the 2 here merely makes physical() double the expected
  // values. A reader that took the wrong HDU would not find them.
  BITPIX_CASE doubled{"int32", raw, "", 2, 0, false, 0, "", ""};
  // `loaded` still holds the image of the first file, so this also shows that a read replaces
  // earlier contents.
  ASSERT_TRUE(readFieldFile(dir.file("after_table.fits"), loaded, error)) << error;
  expectCells(loaded, doubled, "after a table");
  EXPECT_EQ(loaded.info.type, "BITPIX 32 (32-bit integer), in HDU 3 (extension 2)");

  // a tile-compressed image, which cfitsio keeps in a binary table
  ASSERT_TRUE(readFieldFile(dir.file("compressed.fits"), loaded, error)) << error;
  // RICE_1 loses nothing on integers, so the cells can be compared exactly.
  expectCells(loaded, plain, "compressed");
  // The type must be that of the image inside, BITPIX 16, and not that of the binary table that
  // carries it.
  EXPECT_EQ(loaded.info.type,
            "BITPIX 16 (16-bit integer), in HDU 2 (extension 1, COMPRESSED_IMAGE)");
}

TEST(FitsFormat, NameWithBracketsIsAPlainFileName) {
  addScientificFormats();
  TempDir dir;
  // cfitsio's extended syntax would take [1] as "extension 1", which this
  // file does not have
  writeFixtures(dir,
                "raw = np.arange(15, dtype='int16').reshape(3, 5)\n"
                "fits.PrimaryHDU(data=raw).writeto('image[1].fits')\n");
  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("image[1].fits"), loaded, error)) << error;
  ASSERT_EQ(loaded.cells.xRes(), kWidth);
  // The last cell of the row-by-row count: 2 * 5 + 4 = 14.
  EXPECT_EQ(loaded.cells(4, 2), 14.0f);
}

// The field writeFits writes: lopsided, distinct cells, one NaN.
FIELD_2D roundTripField() {
  FIELD_2D field(kWidth, kHeight);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      // The product term keeps the columns from being equally spaced in every row: cell (4, 2) is
      // 4 + 20 - 2 = 22. All values are multiples of a quarter and exact in float.
      field(x, y) = static_cast<float>(x + 10 * y) - 0.25f * static_cast<float>(x * y);
    }
  }
  // Takes the place of 12.25, away from the edges and off any symmetry, so a flipped image would
  // show the NaN in another cell.
  field(3, 1) = NAN;
  return field;
}

// astropy's reading of a FITS file: "BITPIX NAXIS1 NAXIS2 rows cols dtype",
// then getdata's values row by row.
void readWithAstropy(const TempDir& dir, const std::string& name, std::string& header,
                     std::vector<std::vector<double>>& rows) {
  std::string output;
  // repr of a Python float gives enough digits to get the same double back, so no precision is
  // lost on the way through text. If the script fails, its output becomes the message.
  ASSERT_TRUE(runPythonScript(
      withScientificImports("h = fits.getheader('" + name +
                            "')\n"
                            "d = fits.getdata('" +
                            name +
                            "')\n"
                            "print(h['BITPIX'], h['NAXIS1'], h['NAXIS2'], d.shape[0], "
                            "d.shape[1], d.dtype.name)\n"
                            "for row in d:\n"
                            "    print(' '.join(repr(float(v)) for v in row))\n"),
      dir.path(), output))
      << output;
  // The first line holds the header values and every later line one row of cells, in the order the
  // script prints them.
  std::istringstream lines(output);
  std::getline(lines, header);
  std::string line;
  rows.clear();
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    std::string word;
    while (words >> word) {
      // Python prints a missing cell as nan; it is matched by name, and every other word must be a
      // number.
      row.push_back(word == "nan" ? NAN : std::stod(word));
    }
    rows.push_back(row);
  }
}

// For fields of kWidth x kHeight alone, since the expected header line is fixed. The name is taken
// within `dir`, where the script runs.
void expectAstropyReads(const TempDir& dir, const std::string& name, const FIELD_2D& field) {
  std::string header;
  std::vector<std::vector<double>> rows;
  readWithAstropy(dir, name, header, rows);
  // NAXIS1 and NAXIS2 are 5 and 3, width first, while numpy gives the shape as 3 and 5, rows
  // first. Both are printed so that a swap in the header can't hide.
  EXPECT_EQ(header, "-32 5 3 3 5 float32");
  ASSERT_EQ(rows.size(), static_cast<size_t>(kHeight));
  for (int r = 0; r < kHeight; r++) {
    // Checked for each row before its cells are indexed; a failure leaves this function at once.
    ASSERT_EQ(rows[r].size(), static_cast<size_t>(kWidth));
    for (int c = 0; c < kWidth; c++) {
      // numpy's row 0 is the field's row 0: the FITS convention
      EXPECT_TRUE(sameCell(static_cast<float>(rows[r][c]), field(c, r)))
          << "astropy's [" << r << "][" << c << "] = " << rows[r][c] << ", field " << field(c, r);
    }
  }
  // The 15 cells take 60 bytes, so the data must be padded to a whole 2880-byte block.
  EXPECT_EQ(readBytes(dir.file(name)).size() % 2880, 0u);
}

TEST(FitsFormat, WrittenFileReadsBackInAstropyAndHere) {
  addScientificFormats();
  TempDir dir;
  const FIELD_2D field = roundTripField();
  std::string reason;
  FILE* file = std::fopen(dir.file("out.fits").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const bool written = writeFits(file, field, reason);
  // Closed before `written` is looked at, so a failed write leaves no open stream. The result of
  // fclose counts too, because the last buffered bytes may reach the disk only here.
  ASSERT_EQ(std::fclose(file), 0);
  ASSERT_TRUE(written) << reason;
  expectAstropyReads(dir, "out.fits", field);

  LOADED_FIELD loaded;
  std::string error;
  ASSERT_TRUE(readFieldFile(dir.file("out.fits"), loaded, error)) << error;
  ASSERT_EQ(loaded.cells.xRes(), kWidth);
  ASSERT_EQ(loaded.cells.yRes(), kHeight);
  // Both fields have the same size by now, so one running index means the same cell in each.
  for (int i = 0; i < field.totalCells(); i++) {
    EXPECT_TRUE(sameCell(loaded.cells[i], field[i])) << i;
  }
  EXPECT_EQ(loaded.info.type, "BITPIX -32 (32-bit float)");
  // The single NaN of roundTripField.
  EXPECT_EQ(loaded.info.missingCells, 1);
}

TEST(FitsFormat, DataFileWriterWritesFitsForItsNames) {
  TempDir dir;
  // Starts as another kind, so the check for FITS below can pass only if dataFileKindOf really set
  // it.
  DATA_FILE_KIND kind = DATA_FILE_KIND::NPY;
  // The extension is in capitals, so the match must ignore case.
  ASSERT_TRUE(dataFileKindOf("field.FITS", kind));
  ASSERT_EQ(kind, DATA_FILE_KIND::FITS);
  const FIELD_2D field = roundTripField();
  FILE* file = std::fopen(dir.file("data.fits").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::string reason;
  // Goes through the general writer with the kind found from the name, where the test above calls
  // writeFits directly. Nothing is read with readFieldFile here, so the formats need not be added
  // first.
  const bool written = writeDataFile(file, kind, field, reason);
  ASSERT_EQ(std::fclose(file), 0);
  ASSERT_TRUE(written) << reason;
  expectAstropyReads(dir, "data.fits", field);
}

TEST(FitsFormat, WriteThatCannotFinishFails) {
  const FIELD_2D field = roundTripField();
  // /dev/full takes no byte: the write must say so rather than succeed
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::string reason;
  // stdio may hold the bytes back in its buffer, in which case the error appears only when they
  // are flushed. The result is wanted before fclose, so writeFits itself has to notice it.
  EXPECT_FALSE(writeFits(full, field, reason));
  std::fclose(full);
  EXPECT_NE(reason.find("could not write the file"), std::string::npos) << reason;

  // A stream that can be written, so the refusal must come from the empty field and not from the
  // file.
  FILE* anyFile = std::tmpfile();
  ASSERT_NE(anyFile, nullptr);
  // Removes the text of the first failure, which would otherwise hide a call that sets no reason.
  reason.clear();
  EXPECT_FALSE(writeFits(anyFile, FIELD_2D(), reason));
  EXPECT_EQ(reason, "the field is empty");
  std::fclose(anyFile);
}

// A cube astropy writes: raw values 100 t + 10 r + c + 1 + offset at frame
// t, file row r, column c (numpy's [t][r][c]), one cell (1, 0, 2) made
// special (BLANK or NaN) when `special`, keywords set on top.
struct CUBE_CASE {
  std::string dtype;
  int frames;
  int height;
  int width;
  // Shifts the raw values into the range that suits the type, such as 40000 for uint16, above what
  // a signed 16-bit value holds.
  double offset;
  std::string hdu;       // Python building `hdus`, an HDUList, from `raw`
  std::string keywords;  // Python lines setting h.header[...] on the image HDU h
  // Needs at least 2 frames and 3 columns, or cell (1, 0, 2) does not exist.
  bool special;
  double specialRaw;
  double bscale;
  double bzero;
  // The texts expected in info.type and info.scaling, the same for the layout and for each frame.
  std::string type;
  std::string scaling;
};

// Must stay the same formula as the np.fromfunction line in ReadsEachFrameOfACube, which fills the
// file. With offset -50, frame 2, row 1, column 0 holds 200 + 10 + 0 + 1 - 50 = 161, and BSCALE 2
// with BZERO 10 makes it 332.
double cubeRaw(const CUBE_CASE& c, int t, int r, int x) {
  return 100 * t + 10 * r + x + 1 + c.offset;
}

std::vector<CUBE_CASE> cubeCases() {
  // Both snippets leave the image HDU in `h` and the list in `hdus`, the names that the keyword
  // lines and the final writeto rely on.
  const std::string primary = "h = fits.PrimaryHDU(data=raw)\nhdus = fits.HDUList([h])\n";
  const std::string extension =
      "h = fits.ImageHDU(data=raw, name='CUBE')\nhdus = fits.HDUList([fits.PrimaryHDU(), h])\n";
  // The sizes differ within nearly every cube, so mixed-up axes show. Raw values must fit their
  // type: the largest for uint8 is 200 + 20 + 4 + 1 = 225. A BLANK must not occur among the
  // ordinary cells: with offset -100000 all int32 values are negative, so 7 marks the special cell
  // alone.
  return {
      {"uint8", 3, 3, 5, 0, primary, "", false, 0, 1, 0, "BITPIX 8 (8-bit unsigned integer)",
       "none"},
      {"int16", 4, 2, 3, -50, primary, "h.header['BSCALE'] = 2.0\nh.header['BZERO'] = 10.0\n",
       false, 0, 2, 10, "BITPIX 16 (16-bit integer)", "BSCALE 2, BZERO 10"},
      {"int16", 3, 3, 4, 0, primary, "h.header['BLANK'] = -999\n", true, -999, 1, 0,
       "BITPIX 16 (16-bit integer)", "none"},
      {"uint16", 2, 4, 3, 40000, primary, "", false, 0, 1, 0, "BITPIX 16 (16-bit integer)",
       "BSCALE 1, BZERO 32768"},
      {"int32", 5, 2, 6, -100000, extension,
       "h.header['BLANK'] = 7\nh.header['BSCALE'] = 0.5\nh.header['BZERO'] = -3.0\n", true, 7, 0.5,
       -3, "BITPIX 32 (32-bit integer), in HDU 2 (extension 1, CUBE)", "BSCALE 0.5, BZERO -3"},
      {"float32", 3, 3, 5, 0.25, primary, "", true, NAN, 1, 0, "BITPIX -32 (32-bit float)", "none"},
      {"float64", 2, 5, 2, -0.5, primary, "", false, 0, 1, 0, "BITPIX -64 (64-bit float)", "none"},
  };
}

TEST(FitsFormat, ReadsEachFrameOfACube) {
  addScientificFormats();
  TempDir dir;
  std::vector<CUBE_CASE> cases = cubeCases();
  // a fourth axis of length 1, and a tile-compressed cube of a frame a tile
  cases.push_back(cases[0]);
  // Put in front, since the array must have its new shape before the HDU is built from it. The
  // reader should still report 3 frames, as an axis of length 1 adds none.
  cases.back().hdu = "raw = raw.reshape((1,) + raw.shape)\n" + cases.back().hdu;
  // The tile shape is in numpy's order: one frame, 4 rows, 5 columns, matching the sizes in this
  // case.
  cases.push_back({"int16", 3, 4, 5, -20,
                   "h = fits.CompImageHDU(data=raw, compression_type='RICE_1', tile_shape=(1, 4, "
                   "5))\nhdus = fits.HDUList([fits.PrimaryHDU(), h])\n",
                   "", false, 0, 1, 0,
                   "BITPIX 16 (16-bit integer), in HDU 2 (extension 1, COMPRESSED_IMAGE)", "none"});
  std::string script;
  for (size_t i = 0; i < cases.size(); i++) {
    const CUBE_CASE& c = cases[i];
    // The special cell is set after astype, so its raw value goes into the file's own type. Then
    // come the HDU, its keywords and the write, an order the snippets depend on.
    script += "raw = (np.fromfunction(lambda t, r, c: 100 * t + 10 * r + c + 1, (" +
              std::to_string(c.frames) + ", " + std::to_string(c.height) + ", " +
              std::to_string(c.width) + ")) + " + pythonNumber(c.offset) + ").astype('" + c.dtype +
              "')\n" + (c.special ? "raw[1, 0, 2] = " + pythonNumber(c.specialRaw) + "\n" : "") +
              c.hdu + c.keywords + "hdus.writeto('cube" + std::to_string(i) + ".fits')\n";
  }
  writeFixtures(dir, script);
  for (size_t i = 0; i < cases.size(); i++) {
    const CUBE_CASE& c = cases[i];
    const std::string name = dir.file("cube" + std::to_string(i) + ".fits");
    const std::string what = c.dtype + " cube " + std::to_string(i);
    FIELD_FILE_LAYOUT layout;
    std::string error;
    // The layout is asked for before any cells are read and must agree with every read that
    // follows.
    ASSERT_TRUE(describeFieldFile(name, layout, error)) << what << ": " << error;
    EXPECT_EQ(layout.width, c.width) << what;
    EXPECT_EQ(layout.height, c.height) << what;
    EXPECT_EQ(layout.info.frames, c.frames) << what;
    EXPECT_EQ(layout.info.type, c.type) << what;
    EXPECT_EQ(layout.info.scaling, c.scaling) << what;
    // Each frame is read by a call of its own. The frame offset must be right for every t, which
    // the 100 t in the values makes visible.
    for (int t = 0; t < c.frames; t++) {
      FIELD_READ_OPTIONS options;
      options.frame = t;
      LOADED_FIELD loaded;
      ASSERT_TRUE(readFieldFile(name, loaded, error, options)) << what << ": " << error;
      ASSERT_EQ(loaded.cells.xRes(), c.width) << what;
      ASSERT_EQ(loaded.cells.yRes(), c.height) << what;
      EXPECT_EQ(loaded.info.frames, c.frames) << what;
      EXPECT_EQ(loaded.info.type, c.type) << what;
      // Counted anew for each frame: 1 in frame 1 of a special case and 0 in the others, so a
      // total over the whole cube would fail.
      long long missing = 0;
      for (int y = 0; y < c.height; y++) {
        for (int x = 0; x < c.width; x++) {
          // the file's row y is the field's row y
          const bool special = c.special && t == 1 && y == 0 && x == 2;
          // A special cell is expected as NaN without scaling; the others are scaled in double and
          // rounded once, as in physical().
          const float expected =
              special ? NAN : static_cast<float>(cubeRaw(c, t, y, x) * c.bscale + c.bzero);
          missing += special ? 1 : 0;
          EXPECT_TRUE(sameCell(loaded.cells(x, y), expected))
              << what << " frame " << t << " cell (" << x << ", " << y
              << "): " << loaded.cells(x, y) << " not " << expected;
        }
      }
      EXPECT_EQ(loaded.info.missingCells, missing) << what << " frame " << t;
    }
  }
}

// The script finds the compressed bytes behind the table's rows, NAXIS1 x NAXIS2 bytes after the
// start of the data, and overwrites the first 16 of them. That harms the tile of frame 0 and
// leaves the header and the later tiles whole.
TEST(FitsFormat, DescribesFromTheHeaderAndReadsOnlyTheFramesTiles) {
  addScientificFormats();
  TempDir dir;
  // a gzip tile-compressed cube, one tile a frame, whose first tile's bytes
  // are overwritten: saying the layout reads no pixel, and frame 2 reads
  // without frame 0's tile
  writeFixtures(dir,
                "raw = np.fromfunction(lambda t, r, c: 100 * t + 10 * r + c + 1, (3, 4, 6))"
                ".astype('float32')\n"
                "h = fits.CompImageHDU(data=raw, compression_type='GZIP_1', tile_shape=(1, 4, 6))\n"
                "fits.HDUList([fits.PrimaryHDU(), h]).writeto('c.fits')\n"
                "with fits.open('c.fits', disable_image_compression=True) as f:\n"
                "    heap = f[1].fileinfo()['datLoc'] + f[1].header['NAXIS1'] * "
                "f[1].header['NAXIS2']\n"
                "b = bytearray(open('c.fits', 'rb').read())\n"
                "b[heap:heap + 16] = b'\\xff' * 16\n"
                "open('c.fits', 'wb').write(b)\n"
                "fits.PrimaryHDU(data=np.zeros((4, 6), dtype='int16')).writeto('p.fits')\n");
  FIELD_FILE_LAYOUT layout;
  std::string error;
  // Succeeds on the damaged file, which shows that the layout comes from the header alone.
  ASSERT_TRUE(describeFieldFile(dir.file("c.fits"), layout, error)) << error;
  EXPECT_EQ(layout.width, 6);
  EXPECT_EQ(layout.height, 4);
  EXPECT_EQ(layout.info.frames, 3);
  EXPECT_EQ(layout.info.format, "FITS");
  EXPECT_EQ(layout.info.type,
            "BITPIX -32 (32-bit float), in HDU 2 (extension 1, COMPRESSED_IMAGE)");
  LOADED_FIELD loaded;
  // No options are given, so frame 0 is read, whose tile is broken. This failure also proves that
  // the damage took effect; without it the success of frame 2 would mean little.
  EXPECT_FALSE(readFieldFile(dir.file("c.fits"), loaded, error));
  EXPECT_NE(error.find("could not read the image's cells (cfitsio: "), std::string::npos) << error;
  FIELD_READ_OPTIONS last;
  // The last of the three frames. A reader that unpacked the cube from its start would run into
  // the broken tile first.
  last.frame = 2;
  ASSERT_TRUE(readFieldFile(dir.file("c.fits"), loaded, error, last)) << error;
  // Column 5, row 3 of frame 2: 200 + 30 + 5 + 1 = 236.
  EXPECT_EQ(loaded.cells(5, 3), 100 * 2 + 10 * 3 + 5 + 1);
  EXPECT_EQ(loaded.cells(0, 1), 100 * 2 + 10 * 1 + 0 + 1);
  ASSERT_TRUE(describeFieldFile(dir.file("p.fits"), layout, error)) << error;
  EXPECT_EQ(layout.width, 6);
  EXPECT_EQ(layout.height, 4);
  // A plain 2-D image counts as a stack of one frame.
  EXPECT_EQ(layout.info.frames, 1);
  // The suffix names a part inside a file, which is refused for FITS even though the file itself
  // is good.
  EXPECT_FALSE(describeFieldFile(dir.file("p.fits") + ":/x", layout, error));
  EXPECT_NE(error.find("names a part (/x) of a FITS file"), std::string::npos) << error;
}

struct REFUSED_CASE {
  std::string name;     // the name given to readFieldFile
  std::string because;  // a piece of the reason
  // 8 in the ordinary cases; 1LL << 40 makes even the 15 cells of small.fits too much for memory,
  // so the size limit can be tested with a tiny file.
  long long bytesPerCell;
  // The default lets the cases that don't concern frames leave it out.
  int frame = 0;
};

TEST(FitsFormat, RefusesWhatIsNotOneWholeImage) {
  addScientificFormats();
  TempDir dir;
  // Most files are good ones spoiled in one place. Replaced cards keep their length, because the
  // header is read in fixed 80-byte cards and a shift would break all that follow. whole.fits has
  // a 2880-byte header and 50 x 40 x 4 = 8000 bytes of cells, so cut_padding.fits, at 2880 + 8000
  // + 4 = 10884 bytes, has every cell and lacks just the padding. The file with the odd END is
  // made from the bytes of zero_tile.fits, so the order of those lines matters.
  writeFixtures(
      dir,
      "raw = np.arange(50 * 40, dtype='float32').reshape(40, 50)\n"
      "fits.PrimaryHDU(data=raw).writeto('whole.fits')\n"
      "b = open('whole.fits', 'rb').read()\n"
      "open('cut_header.fits', 'wb').write(b[:1000])\n"
      "open('cut_data.fits', 'wb').write(b[:2880 + 100])\n"
      "open('cut_padding.fits', 'wb').write(b[:2880 + 8000 + 4])\n"
      "small = np.arange(15, dtype='int16').reshape(3, 5)\n"
      "fits.PrimaryHDU(data=small).writeto('small.fits')\n"
      "s = open('small.fits', 'rb').read()\n"
      "card = b'NAXIS1  =                    5'\n"
      "assert card in s\n"
      "open('lying.fits', 'wb').write(s.replace(card, b'NAXIS1  =                50000'))\n"
      "naxis = b'NAXIS   =                    2'\n"
      "assert naxis in s\n"
      "open('unparsed_naxis.fits', 'wb').write(s.replace(naxis, b'NAXIS   =                 /2 "
      "0'))\n"
      "table = fits.BinTableHDU.from_columns([fits.Column(name='a', format='E', "
      "array=np.array([1.0, 2.0]))])\n"
      "fits.HDUList([fits.PrimaryHDU(), table]).writeto('table_only.fits')\n"
      "fits.PrimaryHDU().writeto('empty.fits')\n"
      "fits.PrimaryHDU(data=np.zeros((4, 3, 5), dtype='int16')).writeto('cube.fits')\n"
      "fits.PrimaryHDU(data=np.zeros((1, 4, 3, 5), dtype='int16')).writeto('cube4.fits')\n"
      "fits.PrimaryHDU(data=np.zeros(7, dtype='int16')).writeto('line.fits')\n"
      "fits.PrimaryHDU(data=np.zeros((2, 2, 3, 5), dtype='int16')).writeto('four.fits')\n"
      "fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(data=np.zeros((6, 3, 5), "
      "dtype='float32'))]).writeto('ext_cube.fits')\n"
      "comp = fits.CompImageHDU(data=np.arange(15, dtype='int16').reshape(3, 5), "
      "compression_type='RICE_1')\n"
      "fits.HDUList([fits.PrimaryHDU(), comp]).writeto('compressed.fits')\n"
      "c = bytearray(open('compressed.fits', 'rb').read())\n"
      "at = c.index(b'PCOUNT  =', 2880)\n"
      "c[at:at + 30] = b'PCOUNT  =                    1'\n"
      "open('tile_outside_heap.fits', 'wb').write(c)\n"
      "c = bytearray(open('compressed.fits', 'rb').read())\n"
      "at = c.index(b'ZTILE1  =')\n"
      "c[at:at + 30] = b'ZTILE1  =                    0'\n"
      "open('zero_tile.fits', 'wb').write(c)\n"
      // cfitsio takes "END   #" for the end of the header, so the walk must too
      "end = next(a for a in range(2880, len(c), 80) if c[a:a + 8] == b'END     ')\n"
      "c[end + 6:end + 7] = b'#'\n"
      "open('zero_tile_after_odd_end.fits', 'wb').write(c)\n"
      "c = bytearray(open('compressed.fits', 'rb').read())\n"
      "at = c.index(b'ZTILE2  =')\n"
      "c[at:at + 30] = b'ZTILE1  =                    5'\n"
      "open('twice_tile.fits', 'wb').write(c)\n");
  // Frames are tried on both sides of the range: -1, and the count itself, which is one past the
  // last. cube4.fits has a fourth axis of length 1 and still counts as 4 frames, whereas four.fits
  // has two axes longer than 1 beyond the image and is refused as a whole.
  const std::vector<REFUSED_CASE> cases = {
      {"cut_header.fits", "a broken FITS file (cfitsio: ", 8},
      {"cut_data.fits", "the header promises an image of 50 x 40 at BITPIX -32 (8000 bytes", 8},
      {"cut_padding.fits",
       "(cfitsio: error reading from FITS file: Error reading data buffer from file); the file is "
       "10884 bytes long, not a whole number of 2880-byte blocks",
       8},
      {"lying.fits", "promises an image of 50000 x 3 at BITPIX 16", 8},
      {"unparsed_naxis.fits",
       "the header of HDU 1 gives sizes (BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT) that are not whole "
       "numbers in range",
       8},
      {"table_only.fits", "it holds no image: none of its 2 HDUs is an image with cells", 8},
      {"empty.fits", "it holds no image: none of its 1 HDU is an image with cells", 8},
      {"cube.fits", "it holds 4 frames, and frame 4 is not one of them (frames count from 0)", 8,
       4},
      {"cube4.fits", "it holds 4 frames, and frame -1 is not one of them", 8, -1},
      {"ext_cube.fits", "it holds 6 frames, and frame 6 is not one of them", 8, 6},
      {"small.fits", "it holds 1 frame, and frame 1 is not one of them", 8, 1},
      {"cube.fits", "would need", 1LL << 40},
      {"line.fits", "its image is 1-D (7 values), not a 2-D image or a cube", 8},
      {"four.fits", "its image has 4 axes (5 x 3 x 2 x 2), not a 2-D image or a cube", 8},
      {"tile_outside_heap.fits", "tile 1 of the compressed image lies outside its 1-byte heap", 8},
      {"zero_tile.fits", "the compressed image in HDU 2 gives ZTILE1 = 0, not a length", 8},
      {"zero_tile_after_odd_end.fits",
       "the compressed image in HDU 2 gives ZTILE1 = 0, not a length", 8},
      {"twice_tile.fits", "the compressed image in HDU 2 gives ZTILE1 twice", 8},
      {"small.fits", "would need", 1LL << 40},
      {"small.fits:/x", "names a part (/x) of a FITS file", 8},
  };
  for (const REFUSED_CASE& c : cases) {
    // Filled beforehand and looked at again after the refusal: a failed read must leave its output
    // as it was, not half filled.
    LOADED_FIELD loaded = sentinel();
    std::string error;
    FIELD_READ_OPTIONS options;
    options.bytesPerCell = c.bytesPerCell;
    options.frame = c.frame;
    const std::string name = dir.file(c.name);
    EXPECT_FALSE(readFieldFile(name, loaded, error, options)) << c.name;
    // rfind from position 0 finds the text at the very start or not at all. The leading space
    // belongs to the message.
    EXPECT_EQ(error.rfind(" Cannot read " + name + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.because), std::string::npos) << c.name << ": " << error;
    expectSentinel(loaded);
  }
}

TEST(FitsFormat, IdentifiesBySimpleCard) {
  // Taken directly from fitsFormat(), so the formats need not be added first.
  const FIELD_FORMAT& format = fitsFormat();
  // The 30 bytes with which a FITS file begins: the keyword padded to 8 columns, then the equals
  // sign, and T in column 30.
  const std::string card = "SIMPLE  =                    T";
  EXPECT_TRUE(format.identifies(reinterpret_cast<const unsigned char*>(card.data()), card.size()));
  // The equals sign stands one column too early and the length is unchanged, so the refusal is due
  // to the layout of the card and not to its size.
  const std::string other = "SIMPLE =                     T";
  EXPECT_FALSE(
      format.identifies(reinterpret_cast<const unsigned char*>(other.data()), other.size()));
  // Eight bytes end before the equals sign. The buffer goes on with a valid card, so the answer
  // must come from the given size and not from the bytes behind it.
  EXPECT_FALSE(format.identifies(reinterpret_cast<const unsigned char*>(card.data()), 8));
}

}  // namespace
