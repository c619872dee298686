// PNG reading and writing on fixtures drawn here: orientation, the grey
// value of each colour type, alpha ignored, interlacing, low and high bit
// depths, the refusals with their messages, and the writer's bytes.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "FIELD_2D.h"
#include "test_support.h"

using testing::ExitedWithCode;

namespace {

using Rows = std::vector<std::vector<unsigned char>>;

// The tests compare with ==, so this has to give the very float the reader stores: the division is
// done in double and rounded once at the end.
float grey(int byte) {
  return static_cast<float>(byte / 255.0);
}

// A plain mean of the three levels, with no weighting by colour. The order of the additions is
// part of the expectation, since float sums round differently when regrouped.
float rgb(int r, int g, int b) {
  return ((r / 255.0f + g / 255.0f) + b / 255.0f) / 3.0f;
}

// Starting from 400 x 400 makes each call also check that the reader replaces the old size. A
// refused file would end the whole test program here, so this is for pictures expected to load.
FIELD_2D readPng(const std::string& fileName) {
  FIELD_2D field(400, 400);
  field.readPNG(fileName);
  return field;
}

// Expected cells listed bottom row (y = 0) first.
void expectField(const FIELD_2D& field, const std::vector<std::vector<float>>& rows) {
  // The size checks protect the indexing below. A failed ASSERT leaves this helper only, and the
  // calling test carries on. The expected list needs at least one row, because its width is taken
  // from the first.
  ASSERT_EQ(field.yRes(), static_cast<int>(rows.size()));
  ASSERT_EQ(field.xRes(), static_cast<int>(rows[0].size()));
  for (int y = 0; y < field.yRes(); y++)
    for (int x = 0; x < field.xRes(); x++)
      EXPECT_EQ(field(x, y), rows[y][x]) << "cell (" << x << ", " << y << ")";
}

}  // namespace

TEST(FieldPngRead, GreyOrientation) {
  TempDir dir;
  // picture rows top first: the top row becomes field row 1
  writeTestPng(dir.file("g.png"), 2, 2, 8, PNG_COLOR_TYPE_GRAY, false, {{0, 255}, {51, 102}});
  // The bottom picture row, 51 and 102, comes first as 51/255 = 0.2 and 102/255 = 0.4.
  expectField(readPng(dir.file("g.png")), {{0.2f, 0.4f}, {0.0f, 1.0f}});
}

TEST(FieldPngRead, LopsidedPicturesKeepColumnsAndRows) {
  TempDir dir;
  // Six different values in a picture that is not square: a swap of rows with columns or a
  // mirrored row cannot go unnoticed.
  writeTestPng(dir.file("w.png"), 3, 2, 8, PNG_COLOR_TYPE_GRAY, false, {{1, 2, 3}, {4, 5, 6}});
  expectField(readPng(dir.file("w.png")),
              {{grey(4), grey(5), grey(6)}, {grey(1), grey(2), grey(3)}});
  // Uniform content is enough here, since only the sizes are checked; with width and height
  // different, exchanged sizes would show.
  writeTestPng(dir.file("big.png"), 256, 128, 8, PNG_COLOR_TYPE_GRAY, false,
               Rows(128, std::vector<unsigned char>(256, 7)));
  FIELD_2D field = readPng(dir.file("big.png"));
  EXPECT_EQ(field.xRes(), 256);
  EXPECT_EQ(field.yRes(), 128);
  EXPECT_EQ(field.totalCells(), 256 * 128);
}

TEST(FieldPngRead, ColourTypesGiveGreyLevels) {
  TempDir dir;
  struct Case {
    const char* name;
    int colorType;
    Rows rows;  // one row of two pixels
    std::vector<float> cells;
  };
  // Alpha bytes are mixed in as 0, 77 and 255, yet the expected cells are built from the colour or
  // grey bytes alone. A fully transparent red pixel still counts as a third.
  const std::vector<Case> cases = {
      {"grey", PNG_COLOR_TYPE_GRAY, {{0, 200}}, {0.0f, grey(200)}},
      {"greyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, {{10, 0, 200, 255}}, {grey(10), grey(200)}},
      {"rgb", PNG_COLOR_TYPE_RGB, {{255, 0, 0, 255, 255, 255}}, {rgb(255, 0, 0), 1.0f}},
      {"rgb2", PNG_COLOR_TYPE_RGB, {{0, 0, 0, 10, 20, 200}}, {0.0f, rgb(10, 20, 200)}},
      {"rgba",
       PNG_COLOR_TYPE_RGB_ALPHA,
       {{255, 0, 0, 0, 10, 20, 200, 77}},
       {rgb(255, 0, 0), rgb(10, 20, 200)}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".png");
    writeTestPng(path, 2, 1, 8, c.colorType, false, c.rows);
    // expectField reports cell positions but not which picture it was given; the trace adds the
    // case's name to its failures.
    SCOPED_TRACE(c.name);
    expectField(readPng(path), {c.cells});
  }
  // Checks the helper itself against a known value, so that a mistake in it cannot agree with the
  // reader unseen. The comparison allows for rounding in the last places.
  EXPECT_FLOAT_EQ(rgb(255, 0, 0), 1.0f / 3.0f);
}

// The same pictures are stored with and without an alpha channel, the alpha values including both
// ends, 0 and 255. Equal cells mean that alpha was neither multiplied in nor blended with a
// background.
TEST(FieldPngRead, AlphaNeverEntersTheValue) {
  TempDir dir;
  writeTestPng(dir.file("g.png"), 3, 1, 8, PNG_COLOR_TYPE_GRAY, false, {{9, 128, 250}});
  writeTestPng(dir.file("ga.png"), 3, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false,
               {{9, 0, 128, 1, 250, 255}});
  writeTestPng(dir.file("c.png"), 2, 1, 8, PNG_COLOR_TYPE_RGB, false, {{1, 2, 3, 200, 100, 50}});
  writeTestPng(dir.file("ca.png"), 2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, false,
               {{1, 2, 3, 0, 200, 100, 50, 128}});
  const FIELD_2D g = readPng(dir.file("g.png")), ga = readPng(dir.file("ga.png"));
  const FIELD_2D c = readPng(dir.file("c.png")), ca = readPng(dir.file("ca.png"));
  for (int i = 0; i < 3; i++) EXPECT_EQ(g[i], ga[i]);
  for (int i = 0; i < 2; i++) EXPECT_EQ(c[i], ca[i]);
}

TEST(FieldPngRead, InterlacedEqualsPlain) {
  TempDir dir;
  // PNG interlacing works on 8 x 8 tiles, so 13 x 11 leaves incomplete tiles at the right and
  // bottom edges.
  Rows rows(11, std::vector<unsigned char>(3 * 13));
  // The cast keeps the low eight bits: in row 10, byte 38 is 370 + 418 = 788, stored as 20.
  for (int y = 0; y < 11; y++)
    for (int i = 0; i < 3 * 13; i++) rows[y][i] = static_cast<unsigned char>(y * 37 + i * 11);
  writeTestPng(dir.file("n.png"), 13, 11, 8, PNG_COLOR_TYPE_RGB, false, rows);
  writeTestPng(dir.file("i.png"), 13, 11, 8, PNG_COLOR_TYPE_RGB, true, rows);
  const FIELD_2D plain = readPng(dir.file("n.png"));
  const FIELD_2D interlaced = readPng(dir.file("i.png"));
  ASSERT_EQ(plain.totalCells(), 13 * 11);
  ASSERT_EQ(interlaced.totalCells(), 13 * 11);
  for (int i = 0; i < plain.totalCells(); i++) EXPECT_EQ(plain[i], interlaced[i]) << i;
  // Equality alone would also hold if both reads were wrong in the same way, so one cell is tied
  // to the source: field row 0 is picture row 10, and column 12 starts at byte 36.
  EXPECT_EQ(plain(12, 0), rgb(rows[10][36], rows[10][37], rows[10][38]));
}

TEST(FieldPngRead, OtherBitDepthsBecomeEightBits) {
  TempDir dir;
  struct Case {
    const char* name;
    int bitDepth, colorType, width;
    Rows rows;
    std::vector<float> cells;
  };
  // Low depths are spread over the full range: the 2-bit bytes 0x1B and 0x80 hold 0, 1, 2, 3 and
  // 2, giving 0, 85, 170, 255 and 170. The 9-pixel row at one bit needs a second, mostly unused
  // byte. Depth 16 keeps the high byte without rounding, so 0x00FF becomes 0 and 0x0199 becomes 1.
  const std::vector<Case> cases = {
      {"g1", 1, PNG_COLOR_TYPE_GRAY, 9, {{0xA5, 0x80}}, {1, 0, 1, 0, 0, 1, 0, 1, 1}},
      {"g2", 2, PNG_COLOR_TYPE_GRAY, 5, {{0x1B, 0x80}}, {0, grey(85), grey(170), 1, grey(170)}},
      {"g4", 4, PNG_COLOR_TYPE_GRAY, 3, {{0x5F, 0x30}}, {grey(85), 1, grey(51)}},
      {"g16", 16, PNG_COLOR_TYPE_GRAY, 2, {{0xAB, 0xCD, 0x00, 0xFF}}, {grey(0xAB), 0}},
      {"ga16", 16, PNG_COLOR_TYPE_GRAY_ALPHA, 1, {{0x12, 0x34, 0x00, 0x00}}, {grey(0x12)}},
      {"c16",
       16,
       PNG_COLOR_TYPE_RGB,
       1,
       {{0xFF, 0x00, 0x10, 0xFF, 0x80, 0x80}},
       {rgb(0xFF, 0x10, 0x80)}},
      {"ca16",
       16,
       PNG_COLOR_TYPE_RGB_ALPHA,
       1,
       {{0x01, 0x99, 0x02, 0x98, 0x03, 0x97, 0, 0}},
       {rgb(1, 2, 3)}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".png");
    writeTestPng(path, c.width, 1, c.bitDepth, c.colorType, false, c.rows);
    SCOPED_TRACE(c.name);
    expectField(readPng(path), {c.cells});
  }
}

// Covers two stages of refusal, a signature that does not match and a valid PNG of an unsupported
// colour type. In both the old size and cells must remain.
TEST(FieldPngRead, TryReadPngLeavesFieldOnRefusal) {
  TempDir dir;
  writeTestPng(dir.file("p.png"), 2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {{0, 1}});
  writeBytes(dir.file("t.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n'});
  struct Case {
    const char* file;
    std::string message;
  };
  // The second message names name.png although the stream was opened from t.png: the name is an
  // argument used for the report, not something taken from the stream.
  const std::vector<Case> cases = {
      {"p.png", " PNG color type 3 is unsupported! \n"},
      {"t.png", "[read_png_file] File name.png is not recognized as a PNG file\n"},
  };
  for (const Case& c : cases) {
    FILE* file = std::fopen(dir.file(c.file).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    FIELD_2D field = fieldFromRows({{1, 2, 3}});
    std::string message;
    EXPECT_FALSE(field.tryReadPNG(file, "name.png", message));
    // The stream is closed here after the refusal, so tryReadPNG has to leave it open.
    std::fclose(file);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(field.xRes(), 3);
    EXPECT_EQ(field.yRes(), 1);
    EXPECT_EQ(field[2], 3.0f);
  }
}

// Pictures the reader refuses, each with its one line and status 1.
TEST(FieldPngReadDeathTest, RefusalsExitWithStatusOne) {
  TempDir dir;
  writeTestPng(dir.file("palette.png"), 2, 2, 8, PNG_COLOR_TYPE_PALETTE, false, {{0, 1}, {1, 0}});
  writeBytes(dir.file("text.png"), {'h', 'e', 'l', 'l', 'o', '\n'});
  // These bytes agree with the start of the PNG signature but stop after 3 of its 8, so a reader
  // comparing only what it got would accept them.
  writeBytes(dir.file("short.png"), {0x89, 'P', 'N'});
  writeTestPng(dir.file("whole.png"), 8, 8, 8, PNG_COLOR_TYPE_GRAY, false,
               Rows(8, std::vector<unsigned char>(8, 3)));
  std::vector<unsigned char> cut = readBytes(dir.file("whole.png"));
  // That makes 44 bytes: the IHDR chunk takes 25, namely 4 for the length, 4 for the type, 13 of
  // data and 4 for the checksum. Signature and header stay intact, so the failure comes while
  // reading pixels.
  cut.resize(8 + 25 + 8 + 3);  // signature, IHDR, the data chunk's head and 3 of its bytes
  writeBytes(dir.file("cut.png"), cut);
  std::vector<unsigned char> badHeader = readBytes(dir.file("whole.png"));
  // Index 19 is the last, lowest byte of the big-endian width, and a width of 8 fits in it, so
  // clearing it makes the width 0. The chunk's checksum is not recomputed and no longer matches
  // either.
  badHeader[8 + 8 + 3] = 0;  // width 0: libpng refuses the header
  writeBytes(dir.file("badheader.png"), badHeader);

  struct Case {
    const char* file;
    std::string line;
  };
  // The last two lines show how far the reader got: the cut file fails in the picture data, the
  // bad header before that.
  const std::vector<Case> cases = {
      {"palette.png", " PNG color type 3 is unsupported! \n"},
      {"text.png",
       "[read_png_file] File " + dir.file("text.png") + " is not recognized as a PNG file\n"},
      {"short.png",
       "[read_png_file] File " + dir.file("short.png") + " is not recognized as a PNG file\n"},
      {"cut.png", "[read_png_file] Error during read_image\n"},
      {"badheader.png", "[read_png_file] Error during init_io\n"},
  };
  for (const Case& c : cases) {
    FIELD_2D field;
    // The pattern is tied to the end of the output only, which leaves room for progress text
    // before the refusal.
    EXPECT_EXIT(
        {
          stdoutToStderr();
          field.readPNG(dir.file(c.file));
        },
        ExitedWithCode(1), literal(c.line) + "$")
        << c.file;
  }
}

// 50000 x 50000 passes libpng's own limits but not a 32-bit cell count; the
// reader must refuse it from the header alone.
TEST(FieldPngReadDeathTest, TooManyCellsRefusedFromTheHeader) {
  TempDir dir;
  // 0xC350 is 50000, and 50000 x 50000 is 2500000000, above the 2147483647 that a signed 32-bit
  // count can hold. The data chunk is left empty, so a reader that went on to the pixels would
  // fail with another message.
  const std::vector<unsigned char> ihdr = {0, 0, 0xC3, 0x50, 0, 0, 0xC3, 0x50, 8, 0, 0, 0, 0};
  writeBytes(dir.file("huge.png"), pngFromChunks({{"IHDR", ihdr}, {"IDAT", {}}, {"IEND", {}}}));
  const std::string path = dir.file("huge.png");
  EXPECT_EXIT(
      {
        stdoutToStderr();
        FIELD_2D field;
        field.readPNG(path);
      },
      ExitedWithCode(1),
      literal("[read_png_file] File " + path + " is too large: 50000 x 50000 pixels\n") + "$");

  // The same picture again through tryReadPNG, in this process, where the 2 x 1 field can be
  // inspected after the refusal.
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  FIELD_2D field(2, 1);
  std::string message;
  EXPECT_FALSE(field.tryReadPNG(file, path, message));
  std::fclose(file);
  EXPECT_EQ(field.xRes(), 2);
  EXPECT_EQ(field.yRes(), 1);
}

TEST(FieldPngReadDeathTest, SuccessPrintsProgressAndColourType) {
  TempDir dir;
  writeTestPng(dir.file("ga.png"), 1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {{1, 2}});
  const std::string path = dir.file("ga.png");
  // A successful read is put in a child process because that is how the printed text can be
  // matched in full. Status 2 marks a wrong width and stays distinct from the 1 of a refusal.
  EXPECT_EXIT(
      {
        stdoutToStderr();
        FIELD_2D field;
        field.readPNG(path);
        std::exit(field.xRes() == 1 ? 0 : 2);
      },
      ExitedWithCode(0),
      "^" + literal(" Reading in PNG file " + path + "\n PNG color type is gray with alpha\n") +
          "$");
}

// Writer: orientation, the byte mapping and the round trip through readPNG.
TEST(FieldPngWrite, BytesOrientationAndRoundTrip) {
  TempDir dir;
  // The second row holds the values outside [0, 1]. Unlike writePPM, this writer clamps: 1.5
  // becomes 255 and -0.25 becomes 0, while 0.999 x 255 = 254.7 is truncated to 254.
  FIELD_2D field = fieldFromRows({{0.0f, 0.5f, 1.0f}, {1.5f, -0.25f, 0.999f}});
  field.writePNG(dir.file("w.png"));

  // Decoding with libpng's simplified interface keeps this check independent of readPNG. The
  // structure has to be zeroed and its version set before the first call.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("w.png").c_str()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  // Must be checked before the next line overwrites it: after the header is read this field
  // describes the file, afterwards it requests the output format.
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_GRAY));
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(6);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  // top row is field row 1
  EXPECT_EQ(pixels, (std::vector<unsigned char>{255, 0, 254, 0, 127, 255}));

  FIELD_2D back;
  back.readPNG(dir.file("w.png"));
  // The trip is lossy by design of the byte format: 0.5 returns as 127/255, and the cells out of
  // range return as the limits they were clamped to.
  expectField(back, {{0.0f, grey(127), 1.0f}, {1.0f, 0.0f, grey(254)}});
}

TEST(FieldPngWrite, HeaderIsEightBitGreyNotInterlaced) {
  TempDir dir;
  FIELD_2D(5, 3).writePNG(dir.file("h.png"));
  const std::vector<unsigned char> bytes = readBytes(dir.file("h.png"));
  // The signature's 8 bytes and the IHDR chunk's 25 make 33. The check keeps the slice below
  // inside the buffer; IHDR data starts at 16, after the signature, the length and the type.
  ASSERT_GE(bytes.size(), 33u);
  // IHDR data: width, height, depth, colour type, compression, filter, interlace
  const std::vector<unsigned char> ihdr(bytes.begin() + 16, bytes.begin() + 29);
  EXPECT_EQ(ihdr, (std::vector<unsigned char>{0, 0, 0, 5, 0, 0, 0, 3, 8, 0, 0, 0, 0}));
}
