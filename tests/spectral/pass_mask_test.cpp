// The pass mask: brushes against their definition evaluated here (hard and
// soft, stop and pass, conjugate cells), strokes, clearing, and its PNG
// files: pictures of every colour type written here with libpng, the saved
// bytes read back with libpng, the round trip, and a table of refused files.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "fft_reference.h"
#include "file_bytes.h"
#include "filter_reference.h"
#include "temp_dir.h"

namespace {

// Strength of the brush at distance d as its definition gives it.
double strength(bool soft, double r, double d) {
  // A hard brush includes its rim: with r = 1 the four direct neighbours at distance 1 get full
  // strength, while the diagonal ones at 1.41 get none.
  if (!soft) {
    return d <= r ? 1 : 0;
  }
  // A soft radius of 0 has to be split off, as d / r below would be 0 / 0 at the centre; the dab
  // is then that single cell.
  if (r == 0) {
    return d == 0 ? 1 : 0;
  }
  // The soft profile falls smoothly to 0 at the rim. For r = 2.3 and d = 1 it is (1 - 0.189)^2,
  // about 0.658.
  return d < r ? std::pow(1 - (d / r) * (d / r), 2) : 0;
}

class PassMaskBrush : public testing::TestWithParam<Size> {};

// Paints one stop dab and, on a copy, a smaller pass dab over it, then compares each cell with
// weights worked out from strength() for the dab and for its conjugate.
TEST_P(PassMaskBrush, StopThenPassFollowTheBrushAndItsConjugate) {
  const int w = GetParam().x;
  const int h = GetParam().y;
  for (bool soft : {false, true}) {
    for (double r : {0.0, 1.0, 2.3}) {
      PASS_MASK mask(w, h);
      MASK_BRUSH brush;
      brush.radius = r;
      brush.soft = soft;
      const int cx = w - 2, cy = 1;  // off the centre, near a corner
      mask.paint(cx, cy, brush);
      // a pass dab of half the radius at the same place
      MASK_BRUSH pass = brush;
      pass.action = BRUSH_ACTION::PASS;
      // Half the radius leaves a ring that stays stopped around the restored middle. With a hard r
      // = 2.3 the pass dab reaches 1.15, so a neighbour at distance 1 is back at 1 and the cell at
      // distance 2 stays 0.
      pass.radius = r / 2;
      // The pass dab goes onto a copy, so the same loop can check the mask before and after it.
      PASS_MASK passed = mask;
      passed.paint(cx, cy, pass);
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          const int mx = reference::conjugateCell(x, w);
          const int my = reference::conjugateCell(y, h);
          const double here = strength(soft, r, std::hypot(x - cx, y - cy));
          const double there = strength(soft, r, std::hypot(mx - cx, my - cy));
          // Where the dab and its conjugate overlap, the stronger one decides; their strengths
          // neither add nor multiply. The mask starts at 1, hence the subtraction from 1.
          const double stopped = 1 - std::max(here, there);
          EXPECT_NEAR(mask.weights()(x, y), stopped, 1e-6)
              << (soft ? "soft" : "hard") << " r=" << r << " cell " << x << "," << y;
          // A pass dab lifts a weight to at least its own strength and never lowers it, so the
          // result is the largest of the old weight and the two pass strengths.
          const double back = std::max({stopped, strength(soft, r / 2, std::hypot(x - cx, y - cy)),
                                        strength(soft, r / 2, std::hypot(mx - cx, my - cy))});
          EXPECT_NEAR(passed.weights()(x, y), back, 1e-6)
              << (soft ? "soft" : "hard") << " r=" << r << " pass, cell " << x << "," << y;
        }
      }
    }
  }
}

// The sizes cover both sides odd, both even, and one of each, because the position of a conjugate
// cell depends on the parity of the side.
INSTANTIATE_TEST_SUITE_P(Sizes, PassMaskBrush,
                         testing::Values(Size{5, 3}, Size{6, 4}, Size{7, 9}, Size{8, 5}), sizeName);

TEST(PassMask, StrokeStopsEveryCellOfItsLineAndClearRestoresAll) {
  const int w = 16, h = 11;
  PASS_MASK mask(w, h);
  const long long start = mask.generation();
  MASK_BRUSH brush;
  // With radius 0 a dab marks one cell whether soft or hard, so the stroke is as thin as it can be
  // and gaps or doubled cells show up.
  brush.radius = 0;
  // from (1, 1) to (6, 3): all on the lower left, far from the centre's mirror
  mask.paintLine(1, 1, 6, 3, brush);
  // What counts is that painting raises the generation; the size of the step is left open.
  EXPECT_GT(mask.generation(), start);
  int stoppedOnStroke = 0;
  for (int x = 1; x <= 6; x++) {
    int inColumn = 0;
    // Rows 0 to 4 hold the stroke but not its mirror image, which is counted over the whole mask
    // further down.
    for (int y = 0; y < h / 2; y++) {
      if (mask.weights()(x, y) == 0) {
        inColumn++;
        stoppedOnStroke++;
        // within half a cell of the ideal line
        EXPECT_LE(std::fabs(y - (1 + 2.0 * (x - 1) / 5)), 0.5) << x << "," << y;
      }
    }
    // One cell in each column means that the stroke has no gaps and is nowhere two cells thick.
    EXPECT_EQ(inColumn, 1) << "column " << x;
  }
  EXPECT_EQ(mask.weights()(1, 1), 0);
  EXPECT_EQ(mask.weights()(6, 3), 0);
  int stopped = 0;
  for (int i = 0; i < w * h; i++) {
    stopped += mask.weights()[i] == 0;
  }
  // The factor of exactly 2 holds because no cell of this stroke is its own conjugate or the
  // conjugate of another one; a stroke through the centre would give fewer.
  EXPECT_EQ(stopped, 2 * stoppedOnStroke);  // the stroke and its mirror

  // Read again after painting, so that clear() has to raise the generation by itself.
  const long long painted = mask.generation();
  mask.clear();
  EXPECT_GT(mask.generation(), painted);
  for (int i = 0; i < w * h; i++) {
    ASSERT_EQ(mask.weights()[i], 1) << i;
  }
}

// PNG fixtures ---------------------------------------------------------------

struct PNG_PICTURE {
  int width = 0;
  int height = 0;
  int colorType = PNG_COLOR_TYPE_GRAY;
  int bitDepth = 8;
  bool interlaced = false;
  // One value for each sample whatever the bit depth; writePicture packs them. A value must fit in
  // bitDepth bits, or at depths below 8 it would spill into the neighbouring sample. In a palette
  // picture the values are palette indexes.
  std::vector<uint16_t> samples;  // row by row from the top, channels interleaved
  std::vector<png_color> palette;
  // One alpha value for each palette entry, in palette order. When empty, no tRNS chunk is
  // written.
  std::vector<png_byte> transparency;  // tRNS of a palette picture
};

int channelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    // Grey and palette pictures both store one sample for each pixel, a level or an index.
    default:
      return 1;
  }
}

// The caller owns the row vectors, the file and the libpng structs, so an error that jumps out of
// this function skips no destructor here, and the caller can still release everything.
bool writeRows(png_structp png, png_infop info, FILE* file, const PNG_PICTURE& p,
               std::vector<png_bytep>& rows) {
  // libpng reports an error by jumping back to this point, where setjmp then returns nonzero. It
  // must come before the calls that can fail.
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // The palette is set before the transparency, whose entries refer to it.
  if (!p.palette.empty()) {
    png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  }
  if (!p.transparency.empty()) {
    png_set_tRNS(png, info, p.transparency.data(), static_cast<int>(p.transparency.size()),
                 nullptr);
  }
  png_write_info(png, info);
  // png_write_image runs the Adam7 passes itself, so interlaced pictures need no extra loop.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

// Packs the samples at the picture's bit depth and writes them.
void writePicture(const std::string& fileName, const PNG_PICTURE& p) {
  const int channels = channelsOf(p.colorType);
  // Rows are rounded up to whole bytes: 5 grey pixels of 4 bits are 20 bits and take 3 bytes.
  const size_t rowBytes = (static_cast<size_t>(p.width) * channels * p.bitDepth + 7) / 8;
  // The bytes must start at 0, because samples narrower than a byte are ORed into place. The row
  // pointers below point into this buffer, so it must not be resized after them.
  std::vector<png_byte> bytes(rowBytes * p.height, 0);
  std::vector<png_bytep> rows(p.height);
  for (int r = 0; r < p.height; r++) {
    rows[r] = bytes.data() + rowBytes * r;
    for (int i = 0; i < p.width * channels; i++) {
      const uint16_t s = p.samples[static_cast<size_t>(r) * p.width * channels + i];
      if (p.bitDepth == 16) {
        // PNG stores 16-bit samples with the high byte first.
        rows[r][2 * i] = static_cast<png_byte>(s >> 8);
        rows[r][2 * i + 1] = static_cast<png_byte>(s & 255);
      } else if (p.bitDepth == 8) {
        rows[r][i] = static_cast<png_byte>(s);
      } else {
        const int perByte = 8 / p.bitDepth;
        // The leftmost sample takes the highest bits. At depth 2, sample 0 is shifted by 6, sample
        // 1 by 4 and sample 3 by 0.
        const int shift = 8 - p.bitDepth * (i % perByte + 1);
        rows[r][i / perByte] |= static_cast<png_byte>(s << shift);
      }
    }
  }
  FILE* file = std::fopen(fileName.c_str(), "wb");
  ASSERT_NE(file, nullptr) << fileName;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = writeRows(png, info, file, p, rows);
  // Cleanup comes before the assertion on ok, which returns at once when it fails.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  ASSERT_TRUE(ok) << fileName;
}

// Returns false just for a libpng error. A picture that isn't 8-bit grey returns true with its
// real type and depth and no pixels, so the caller's checks can report what was found.
bool readGreyRows(png_structp png, png_infop info, FILE* file, std::vector<png_byte>& pixels,
                  int& width, int& height, int& colorType, int& bitDepth) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  colorType = png_get_color_type(png, info);
  bitDepth = png_get_bit_depth(png, info);
  if (colorType != PNG_COLOR_TYPE_GRAY || bitDepth != 8) {
    return true;
  }
  pixels.resize(static_cast<size_t>(width) * height);
  std::vector<png_bytep> rows(height);
  for (int r = 0; r < height; r++) {
    rows[r] = pixels.data() + static_cast<size_t>(r) * width;
  }
  png_read_image(png, rows.data());
  return true;
}

// The bytes of an 8-bit grey PNG, top row first; fails the test otherwise.
std::vector<png_byte> greyBytes(const std::string& fileName, int w, int h) {
  FILE* file = std::fopen(fileName.c_str(), "rb");
  EXPECT_NE(file, nullptr) << fileName;
  if (file == nullptr) {
    return {};
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> pixels;
  // A colour type of -1 matches no PNG type, so a read that failed early can't pass for grey,
  // whose code is 0.
  int width = 0, height = 0, colorType = -1, bitDepth = 0;
  const bool ok = readGreyRows(png, info, file, pixels, width, height, colorType, bitDepth);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  // These are EXPECTs because a fatal ASSERT can't be used in a function that returns a value.
  // Callers that index the result have to check its size first.
  EXPECT_TRUE(ok) << fileName;
  EXPECT_EQ(colorType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(bitDepth, 8);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  return pixels;
}

TEST(MaskFile, SavedAsEightBitGreyWithRowZeroAtTheBottom) {
  const int w = 7, h = 4;
  FIELD_2D weights = lopsidedField(w, h, 3);
  weights(0, 0) = 1.0f;
  weights(1, 0) = 0.0f;
  weights(2, 0) = 1.5f;   // clamped
  weights(3, 0) = -0.5f;  // clamped
  weights(4, 0) = 0.999f;
  // Scaled to 254.745, this separates truncation, which gives 254, from rounding, which would give
  // 255.
  TempDir folder;
  const std::string file = folder.file("weights.png");
  std::string error;
  ASSERT_TRUE(PASS_MASK::save(weights, file, error)) << error;
  // The folder must hold the target alone, so a temporary file left behind by save() would fail
  // here.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"weights.png"});
  const std::vector<png_byte> bytes = greyBytes(file, w, h);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(w * h));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const double scaled = weights(x, y) * 255.0;
      // Clamp, then truncate: 1.5 scales to 382.5 and is stored as 255, and -0.5 scales to -127.5
      // and is stored as 0.
      const int expected = scaled <= 0 ? 0 : scaled >= 255 ? 255 : static_cast<int>(scaled);
      // The file starts with its top row while field row 0 is the bottom one, so with h = 4 field
      // row 0 is found in file row 3.
      EXPECT_EQ(bytes[(h - 1 - y) * w + x], expected) << x << "," << y;
    }
  }
  // the same bytes as the field library's own grey PNG of the weights
  const std::string library = folder.file("library.png");
  // Keeps whatever writePNG prints out of the test's output; the captured text is dropped.
  testing::internal::CaptureStdout();
  weights.writePNG(library);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(greyBytes(library, w, h), bytes);
}

TEST(MaskFile, RoundTripGivesTheSameWeightsAndTheSameFilteredField) {
  const int w = 9, h = 6;
  const FIELD_2D f = lopsidedField(w, h, 31);
  REAL_FFT spectrum;
  spectrum.forward(f);
  PASS_MASK hard(w, h);
  MASK_BRUSH brush;
  brush.radius = 1.5;
  hard.paintLine(0, 0, 2, 2, brush);
  // The soft mask starts from the hard one, so it holds full stops as well as graded weights.
  PASS_MASK soft = hard;
  brush.soft = true;
  brush.radius = 2.5;
  soft.paint(7, 1, brush);

  TempDir folder;
  std::string error;
  for (const PASS_MASK* painted : {&hard, &soft}) {
    const std::string file = folder.file(painted == &hard ? "hard.png" : "soft.png");
    ASSERT_TRUE(painted->save(file, error)) << error;
    PASS_MASK loaded(w, h);
    ASSERT_TRUE(loaded.load(file, error)) << error;
    for (int i = 0; i < w * h; i++) {
      // bytes of 0 and 255 come back exactly, others to the byte below
      const float expected = std::floor(painted->weights()[i] * 255.0f) / 255.0f;
      // A weight of 0.5 scales to 127.5, is stored as 127 and comes back as about 0.498.
      EXPECT_FLOAT_EQ(loaded.weights()[i], expected) << i;
    }
    // Exact equality is asked of the hard mask alone: its weights are 0 and 1, which survive the
    // bytes unchanged, while soft weights can lose up to 1/255.
    if (painted == &hard) {
      FILTERED_FIELD before, after;
      before.update(spectrum, *painted, FREQUENCY_FILTER());
      after.update(spectrum, loaded, FREQUENCY_FILTER());
      for (int i = 0; i < w * h; i++) {
        EXPECT_EQ(before.filtered()[i], after.filtered()[i]) << i;
      }
    }
  }

  // the mask view with a filter, saved and loaded with none: the same field
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  // The ideal shape keeps the product with the hard mask at 0 or 1. A graded filter would be
  // truncated to bytes and miss the tolerance below.
  filter.shape = FILTER_SHAPE::IDEAL;
  filter.period = 3;
  FIELD_2D view;
  filter.fill(w, h, view);
  view *= hard.weights();
  const std::string file = folder.file("view.png");
  ASSERT_TRUE(PASS_MASK::save(view, file, error)) << error;
  PASS_MASK loaded(w, h);
  ASSERT_TRUE(loaded.load(file, error)) << error;
  FILTERED_FIELD before, after;
  // The mask and the filter go in separately here, while the next call gets their product as one
  // loaded mask.
  before.update(spectrum, hard, filter);
  after.update(spectrum, loaded, FREQUENCY_FILTER());
  for (int i = 0; i < w * h; i++) {
    EXPECT_NEAR(before.filtered()[i], after.filtered()[i], 1e-6) << i;
  }
}

struct LOADED_KIND {
  // Also used as the suffix of the test's name, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  int colorType;
  int bitDepth;
  bool interlaced;
  bool transparency;
};

// GoogleTest finds this by argument type and shows the name in place of the raw bytes of the
// struct.
void PrintTo(const LOADED_KIND& k, std::ostream* os) {
  *os << k.name;
}

class MaskFileKinds : public testing::TestWithParam<LOADED_KIND> {};

TEST_P(MaskFileKinds, LoadsTheMeanOfTheColourSamplesOverTheirFullScale) {
  const LOADED_KIND kind = GetParam();
  const int w = 5, h = 3;
  PNG_PICTURE p;
  p.width = w;
  p.height = h;
  p.colorType = kind.colorType;
  p.bitDepth = kind.bitDepth;
  p.interlaced = kind.interlaced;
  const int channels = channelsOf(kind.colorType);
  // Palette samples stay within 0 to 3 even at 8 bits, because the palette below has four entries.
  // Otherwise this is the full scale, such as 15 for 4 bits.
  const int top = kind.colorType == PNG_COLOR_TYPE_PALETTE ? 3 : (1 << kind.bitDepth) - 1;
  unsigned seed = 12345;
  for (int i = 0; i < w * h * channels; i++) {
    // A fixed seed and wrapping unsigned arithmetic give the same samples on each run. The shift
    // in the next line drops the low bits, which repeat quickly in such a generator.
    seed = seed * 1103515245u + 12345u;
    p.samples.push_back(static_cast<uint16_t>((seed >> 8) % (top + 1)));
  }
  if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
    p.palette = {{10, 20, 30}, {255, 0, 0}, {0, 200, 100}, {255, 255, 255}};
    if (kind.transparency) {
      // The expected weights below take no notice of these alphas, so a loader that blended them
      // in would fail.
      p.transparency = {0, 128, 255, 7};
    }
  }
  TempDir folder;
  const std::string file = folder.file("kind.png");
  writePicture(file, p);
  PASS_MASK mask(w, h);
  std::string error;
  ASSERT_TRUE(mask.load(file, error)) << error;
  for (int r = 0; r < h; r++) {
    for (int x = 0; x < w; x++) {
      const uint16_t* s = p.samples.data() + (static_cast<size_t>(r) * w + x) * channels;
      double expected;
      if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        const png_color c = p.palette[s[0]];
        // Entry 0, {10, 20, 30}, gives 60 / 765, about 0.078.
        expected = (c.red + c.green + c.blue) / (3 * 255.0);
      } else if (channels >= 3) {
        // A fourth sample, the alpha, is left out of the mean; likewise the grey branch reads s[0]
        // alone when an alpha follows it.
        expected = (s[0] + s[1] + s[2]) / (3.0 * top);
      } else {
        expected = s[0] / static_cast<double>(top);
      }
      EXPECT_NEAR(mask.weights()(x, h - 1 - r), expected, 1e-6) << "pixel " << x << "," << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ColourTypes, MaskFileKinds,
    testing::Values(LOADED_KIND{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                    LOADED_KIND{"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
                    LOADED_KIND{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
                    LOADED_KIND{"grey8interlaced", PNG_COLOR_TYPE_GRAY, 8, true, false},
                    LOADED_KIND{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                    LOADED_KIND{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                    LOADED_KIND{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                    LOADED_KIND{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                    LOADED_KIND{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                    LOADED_KIND{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
                    LOADED_KIND{"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
                    LOADED_KIND{"palette8tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true}),
    [](const testing::TestParamInfo<LOADED_KIND>& info) { return std::string(info.param.name); });

// Refused files ----------------------------------------------------------------

struct REFUSED_FILE {
  // Selects the branch in makeRefusedFile as well as naming the test, so the two spellings must
  // agree.
  const char* name;
  const char* expected;  // a phrase of the message besides the file's name
};

void PrintTo(const REFUSED_FILE& r, std::ostream* os) {
  *os << r.name;
}

class RefusedMaskFile : public testing::TestWithParam<REFUSED_FILE> {};

// Makes the file the case is named after in `folder`.
std::string makeRefusedFile(const TempDir& folder, const std::string& name) {
  const std::string file = folder.file(name + ".png");
  PNG_PICTURE good;
  good.width = 6;
  good.height = 4;
  good.samples.assign(24, 100);
  // The path is returned without creating anything there.
  if (name == "missing") {
    return file;
  }
  if (name == "empty") {
    writeBytes(file, {});
  } else if (name == "text") {
    writeBytes(file, {'w', 'e', 'i', 'g', 'h', 't', 's', '\n', '0', '1', '\n', '!', '!'});
  } else if (name == "folder") {
    mkdir(file.c_str(), 0755);
  } else if (name == "wrongSize" || name == "transposed") {
    if (name == "transposed") {
      // 4 x 6 has the same 24 pixels as 6 x 4, so comparing the number of cells alone would not
      // refuse it.
      std::swap(good.width, good.height);
    } else {
      good.width = 7;
      good.samples.assign(28, 100);
    }
    writePicture(file, good);
  } else {
    // The remaining cases start from a valid file of the right size, so the damage done here is
    // the one reason to refuse it.
    writePicture(file, good);
    std::vector<unsigned char> bytes = readBytes(file);
    if (name == "truncated") {
      // The closing IEND chunk takes the last 12 bytes, so cutting 20 also removes the CRC of the
      // image data and its last 4 bytes.
      bytes.resize(bytes.size() - 20);  // in the image data
    } else if (name == "headerOnly") {
      // 20 bytes keep the 8-byte signature and stop inside the header chunk, so the file still
      // counts as a PNG, but a broken one.
      bytes.resize(20);
    } else if (name == "badCrc") {
      // The signature (8), length (4), type (4) and header data (13) take bytes 0 to 28, so the
      // CRC starts at 29.
      bytes[29] ^= 0x55;  // the header chunk's CRC
    }
    writeBytes(file, bytes);
  }
  return file;
}

TEST_P(RefusedMaskFile, FailsNamingTheFileAndKeepsTheMask) {
  const REFUSED_FILE refused = GetParam();
  TempDir folder;
  const std::string file = makeRefusedFile(folder, refused.name);
  PASS_MASK mask(6, 4);
  MASK_BRUSH brush;
  // Painted first, so that a failed load that reset the mask to all 1 would be noticed.
  mask.paint(1, 1, brush);
  const PASS_MASK before = mask;
  std::string error;
  EXPECT_FALSE(mask.load(file, error));
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_NE(error.find(refused.expected), std::string::npos) << error;
  // An unchanged generation matters as much as unchanged weights, since a refused file must not
  // look like an edit.
  EXPECT_EQ(mask.generation(), before.generation());
  for (int i = 0; i < 24; i++) {
    ASSERT_EQ(mask.weights()[i], before.weights()[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedMaskFile,
    testing::Values(REFUSED_FILE{"missing", "No such file"}, REFUSED_FILE{"empty", "not a PNG"},
                    REFUSED_FILE{"text", "not a PNG"}, REFUSED_FILE{"folder", "PNG"},
                    REFUSED_FILE{"wrongSize", "7 x 4 pixels, but the field is 6 x 4"},
                    REFUSED_FILE{"transposed", "4 x 6 pixels, but the field is 6 x 4"},
                    REFUSED_FILE{"truncated", "broken PNG"},
                    REFUSED_FILE{"headerOnly", "broken PNG"}, REFUSED_FILE{"badCrc", "broken PNG"}),
    [](const testing::TestParamInfo<REFUSED_FILE>& info) { return std::string(info.param.name); });

TEST(MaskFile, FailedSaveLeavesNoFileAndAnEarlierOneAsItWas) {
  TempDir folder;
  const FIELD_2D weights = lopsidedField(4, 3, 1);
  std::string error;
  // into a folder that does not exist
  const std::string nowhere = folder.file("no/such/folder/mask.png");
  EXPECT_FALSE(PASS_MASK::save(weights, nowhere, error));
  EXPECT_NE(error.find(nowhere), std::string::npos) << error;
  EXPECT_TRUE(folder.entries().empty());
  // over a folder: the new file cannot replace it, and goes again
  const std::string taken = folder.file("taken");
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  const std::string inside = taken + "/kept.txt";
  writeBytes(inside, {'k', 'e', 'p', 't'});
  // Cleared so that the message checked next has to come from this second failure.
  error.clear();
  EXPECT_FALSE(PASS_MASK::save(weights, taken, error));
  EXPECT_NE(error.find(taken), std::string::npos) << error;
  // Just the folder itself may remain, so the file written on the way has to be removed after the
  // failure.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken"});
  EXPECT_EQ(readBytes(inside), (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
  // an empty mask: nothing written
  EXPECT_FALSE(PASS_MASK::save(FIELD_2D(), folder.file("empty.png"), error));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken"});
}

}  // namespace
