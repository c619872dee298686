// PngSuite: every picture of the basic, size, interlace, filter and
// compression groups reads with its size and the cell values of an
// independent decode (libpng's png_read_png, unpacked but not rescaled, then
// scaled here); palette pictures are refused; every corrupted x* file is
// refused with a message and status 1, never a crash.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>

#include "FIELD_2D.h"
#include "test_support.h"

using testing::ExitedWithCode;

namespace {

std::string suitePath(const std::string& name) {
  return std::string(PNGSUITE_DIR) + "/" + name;
}

// Empty when the folder is missing: the test lists are then empty and
// PngSuite.FolderIsThere says why.
std::vector<std::string> suiteFiles(const std::vector<std::string>& prefixes) {
  std::vector<std::string> names;
  // With an error code a missing folder yields an empty range instead of an exception, which
  // matters because the lists are built while tests are registered, before one can fail.
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(PNGSUITE_DIR, missing)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png")
      continue;
    for (const std::string& prefix : prefixes)
      if (name.rfind(prefix, 0) == 0) {
        names.push_back(name);
        // Stops at the first matching prefix, so a name that fits several is still listed once.
        break;
      }
  }
  // Directory order is unspecified; sorting keeps the test order the same between runs.
  std::sort(names.begin(), names.end());
  return names;
}

// Relies on the suite's naming, where the colour type's digit and letter come before the depth, as
// in basn3p08.
bool isPalette(const std::string& name) {
  return name.find("3p") != std::string::npos;
}

// The picture as grey levels, bottom row first, decoded without the
// reader's transforms: samples are unpacked to one per byte, 16-bit samples
// kept whole, and both brought to 8 bits here.
struct Reference {
  int width = 0, height = 0;
  std::vector<float> cells;
};

bool decodeReference(const std::string& path, Reference* out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so the jump point has to be set before the calls
  // that read the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  // the depth as stored (IHDR's ninth data byte), before unpacking makes it 8
  const std::vector<unsigned char> head = readBytes(path);
  if (head.size() < 25)
    return false;
  // Offset 24 is the 8-byte signature, 8 bytes of chunk length and type, then 4 each for width and
  // height.
  const int depth = head[24];
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
  const int width = png_get_image_width(png, info);
  const int height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  png_bytepp rows = png_get_rows(png, info);
  // Capped at 8 bits because 16-bit samples are handled separately. Depth 2 gives 3, so a sample
  // of 2 becomes 2 x 255 / 3 = 170.
  const int maxSample = (1 << std::min(depth, 8)) - 1;
  // The index counts samples, not bytes, which is why it is doubled for 16-bit rows.
  auto sample = [&](png_bytep row, int index) -> int {
    if (depth == 16)
      return row[2 * index];  // high byte
    return row[index] * 255 / maxSample;
  };
  out->width = width;
  out->height = height;
  out->cells.assign(static_cast<size_t>(width) * height, 0.0f);
  for (int y = 0; y < height; y++) {
    // libpng hands out the top row first while cells start at the bottom, so rows are taken in
    // reverse.
    png_bytep row = rows[height - 1 - y];
    for (int x = 0; x < width; x++) {
      float value;
      // One or two channels mean grey, with or without alpha. Stepping by the channel count skips
      // the alpha sample, here and in the colour branch.
      if (channels <= 2) {
        value = static_cast<float>(sample(row, x * channels) / 255.0);
      } else {
        const float r = sample(row, x * channels) / 255.0f;
        const float g = sample(row, x * channels + 1) / 255.0f;
        const float b = sample(row, x * channels + 2) / 255.0f;
        value = ((r + g) + b) / 3.0f;
      }
      out->cells[y * width + x] = value;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

// Drops the four characters of ".png", since a dot is not allowed in a test name. suiteFiles
// admits no other extension, so the length is sufficient.
std::string testName(const testing::TestParamInfo<std::string>& info) {
  return info.param.substr(0, info.param.size() - 4);
}

}  // namespace

class PngSuiteGood : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteGood, ReadsLikeTheReference) {
  const std::string name = GetParam();
  ASSERT_FALSE(isPalette(name));
  Reference expected;
  ASSERT_TRUE(decodeReference(suitePath(name), &expected));
  FIELD_2D field(400, 400);
  field.readPNG(suitePath(name));
  ASSERT_EQ(field.xRes(), expected.width);
  ASSERT_EQ(field.yRes(), expected.height);
  // The sizes were asserted first, so one index is valid in both arrays. Values must be equal
  // exactly, and the first difference ends the test.
  for (int i = 0; i < field.totalCells(); i++)
    ASSERT_EQ(field[i], expected.cells[i])
        << "cell (" << i % field.xRes() << ", " << i / field.xRes() << ")";
}

// Uses the same prefixes as paletteFiles with the opposite filter, so a picture of these groups
// lands in one of the two lists; a prefix added here belongs there too.
std::vector<std::string> goodFiles() {
  std::vector<std::string> names;
  for (const std::string& name : suiteFiles({"bas", "s0", "s3", "s4", "f", "z"}))
    if (!isPalette(name))
      names.push_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Groups, PngSuiteGood, testing::ValuesIn(goodFiles()), testName);

TEST(PngSuite, GroupsAreComplete) {
  ASSERT_TRUE(std::filesystem::exists(suitePath("basn0g08.png")))
      << "PngSuite not found in " << PNGSUITE_DIR
      << ": configure with -DPNGSUITE_DIR=<folder> or run PNGSUITE_DIR=<folder> ./test";
  // the suite's basic, filter and compression groups as shipped
  EXPECT_EQ(goodFiles().size(), 22u + 11u + 4u);
  EXPECT_EQ(suiteFiles({"s0", "s3", "s4"}).size(), 36u);
  EXPECT_EQ(suiteFiles({"x"}).size(), 14u);
}

TEST(PngSuite, InterlacedEqualsPlain) {
  for (const std::string& interlaced : suiteFiles({"basi"})) {
    if (isPalette(interlaced))
      continue;
    std::string plain = interlaced;
    // The fourth letter tells the two variants apart: basi0g01 is the interlaced form of basn0g01.
    plain[3] = 'n';
    FIELD_2D a, b;
    a.readPNG(suitePath(interlaced));
    b.readPNG(suitePath(plain));
    ASSERT_EQ(a.totalCells(), b.totalCells()) << interlaced;
    for (int i = 0; i < a.totalCells(); i++) ASSERT_EQ(a[i], b[i]) << interlaced << " cell " << i;
  }
}

class PngSuitePalette : public testing::TestWithParam<std::string> {};

TEST_P(PngSuitePalette, IsRefused) {
  const std::string path = suitePath(GetParam());
  EXPECT_EXIT(
      {
        stdoutToStderr();
        FIELD_2D field;
        field.readPNG(path);
      },
      ExitedWithCode(1), literal(" PNG color type 3 is unsupported! \n") + "$");
}

std::vector<std::string> paletteFiles() {
  std::vector<std::string> names;
  for (const std::string& name : suiteFiles({"bas", "s0", "s3", "s4", "f", "z"}))
    if (isPalette(name))
      names.push_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Groups, PngSuitePalette, testing::ValuesIn(paletteFiles()), testName);

class PngSuiteCorrupt : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteCorrupt, IsRefusedWithAMessage) {
  const std::string path = suitePath(GetParam());
  // The files are damaged in different ways, so either form of message is accepted, but it must
  // stand on its own line after earlier output and be the last thing printed.
  EXPECT_EXIT(
      {
        stdoutToStderr();
        FIELD_2D field;
        field.readPNG(path);
      },
      ExitedWithCode(1), "\n(\\[read_png_file\\] .*| PNG color type [0-9]+ is unsupported! )\n$");
}

TEST_P(PngSuiteCorrupt, TryReadPngLeavesFieldUntouched) {
  FILE* file = std::fopen(suitePath(GetParam()).c_str(), "rb");
  ASSERT_NE(file, nullptr);
  FIELD_2D field = fieldFromRows({{1, 2}});
  std::string message;
  // The file name is passed just for use in messages. Their wording is left open here; what counts
  // is that there is one and that the 1 x 2 cells survive.
  EXPECT_FALSE(field.tryReadPNG(file, GetParam(), message));
  std::fclose(file);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(field.xRes(), 2);
  EXPECT_EQ(field[1], 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuiteCorrupt, testing::ValuesIn(suiteFiles({"x"})), testName);
