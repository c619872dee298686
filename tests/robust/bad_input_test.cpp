// The must-fail table of outside input. Each row names a damaged or hostile
// file (every corrupted PngSuite x* picture, empty and non-PNG files, a PNG cut
// at each chunk boundary, headers with zero, huge and overflowing sizes, raw
// field files with negative, overflowing or short headers) and the message it
// must give. Each row is read twice: through the public member in a death test
// (the message is the whole output and the exit status is 1), and through the
// entry point that hands the failure back (same message, field untouched).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>

#include "FIELD_2D.h"
#include "robust_support.h"

namespace {

enum class FORMAT { PNG, RAW };

struct BAD_INPUT {
  const char* name;
  FORMAT format;
  // The file's bytes; empty function: no file at all.
  std::function<BYTES()> bytes;
  // PNG: the reader's whole message. RAW: the reason line after the location
  // and " FIELD_2D read failed! " lines. "@" stands for the file's path.
  std::string message;
};

void PrintTo(const BAD_INPUT& row, std::ostream* out) {
  *out << row.name;
}

const std::string notPng = "[read_png_file] File @ is not recognized as a PNG file\n";
const std::string initIo = "[read_png_file] Error during init_io\n";
const std::string readImage = "[read_png_file] Error during read_image\n";

std::string tooLarge(const char* size) {
  return std::string("[read_png_file] File @ is too large: ") + size + " pixels\n";
}

std::string withPath(std::string text, const std::string& path) {
  const size_t at = text.find('@');
  return at == std::string::npos ? text : text.replace(at, 1, path);
}

std::function<BYTES()> pngSuite(const char* name) {
  return [name] { return readBytes(std::string(PNGSUITE_DIR) + "/" + name + ".png"); };
}

// A 40 x 30 grey picture of noise: a text chunk, then its image data split
// over three IDAT chunks that each carry a third of the compressed rows.
const int fixtureWidth = 40;
const int fixtureHeight = 30;

BYTES fixturePixels() {
  std::mt19937 random(7);
  BYTES pixels(fixtureWidth * fixtureHeight);
  for (unsigned char& pixel : pixels) pixel = static_cast<unsigned char>(random());
  return pixels;
}

std::vector<PNG_CHUNK> fixtureChunks() {
  const BYTES pixels = fixturePixels();
  BYTES filtered;  // filter type 0 before each row
  for (int r = 0; r < fixtureHeight; r++) {
    filtered.push_back(0);
    filtered.insert(filtered.end(), pixels.begin() + r * fixtureWidth,
                    pixels.begin() + (r + 1) * fixtureWidth);
  }
  const BYTES stream = deflated(filtered);
  const size_t third = stream.size() / 3;
  std::vector<PNG_CHUNK> chunks = {ihdrChunk(fixtureWidth, fixtureHeight, 8, 0),
                                   {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'n', 'o', 'i', 's', 'e'}}};
  chunks.push_back({"IDAT", BYTES(stream.begin(), stream.begin() + third)});
  chunks.push_back({"IDAT", BYTES(stream.begin() + third, stream.begin() + 2 * third)});
  chunks.push_back({"IDAT", BYTES(stream.begin() + 2 * third, stream.end())});
  chunks.push_back({"IEND", {}});
  return chunks;
}

// The fixture's signature and its first `kept` chunks.
BYTES fixtureCut(size_t kept) {
  std::vector<PNG_CHUNK> chunks = fixtureChunks();
  chunks.resize(kept);
  return pngFile(chunks);
}

std::function<BYTES()> cutAfterChunks(size_t kept) {
  return [kept] { return fixtureCut(kept); };
}

std::function<BYTES()> cutAtByte(size_t length) {
  return [length] {
    BYTES bytes = fixtureCut(6);
    bytes.resize(length);
    return bytes;
  };
}

// The fixture cut `offset` bytes into the data of chunk `index`.
std::function<BYTES()> cutInsideChunk(size_t index, size_t offset) {
  return [=] {
    BYTES bytes = fixtureCut(6);
    bytes.resize(fixtureCut(index).size() + 8 + offset);
    return bytes;
  };
}

// A picture with the given header and a few bytes of valid image data.
std::function<BYTES()> header(uint32_t width, uint32_t height, int colorType = 0) {
  return [=] {
    return pngFile(
        {ihdrChunk(width, height, 8, colorType), {"IDAT", deflated(BYTES(64, 0))}, {"IEND", {}}});
  };
}

// A good header, then a text chunk whose length field claims 2^31 - 1 bytes
// and only a few that follow.
BYTES hugeTextChunk() {
  BYTES bytes = pngFile({ihdrChunk(4, 4, 8, 0)});
  const BYTES chunk = {0x7f, 0xff, 0xff, 0xff, 't', 'E', 'X', 't', 'a', 'b', 'c', 0, 'd'};
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return bytes;
}

std::function<BYTES()> raw(int32_t width, int32_t height, size_t cells) {
  return [=] { return rawFieldFile(width, height, std::vector<double>(cells, 0.25)); };
}

std::function<BYTES()> bytes(BYTES content) {
  return [content] { return content; };
}

const BAD_INPUT badInputs[] = {
    // PngSuite's corrupted pictures
    {"PngSuite_xs1n0g01_signature_byte_1", FORMAT::PNG, pngSuite("xs1n0g01"), notPng},
    {"PngSuite_xs2n0g01_signature_byte_2", FORMAT::PNG, pngSuite("xs2n0g01"), notPng},
    {"PngSuite_xs4n0g01_signature_byte_4", FORMAT::PNG, pngSuite("xs4n0g01"), notPng},
    {"PngSuite_xs7n0g01_signature_byte_7", FORMAT::PNG, pngSuite("xs7n0g01"), notPng},
    {"PngSuite_xcrn0g04_added_cr_bytes", FORMAT::PNG, pngSuite("xcrn0g04"), notPng},
    {"PngSuite_xlfn0g04_added_lf_bytes", FORMAT::PNG, pngSuite("xlfn0g04"), notPng},
    {"PngSuite_xhdn0g08_header_crc", FORMAT::PNG, pngSuite("xhdn0g08"), initIo},
    {"PngSuite_xc1n0g08_color_type_1", FORMAT::PNG, pngSuite("xc1n0g08"), initIo},
    {"PngSuite_xc9n2c08_color_type_9", FORMAT::PNG, pngSuite("xc9n2c08"), initIo},
    {"PngSuite_xd0n2c08_bit_depth_0", FORMAT::PNG, pngSuite("xd0n2c08"), initIo},
    {"PngSuite_xd3n2c08_bit_depth_3", FORMAT::PNG, pngSuite("xd3n2c08"), initIo},
    {"PngSuite_xd9n2c08_bit_depth_99", FORMAT::PNG, pngSuite("xd9n2c08"), initIo},
    {"PngSuite_xdtn0g01_no_image_data", FORMAT::PNG, pngSuite("xdtn0g01"), initIo},
    {"PngSuite_xcsn0g01_image_data_crc", FORMAT::PNG, pngSuite("xcsn0g01"), readImage},
    // not PNG pictures at all
    {"Png_missing_file", FORMAT::PNG, nullptr,
     "[read_png_file] File @ could not be opened for reading\n"},
    {"Png_empty_file", FORMAT::PNG, bytes({}), notPng},
    {"Png_text_file_named_png", FORMAT::PNG,
     bytes({'J', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '.', '\n'}), notPng},
    {"Png_palette_picture", FORMAT::PNG, pngSuite("basn3p08"),
     " PNG color type 3 is unsupported! \n"},
    // the fixture cut short: inside the signature, at each chunk boundary
    // before the last image data, and inside a chunk
    {"Png_cut_inside_signature", FORMAT::PNG, cutAtByte(5), notPng},
    {"Png_cut_after_signature", FORMAT::PNG, cutAfterChunks(0), initIo},
    {"Png_cut_inside_IHDR", FORMAT::PNG, cutInsideChunk(0, 6), initIo},
    {"Png_cut_after_IHDR", FORMAT::PNG, cutAfterChunks(1), initIo},
    {"Png_cut_after_tEXt", FORMAT::PNG, cutAfterChunks(2), initIo},
    {"Png_cut_after_IDAT_1_of_3", FORMAT::PNG, cutAfterChunks(3), readImage},
    {"Png_cut_after_IDAT_2_of_3", FORMAT::PNG, cutAfterChunks(4), readImage},
    {"Png_cut_inside_IDAT_2_of_3", FORMAT::PNG, cutInsideChunk(3, 200), readImage},
    // headers with impossible or hostile sizes (correct CRCs)
    {"Png_width_0", FORMAT::PNG, header(0, 4), initIo},
    {"Png_height_0", FORMAT::PNG, header(4, 0), initIo},
    {"Png_width_2pow31_minus_1", FORMAT::PNG, header(INT_MAX, 1), initIo},
    {"Png_height_2pow31_minus_1", FORMAT::PNG, header(1, INT_MAX), initIo},
    {"Png_width_2pow31", FORMAT::PNG, header(0x80000000u, 1), initIo},
    {"Png_cells_2pow32_wrap_to_0", FORMAT::PNG, header(65536, 65536), tooLarge("65536 x 65536")},
    {"Png_cells_overflow_32_bits", FORMAT::PNG, header(70000, 70000), tooLarge("70000 x 70000")},
    {"Png_cells_overflow_signed_32_bits", FORMAT::PNG, header(50000, 50000),
     tooLarge("50000 x 50000")},
    {"Png_8_gigabytes_promised_by_57_bytes", FORMAT::PNG, header(1000000, 2000, 6), readImage},
    {"Png_2GiB_text_chunk_promised_by_45_bytes", FORMAT::PNG, hugeTextChunk, initIo},
    // raw field files
    {"Raw_missing_file", FORMAT::RAW, nullptr, " Could not open file @"},
    {"Raw_empty_file", FORMAT::RAW, bytes({}), " File too short to hold a width and a height"},
    {"Raw_width_only", FORMAT::RAW, bytes({3, 0, 0, 0}),
     " File too short to hold a width and a height"},
    {"Raw_negative_width", FORMAT::RAW, raw(-3, 2, 6), " Negative size -3 x 2"},
    {"Raw_negative_height", FORMAT::RAW, raw(3, -2, 6), " Negative size 3 x -2"},
    {"Raw_most_negative_sizes", FORMAT::RAW, raw(INT_MIN, INT_MIN, 0),
     " Negative size -2147483648 x -2147483648"},
    {"Raw_cells_overflow_signed_32_bits", FORMAT::RAW, raw(46341, 46341, 1),
     " Size 46341 x 46341 has too many cells"},
    {"Raw_cells_2pow32_wrap_to_0", FORMAT::RAW, raw(65536, 65536, 0),
     " Size 65536 x 65536 has too many cells"},
    {"Raw_sizes_2pow31_minus_1", FORMAT::RAW, raw(INT_MAX, INT_MAX, 0),
     " Size 2147483647 x 2147483647 has too many cells"},
    {"Raw_one_cell_short", FORMAT::RAW, raw(3, 2, 5),
     " File too short: 3 x 2 needs 6 cells, it holds 5"},
    {"Raw_header_only", FORMAT::RAW, raw(2, 2, 0),
     " File too short: 2 x 2 needs 4 cells, it holds 0"},
    {"Raw_largest_count_one_cell_given", FORMAT::RAW, raw(46340, 46340, 1),
     " File too short: 46340 x 46340 needs 2147395600 cells, it holds 1"},
    {"Raw_partial_double", FORMAT::RAW, bytes({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}),
     " File too short: 1 x 1 needs 1 cells, it holds 0"},
};

// A lopsided field with distinct cells, so any change shows.
FIELD_2D startingField() {
  FIELD_2D field(3, 2);
  for (int i = 0; i < field.totalCells(); i++) field[i] = 0.1f * (i + 1);
  return field;
}

// The reader's message as a regex, the file's path in place.
std::string messagePattern(const BAD_INPUT& row, const std::string& path) {
  const std::string message = withPath(row.message, path);
  if (row.format == FORMAT::PNG)
    return literal(message);
  return "FIELD_2D read [0-9]+ : \n FIELD_2D read failed! \n" + literal(message + "\n");
}

class BadInputTest : public testing::TestWithParam<BAD_INPUT> {};

TEST_P(BadInputTest, RefusedWithItsMessage) {
  const BAD_INPUT& row = GetParam();
  TempDir scratch;
  const std::string path =
      scratch.file(std::string(row.name) + (row.format == FORMAT::PNG ? ".png" : ".field"));
  if (row.bytes)
    writeBytes(path, row.bytes());
  const std::string pattern = messagePattern(row, path);

  FIELD_2D field = startingField();
  if (row.format == FORMAT::PNG) {
    EXPECT_EXIT(
        {
          stdoutToStderr();
          field.readPNG(path);
        },
        testing::ExitedWithCode(1),
        "^" + literal(" Reading in PNG file " + path + "\n") +
            "(libpng (error|warning): [^\n]*\n)*" + pattern + "$");
  } else {
    EXPECT_EXIT(
        {
          stdoutToStderr();
          field.read(path);
        },
        testing::ExitedWithCode(1), "^" + pattern + "$");
  }
  if (!row.bytes)
    return;  // the entry points take an open file

  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string message;
  const bool read = row.format == FORMAT::PNG ? field.tryReadPNG(file, path, message)
                                              : field.tryRead(file, message);
  std::fclose(file);
  EXPECT_FALSE(read);
  EXPECT_THAT(message, testing::MatchesRegex(pattern));
  const FIELD_2D before = startingField();
  ASSERT_EQ(field.xRes(), before.xRes());
  ASSERT_EQ(field.yRes(), before.yRes());
  ASSERT_EQ(field.totalCells(), before.totalCells());
  for (int i = 0; i < before.totalCells(); i++) EXPECT_EQ(field[i], before[i]) << "cell " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, testing::ValuesIn(badInputs),
                         [](const testing::TestParamInfo<BAD_INPUT>& info) {
                           return std::string(info.param.name);
                         });

// The fixture the cut rows start from is itself a good picture, and a cut
// after its last image data (only IEND lost) still holds every row: the
// reader never needs IEND.
TEST(TruncationFixture, WholeAndWithoutIendReadTheNoise) {
  TempDir scratch;
  const BYTES pixels = fixturePixels();
  for (size_t kept : {size_t(6), size_t(5)}) {
    const std::string path = scratch.file("fixture.png");
    writeBytes(path, fixtureCut(kept));
    FIELD_2D field = startingField();
    testing::internal::CaptureStdout();
    field.readPNG(path);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(field.xRes(), fixtureWidth) << kept << " chunks";
    ASSERT_EQ(field.yRes(), fixtureHeight) << kept << " chunks";
    for (int y = 0; y < fixtureHeight; y++) {
      for (int x = 0; x < fixtureWidth; x++) {
        const int picture = pixels[(fixtureHeight - 1 - y) * fixtureWidth + x];
        ASSERT_EQ(field(x, y), static_cast<float>(picture / 255.0))
            << "cell " << x << ", " << y << " of " << kept << " chunks";
      }
    }
  }
}

// The resident memory, in kB, of this process now ("VmRSS") or at its peak
// ("VmHWM").
long residentKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// How much a forked reader's peak resident memory grows while it refuses
// `bytes`, in kB.
long refusalGrowthKb(const BYTES& bytes) {
  int channel[2];
  if (pipe(channel) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const long before = residentKb("VmRSS");
    FILE* file = fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb");
    FIELD_2D field = startingField();
    std::string message;
    const bool read = field.tryReadPNG(file, "hostile.png", message);
    std::fclose(file);
    const long growth = read ? -2 : residentKb("VmHWM") - before;
    const ssize_t written = ::write(channel[1], &growth, sizeof(growth));
    _exit(written == sizeof(growth) ? 0 : 1);
  }
  close(channel[1]);
  long growth = -1;
  if (read(channel[0], &growth, sizeof(growth)) != sizeof(growth))
    growth = -1;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return growth;
}

// A header may promise gigabytes in a few bytes; refusing it must not cost
// them. (Under AddressSanitizer the shadow of a large block counts as well,
// so there only the text chunk is measured.)
TEST(HostileHeaders, RefusedWithoutTheMemoryTheyPromise) {
  const long limitKb = 64 * 1024;
  EXPECT_GE(refusalGrowthKb(hugeTextChunk()), 0);
  EXPECT_LT(refusalGrowthKb(hugeTextChunk()), limitKb) << "2 GiB text chunk";
#ifndef __SANITIZE_ADDRESS__
  EXPECT_GE(refusalGrowthKb(header(1000000, 2000, 6)()), 0);
  EXPECT_LT(refusalGrowthKb(header(1000000, 2000, 6)()), limitKb) << "8 GB of rows";
#endif
}

}  // namespace
