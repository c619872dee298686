// make_bunny against the committed data/bunny.png: the tool reproduces it
// pixel for pixel, the picture is the 400 by 400 8-bit grey PNG the viewer
// expects, it stands upright on a plain background, and bad use fails.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

// What libpng itself says about a PNG: its header and its rows, top first,
// with no transformation asked for.
struct PngContents {
  bool ok = false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = -1;
  int interlace = -1;
  int channels = 0;
  std::vector<std::vector<unsigned char>> rows;
};

PngContents readWithLibpng(const std::string& fileName) {
  PngContents png;
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) {
    return png;
  }
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = reader ? png_create_info_struct(reader) : nullptr;
  std::vector<png_bytep> rowPointers;
  if (!info || setjmp(png_jmpbuf(reader))) {
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    png.ok = false;
    return png;
  }
  png_init_io(reader, file);
  png_read_info(reader, info);
  png_get_IHDR(reader, info, &png.width, &png.height, &png.bitDepth, &png.colorType, &png.interlace,
               nullptr, nullptr);
  png.channels = png_get_channels(reader, info);
  png.rows.assign(png.height, std::vector<unsigned char>(png_get_rowbytes(reader, info)));
  for (auto& row : png.rows) {
    rowPointers.push_back(row.data());
  }
  png_read_image(reader, rowPointers.data());
  png_read_end(reader, nullptr);
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(file);
  png.ok = true;
  return png;
}

TEST(MakeBunny, ReproducesTheBundledPicturePixelForPixel) {
  TempDir scratch;
  const std::string output = scratch.file("bunny.png");
  const ToolRun run = runTool(MAKE_BUNNY_PATH, {output}, scratch.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out, " Writing out PNG file " + output + "\n");

  // Compared decoded: another zlib may compress the same pixels differently.
  const PngContents drawn = readWithLibpng(output);
  const PngContents bundled = readWithLibpng(BUNDLED_BUNNY_PATH);
  ASSERT_TRUE(bundled.ok) << "missing or unreadable " << BUNDLED_BUNNY_PATH;
  ASSERT_TRUE(drawn.ok);
  EXPECT_EQ(drawn.width, bundled.width);
  EXPECT_EQ(drawn.height, bundled.height);
  EXPECT_EQ(drawn.colorType, bundled.colorType);
  EXPECT_TRUE(drawn.rows == bundled.rows)
      << "data/bunny.png is not what make_bunny draws; regenerate it";
}

TEST(MakeBunny, BundledPictureIs400By400EightBitGrey) {
  const PngContents png = readWithLibpng(BUNDLED_BUNNY_PATH);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 400u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
  EXPECT_EQ(png.channels, 1);

  // The viewer's reader sees the same picture, bottom row as field row 0.
  FIELD_2D field;
  field.readPNG(BUNDLED_BUNNY_PATH);
  ASSERT_EQ(field.xRes(), 400);
  ASSERT_EQ(field.yRes(), 400);
  int mismatches = 0;
  for (int y = 0; y < 400; y++) {
    for (int x = 0; x < 400; x++) {
      mismatches += field(x, y) != png.rows[399 - y][x] / 255.0f;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Ears up and head right: the top quarter holds only the ears, a band under
// 100 columns wide right of the middle, while the bottom half holds the body; a flipped or
// transposed picture breaks one of these. The border is one plain grey and
// the rabbit itself is shaded, not flat.
TEST(MakeBunny, PictureStandsUprightOnAPlainBackground) {
  const PngContents png = readWithLibpng(BUNDLED_BUNNY_PATH);
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.rows.size(), 400u);
  const int background = png.rows[0][0];
  int borderOff = 0;
  for (int i = 0; i < 400; i++) {
    borderOff += png.rows[0][i] != background;
    borderOff += png.rows[i][0] != background;
    borderOff += png.rows[i][399] != background;
  }
  EXPECT_EQ(borderOff, 0);

  long topCount = 0;
  long topColumns = 0;
  int topLeftmost = 400;
  int topRightmost = -1;
  long bottomCount = 0;
  std::set<int> levels;
  for (int r = 0; r < 400; r++) {
    for (int x = 0; x < 400; x++) {
      const int v = png.rows[r][x];
      levels.insert(v);
      if (std::abs(v - background) <= 12) {
        continue;
      }
      if (r < 100) {
        topCount++;
        topColumns += x;
        topLeftmost = std::min(topLeftmost, x);
        topRightmost = std::max(topRightmost, x);
      } else if (r >= 200) {
        bottomCount++;
      }
    }
  }
  ASSERT_GT(topCount, 0);
  EXPECT_GT(bottomCount, 4 * topCount);
  EXPECT_GT(topColumns / topCount, 200);
  EXPECT_LT(topRightmost - topLeftmost, 100);
  EXPECT_GE(levels.size(), 150u);
}

struct BadUse {
  const char* what;
  std::vector<std::string> arguments;
  const char* stdoutText;
  const char* stderrText;
};

TEST(MakeBunny, BadUseFailsWithStatusOne) {
  TempDir scratch;
  const std::string unwritable = scratch.file("no/such/folder/bunny.png");
  const std::string usage = "Usage: make_bunny OUTPUT.png\n";
  const BadUse cases[] = {
      {"no output name", {}, "", usage.c_str()},
      {"two output names", {scratch.file("a.png"), scratch.file("b.png")}, "", usage.c_str()},
  };
  for (const BadUse& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = runTool(MAKE_BUNNY_PATH, c.arguments, scratch.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, c.stdoutText);
    EXPECT_EQ(run.err, c.stderrText);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("a.png")));
  }

  const ToolRun run = runTool(MAKE_BUNNY_PATH, {unwritable}, scratch.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(
      run.out.find("[write_png_file] File " + unwritable + " could not be opened for writing"),
      std::string::npos)
      << run.out;
}

}  // namespace
