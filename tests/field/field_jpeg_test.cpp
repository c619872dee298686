// writeJPG: the file decodes with libjpeg to the field's size, three
// components and grey pixels, the field's last row on top, bytes mapped by
// times 255, truncated and clamped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "FIELD_2D.h"
#include "test_support.h"

namespace {

struct Decoded {
  int width = 0, height = 0, components = 0;
  bool progressive = true;
  std::vector<unsigned char> pixels;  // top row first
};

Decoded decodeJpeg(const std::string& path) {
  Decoded out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  out.progressive = jpeg_has_multiple_scans(&info);
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.components = info.output_components;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + info.output_scanline * out.width * out.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return out;
}

}  // namespace

TEST(FieldJpegWrite, DecodesToGreyWithLastRowOnTop) {
  TempDir dir;
  // 3 x 2, field row 1 bright and row 0 dark, with out-of-range cells
  FIELD_2D field = fieldFromRows({{0.0f, -0.25f, 0.1f}, {1.0f, 1.5f, 0.999f}});
  field.writeJPG(dir.file("f.jpg"));
  const Decoded jpeg = decodeJpeg(dir.file("f.jpg"));
  ASSERT_EQ(jpeg.width, 3);
  ASSERT_EQ(jpeg.height, 2);
  ASSERT_EQ(jpeg.components, 3);
  EXPECT_FALSE(jpeg.progressive);
  const std::vector<int> expected = {255, 255, 254, 0, 0, 25};  // top row first
  for (int i = 0; i < 6; i++) {
    const unsigned char* p = jpeg.pixels.data() + 3 * i;
    EXPECT_NEAR(p[0], p[1], 1) << "pixel " << i;
    EXPECT_NEAR(p[1], p[2], 1) << "pixel " << i;
    EXPECT_NEAR(p[0], expected[i], 3) << "pixel " << i;
  }
}

TEST(FieldJpegWrite, LopsidedGradientKeepsOrientation) {
  TempDir dir;
  FIELD_2D field(16, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) field(x, y) = (x * 8 + y) / 128.0f;
  field.writeJPG(dir.file("g.jpg"));
  const Decoded jpeg = decodeJpeg(dir.file("g.jpg"));
  ASSERT_EQ(jpeg.width, 16);
  ASSERT_EQ(jpeg.height, 8);
  for (int r = 0; r < 8; r++)
    for (int x = 0; x < 16; x++) {
      const int expected = static_cast<int>(field(x, 7 - r) * 255.0f);
      EXPECT_NEAR(jpeg.pixels[3 * (r * 16 + x)], expected, 4) << x << ", " << r;
    }
}
