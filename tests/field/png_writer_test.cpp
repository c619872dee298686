// The banded PNG writer: pictures of lopsided sizes, grey and RGB, in one
// band or many, on one thread or several, decoded by libpng and by PIL
// (Debian's /usr/bin/python3) to the very bytes the rows were filled with;
// its files no bigger than libpng's own at the same level; a full disk
// refused with a reason.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PNG_WRITER.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

struct PICTURE_CASE {
  const char* name;
  int width;
  int height;
  bool rgb;
  int bandRows;  // 0: the writer's own choice
  int threads;   // 0: all cores
};

const PICTURE_CASE kCases[] = {
    {"one_pixel_grey", 1, 1, false, 0, 0},
    {"one_pixel_rgb", 1, 1, true, 0, 0},
    {"one_row_grey", 257, 1, false, 0, 0},
    {"one_row_rgb", 300, 1, true, 1, 4},
    {"one_column_grey", 1, 203, false, 1, 3},
    {"one_column_rgb", 1, 190, true, 7, 0},
    {"two_columns_rgb", 2, 33, true, 4, 2},
    {"wide_grey_one_band", 333, 71, false, 0, 1},
    {"wide_grey_band_a_row", 333, 71, false, 1, 0},
    {"wide_rgb_uneven_bands", 129, 50, true, 7, 5},
    {"tall_grey_more_threads_than_bands", 37, 400, false, 150, 16},
    {"tall_rgb_many_bands", 45, 1001, true, 3, 0},
    // big enough that the default bands are several
    {"big_grey_default_bands", 1531, 1900, false, 0, 0},
    {"big_rgb_default_bands", 1201, 700, true, 0, 0},
};

// Row bytes with structure and noise, different in every row and channel:
// a flipped, shifted or swapped row does not match.
uint8_t sample(int row, int column, int channel) {
  unsigned h = static_cast<unsigned>(row) * 2654435761u ^ static_cast<unsigned>(column) * 40503u ^
               static_cast<unsigned>(channel) * 97u;
  h ^= h >> 13;
  // smooth part plus a few bits of noise, so that deflate finds matches
  return static_cast<uint8_t>((row * 3 + column * 5 + channel * 80) / 4 + (h & 7));
}

std::vector<uint8_t> expectedBytes(const PICTURE_CASE& c) {
  const int channels = c.rgb ? 3 : 1;
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(c.width) * c.height * channels);
  for (int r = 0; r < c.height; r++)
    for (int x = 0; x < c.width; x++)
      for (int k = 0; k < channels; k++) bytes.push_back(sample(r, x, k));
  return bytes;
}

PNG_ROW_FILLER filler(const PICTURE_CASE& c) {
  const int channels = c.rgb ? 3 : 1;
  const int width = c.width;
  return [=](int r, uint8_t* bytes) {
    for (int x = 0; x < width; x++)
      for (int k = 0; k < channels; k++) bytes[x * channels + k] = sample(r, x, k);
  };
}

bool writeCase(const PICTURE_CASE& c, const std::string& fileName, std::string& reason) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) {
    reason = "cannot open " + fileName;
    return false;
  }
  PNG_WRITE_OPTIONS options;
  options.bandRows = c.bandRows;
  options.threads = c.threads;
  const bool ok = writePngStream(file, c.width, c.height, c.rgb, filler(c), reason, options);
  return std::fclose(file) == 0 && ok;
}

// libpng's simplified reader, in the file's own format; empty on failure.
std::vector<uint8_t> libpngPixels(const std::string& fileName, int& width, int& height, bool& rgb,
                                  std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  if (!png_image_begin_read_from_file(&image, fileName.c_str())) {
    error = image.message;
    return pixels;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    error = image.message;
    pixels.clear();
  }
  png_image_free(&image);
  return pixels;
}

// The same rows written by libpng at level 1 with the sub filter, as the
// writer did before it split the work: the size to stay near.
size_t libpngFileSize(const PICTURE_CASE& c, const std::string& fileName) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, c.width, c.height, 8, c.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(c.width) * (c.rgb ? 3 : 1));
  const PNG_ROW_FILLER fill = filler(c);
  for (int r = 0; r < c.height; r++) {
    fill(r, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return readBytes(fileName).size();
}

std::string shellQuoted(const std::string& text) {
  return "'" + text + "'";
}

// PIL decodes every file named to FILE.pil (its pixels as bytes) and
// FILE.mode (its mode and size); true when the script ran.
bool decodeWithPil(const std::vector<std::string>& files, const std::string& script) {
  std::ofstream(script) << "import sys\n"
                           "from PIL import Image\n"
                           "for name in sys.argv[1:]:\n"
                           "    with Image.open(name) as image:\n"
                           "        image.load()\n"
                           "        open(name + '.mode', 'w').write('%s %d %d' % (image.mode,"
                           " image.width, image.height))\n"
                           "        open(name + '.pil', 'wb').write(image.tobytes())\n";
  std::string command = "/usr/bin/python3 " + shellQuoted(script);
  for (const std::string& file : files) command += " " + shellQuoted(file);
  return std::system(command.c_str()) == 0;
}

std::string fileText(const std::string& fileName) {
  std::ifstream in(fileName);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PngWriter, EveryCaseDecodesToItsRowsWithLibpngAndPil) {
  TempDir folder;
  std::vector<std::string> files;
  for (const PICTURE_CASE& c : kCases) {
    const std::string fileName = folder.file(std::string(c.name) + ".png");
    std::string reason;
    ASSERT_TRUE(writeCase(c, fileName, reason)) << c.name << ": " << reason;
    files.push_back(fileName);
    int width = 0;
    int height = 0;
    bool rgb = false;
    std::string error;
    const std::vector<uint8_t> pixels = libpngPixels(fileName, width, height, rgb, error);
    ASSERT_FALSE(pixels.empty()) << c.name << ": libpng: " << error;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_EQ(rgb, c.rgb) << c.name;
    EXPECT_TRUE(pixels == expectedBytes(c)) << c.name << ": libpng decodes other pixels";
  }
  ASSERT_TRUE(decodeWithPil(files, folder.file("decode.py")));
  for (size_t i = 0; i < files.size(); i++) {
    const PICTURE_CASE& c = kCases[i];
    const std::string mode = std::string(c.rgb ? "RGB" : "L") + " " + std::to_string(c.width) +
                             " " + std::to_string(c.height);
    EXPECT_EQ(fileText(files[i] + ".mode"), mode) << c.name;
    const std::vector<unsigned char> pixels = readBytes(files[i] + ".pil");
    EXPECT_TRUE(pixels == expectedBytes(c)) << c.name << ": PIL decodes other pixels";
  }
}

TEST(PngWriter, TheSameBytesWhateverTheThreads) {
  TempDir folder;
  PICTURE_CASE c = {"rgb", 211, 300, true, 9, 1};
  std::string reason;
  ASSERT_TRUE(writeCase(c, folder.file("one.png"), reason)) << reason;
  c.threads = 6;
  ASSERT_TRUE(writeCase(c, folder.file("six.png"), reason)) << reason;
  EXPECT_TRUE(readBytes(folder.file("one.png")) == readBytes(folder.file("six.png")));
}

TEST(PngWriter, FilesStayNearLibpngsAtTheSameLevel) {
  TempDir folder;
  for (const PICTURE_CASE& c : {kCases[12], kCases[13]}) {
    std::string reason;
    ASSERT_TRUE(writeCase(c, folder.file("ours.png"), reason)) << reason;
    const size_t ours = readBytes(folder.file("ours.png")).size();
    const size_t libpng = libpngFileSize(c, folder.file("libpng.png"));
    EXPECT_LE(ours, libpng + libpng / 50) << c.name << ": ours " << ours << ", libpng " << libpng;
  }
}

TEST(PngWriter, EmptyPicturesAndFullDisksAreRefusedWithAReason) {
  std::string reason;
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  const PICTURE_CASE c = kCases[12];
  EXPECT_FALSE(writePngStream(full, c.width, c.height, c.rgb, filler(c), reason));
  EXPECT_EQ(reason, "write error");
  reason.clear();
  EXPECT_FALSE(writePngStream(full, 0, 5, false, filler(c), reason));
  EXPECT_FALSE(reason.empty());
  std::fclose(full);
}

}  // namespace
