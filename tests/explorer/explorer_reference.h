// An independent model of what the explorer shows and writes, for its
// command-line and window tests: the views of a field worked out here from a
// naive DFT and the formulas (element shift, logs, phase rule, byte rule),
// the bytes and colours each cell must have, pictures of every PNG colour
// type and bit depth assembled chunk by chunk, JPEGs written and decoded
// with libjpeg, and a reader of the PNGs the explorer writes.
#ifndef EXPLORER_REFERENCE_H
#define EXPLORER_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "COLORMAP.h"
#include "FIELD_2D.h"
#include "png_pictures.h"

enum class MODEL_VIEW { PICTURE, MAGNITUDE, PHASE, REAL, IMAGINARY };

const char* modelViewName(MODEL_VIEW view);

// The byte of a view value as writePNG stores it: times 255 in float,
// truncated, clamped to 0 and 255.
uint8_t byteRule(float value);

// The bytes a view must have, cell (x, y) at y * width + x (row 0 at the
// bottom). A spectrum view value that lies within rounding of a byte's edge
// may land on either side: `low` and `high` hold both; elsewhere they agree.
struct MODEL_BYTES {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  bool accepts(int x, int y, int byte) const {
    const size_t i = static_cast<size_t>(y) * width + x;
    return byte == low[i] || byte == high[i];
  }
  bool acceptsColor(int x, int y, COLORMAP map, const uint8_t* rgb) const;
};

// `cells` as the explorer read them; `rawField` for a field file.
MODEL_BYTES modelBytes(const FIELD_2D& cells, bool rawField, MODEL_VIEW view);

// ---- pictures written here ----

// An 8-bit RGB or grey picture decoded by libpng (any PNG), as cells.
FIELD_2D cellsOfDecodedPng(const std::string& fileName);

// A JPEG of the given pixels (rows from the top, 1 or 3 channels), quality 90.
std::vector<unsigned char> jpegPicture(int width, int height, int channels,
                                       const std::vector<unsigned char>& pixels);
// The cells of a JPEG as libjpeg's accurate integer DCT decodes it.
FIELD_2D cellsOfJpeg(const std::string& fileName);

// ---- the explorer's PNGs ----

struct WRITTEN_PNG {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = -1;        // 0 grey, 2 RGB
  std::vector<uint8_t> rgb;  // decoded by libpng, rows from the top
  const uint8_t* pixel(int x, int row) const {
    return &rgb[3 * (static_cast<size_t>(row) * width + x)];
  }
};

// Empty (width 0) when it cannot be read.
WRITTEN_PNG readWrittenPng(const std::string& fileName);

// Counts the pixels of `png` that the model rejects for `view` in `map`;
// the first one is described in `first`. A PNG of the wrong size or type
// counts every pixel.
int mismatches(const WRITTEN_PNG& png, const MODEL_BYTES& model, COLORMAP map, std::string& first);

#endif
