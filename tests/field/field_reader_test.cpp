// The field library's reader of every kind of file: 16-bit samples at full
// precision (value / 65535, not the high byte), the kind told by the
// content, a failed read leaving the field as it was, and the size check
// that keeps a hostile header from allocating what it promises.
#include <gtest/gtest.h>

#include <climits>

#include "FIELD_FILE.h"
#include "png_pictures.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

// Both files are read into the same LOADED_FIELD, so the colour checks also show that a second
// successful read replaces the first one's cells.
TEST(ReadFieldFile, SixteenBitGreyAndColourAtFullPrecision) {
  TempDir folder;
  const int w = 3, h = 2;
  // high bytes equal, low bytes all different
  std::vector<unsigned> grey, rgb;
  // The low part runs from 1 to 5 * 37 + 1 = 186, so it never carries into the high byte: the
  // samples go from 0x8001 to 0x80BA, and a reader that kept only the high byte would give six
  // equal cells.
  for (int i = 0; i < w * h; i++) grey.push_back(0x8000u | static_cast<unsigned>(i * 37 + 1));
  for (int i = 0; i < 3 * w * h; i++) rgb.push_back(0x4100u | static_cast<unsigned>(i * 11 + 3));
  writeBytes(folder.file("grey16.png"), pngPicture(w, h, 16, 0, grey));
  writeBytes(folder.file("rgb16.png"), pngPicture(w, h, 16, 2, rgb));
  LOADED_FIELD picture;
  std::string error;
  ASSERT_TRUE(readFieldFile(folder.file("grey16.png"), picture, error)) << error;
  EXPECT_EQ(picture.info.format, "PNG picture");
  EXPECT_TRUE(picture.info.picture);
  EXPECT_EQ(picture.info.type, "16-bit grey");
  ASSERT_EQ(picture.cells.xRes(), w);
  ASSERT_EQ(picture.cells.yRes(), h);
  // Row 0 of the file is the top of the picture, while y = 0 is the field's bottom row, hence h -
  // 1 - r: grey[0] is expected at cells(0, 1).
  for (int r = 0; r < h; r++)
    for (int x = 0; x < w; x++)
      EXPECT_EQ(picture.cells(x, h - 1 - r), static_cast<float>(grey[r * w + x] / 65535.0))
          << x << "," << r;
  ASSERT_TRUE(readFieldFile(folder.file("rgb16.png"), picture, error)) << error;
  for (int r = 0; r < h; r++) {
    for (int x = 0; x < w; x++) {
      // Samples lie interleaved, row after row: the pixel at x = 2, r = 1 starts at index 3 * (1 *
      // 3 + 2) = 15.
      const unsigned* s = &rgb[3 * (r * w + x)];
      const double mean = (s[0] + s[1] + s[2]) / 3.0 / 65535.0;
      // A colour pixel becomes the plain mean of its three channels. The tolerance allows for
      // float rounding, yet is far below one 16-bit step of about 1.5e-5.
      EXPECT_NEAR(picture.cells(x, h - 1 - r), mean, 1e-7) << x << "," << r;
    }
  }
}

// The good picture is loaded first so that the failed read has something to spoil; size and two
// opposite corners are then compared with it.
TEST(ReadFieldFile, FailureLeavesThePictureAndNamesTheFile) {
  TempDir folder;
  writeBytes(folder.file("good.png"), pngPicture(3, 2, 8, 0, {10, 20, 30, 40, 50, 60}));
  // Three bytes are fewer than the eight of a PNG signature, so the name's ending is all that
  // suggests a picture.
  writeBytes(folder.file("bad.png"), {1, 2, 3});
  LOADED_FIELD picture;
  std::string error;
  ASSERT_TRUE(readFieldFile(folder.file("good.png"), picture, error)) << error;
  EXPECT_FALSE(readFieldFile(folder.file("bad.png"), picture, error));
  EXPECT_NE(error.find(folder.file("bad.png")), std::string::npos) << error;
  ASSERT_EQ(picture.cells.xRes(), 3);
  EXPECT_EQ(picture.cells(0, 1), static_cast<float>(10 / 255.0));
  EXPECT_EQ(picture.cells(2, 0), static_cast<float>(60 / 255.0));
}

TEST(FieldSizeFits, RefusesWhatTheMemoryOrTheCountCannotHold) {
  std::string reason;
  const long long cells = 1000LL * 700;
  const long long perCell = 96;
  // The limit is inclusive: 700000 cells of 96 bytes need 67200000 bytes, which fit in exactly
  // that many and not in one fewer.
  EXPECT_TRUE(fieldSizeFits(1000, 700, perCell, cells * perCell, reason)) << reason;
  EXPECT_FALSE(fieldSizeFits(1000, 700, perCell, cells * perCell - 1, reason));
  EXPECT_NE(reason.find("1000 x 700"), std::string::npos) << reason;
  // The size in the message is rounded up to whole MB: 67200000 bytes are a little over 64 MB and
  // are reported as 65.
  EXPECT_NE(
      reason.find("would need " + std::to_string((cells * perCell + (1 << 20) - 1) >> 20) + " MB"),
      std::string::npos)
      << reason;
  // memory unknown: only the count matters
  EXPECT_TRUE(fieldSizeFits(20000, 20000, perCell, -1, reason)) << reason;
  // 46341 is the smallest side whose square exceeds INT_MAX. In 32 bits, 65536 squared would wrap
  // to 0 and 70000 squared to a positive number, so a product taken in int could pass for a small
  // field. With LLONG_MAX bytes offered, memory is no obstacle until the byte count itself
  // overflows.
  for (long long side : {46341LL, 65536LL, 70000LL, static_cast<long long>(INT_MAX)}) {
    EXPECT_FALSE(fieldSizeFits(side, side, perCell, LLONG_MAX, reason)) << side;
    EXPECT_NE(reason.find(std::to_string(side) + " x " + std::to_string(side)), std::string::npos)
        << reason;
    EXPECT_NE(reason.find("would need"), std::string::npos) << reason;
  }
  // A zero or negative side is refused however much memory there is.
  EXPECT_FALSE(fieldSizeFits(0, 5, perCell, LLONG_MAX, reason));
  EXPECT_FALSE(fieldSizeFits(5, -1, perCell, LLONG_MAX, reason));
}

TEST(ReadFieldFile, DescribesWithoutReadingAndRefusesAFrameTheFileLacks) {
  TempDir folder;
  writeBytes(folder.file("five.png"),
             pngPicture(5, 3, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  FIELD_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(describeFieldFile(folder.file("five.png"), layout, error)) << error;
  EXPECT_EQ(layout.width, 5);
  EXPECT_EQ(layout.height, 3);
  EXPECT_EQ(layout.info.frames, 1);
  EXPECT_EQ(layout.info.format, "PNG picture");
  // the other built-in kinds, from their headers too
  FIELD_2D lopsided(7, 4);
  for (int i = 0; i < lopsided.totalCells(); i++) {
    lopsided[i] = static_cast<float>((i * 37) % 11) / 10.0f;
  }
  lopsided.write(folder.file("seven.field"));
  lopsided.writeJPG(folder.file("seven.jpg"));
  const struct {
    const char* name;
    const char* format;
    bool picture;
  } kinds[] = {{"seven.field", "field file", false}, {"seven.jpg", "JPEG picture", true}};
  // Each turn starts from a fresh layout, so values left by the previous file cannot satisfy the
  // checks; 7 x 4 also exposes swapped sides.
  for (const auto& kind : kinds) {
    FIELD_FILE_LAYOUT seven;
    ASSERT_TRUE(describeFieldFile(folder.file(kind.name), seven, error)) << error;
    EXPECT_EQ(seven.width, 7) << kind.name;
    EXPECT_EQ(seven.height, 4) << kind.name;
    EXPECT_EQ(seven.info.frames, 1) << kind.name;
    EXPECT_EQ(seven.info.format, kind.format);
    EXPECT_EQ(seven.info.picture, kind.picture) << kind.name;
  }
  EXPECT_FALSE(describeFieldFile(folder.file("none.png"), layout, error));
  EXPECT_NE(error.find(folder.file("none.png")), std::string::npos) << error;

  LOADED_FIELD field;
  FIELD_READ_OPTIONS second;
  // Frames count from 0, so 1 asks a one-frame file for its second.
  second.frame = 1;
  EXPECT_FALSE(readFieldFile(folder.file("five.png"), field, error, second));
  EXPECT_NE(error.find("holds 1 frame, and frame 1 is not one of them"), std::string::npos)
      << error;
  EXPECT_EQ(field.cells.xRes(), 0);  // untouched
  // The same file and field succeed with default options, which shows that the frame number alone
  // caused the refusal.
  FIELD_READ_OPTIONS first;
  ASSERT_TRUE(readFieldFile(folder.file("five.png"), field, error, first)) << error;
  EXPECT_EQ(field.info.frames, 1);
}

}  // namespace
