// Writing 8-bit PNG streams of a field's size into an open file: grey or
// RGB, rows handed over by the caller from the top of the picture down,
// written with fast compression (these files are written while a person
// waits). The rows are filtered and deflated in bands over all cores and
// joined into the one zlib stream of the image data (ZLIB_BANDS), so a big
// picture costs about its single-thread encoding time over the cores.
// writeGreyPng writes a field of values in [0, 1] as FIELD_2D::writePNG
// stores it: byte = value * 255 truncated and clamped (valueByte), row 0 of
// the field at the bottom of the picture.
#ifndef PNG_WRITER_H
#define PNG_WRITER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "FIELD_2D.h"

// The byte a value stands for, as FIELD_2D::writePNG computes it.
inline uint8_t valueByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;  // NaN too
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<uint8_t>(static_cast<int>(scaled));
}

// Fills the bytes of picture row `row` (0 at the top): width bytes for grey,
// 3 * width for RGB. Called from several threads at once, each time for
// another row: it must only read what it shares.
using PNG_ROW_FILLER = std::function<void(int row, uint8_t* bytes)>;

// How the rows are spread; the defaults suit every picture, the others are
// for tests and benchmarks.
struct PNG_WRITE_OPTIONS {
  int bandRows = 0;  // rows deflated together; 0: about a megabyte of them
  int threads = 0;   // 0: one per core
};

// False with a reason when the size is empty or the write fails.
bool writePngStream(FILE* file, int width, int height, bool rgb, const PNG_ROW_FILLER& fill,
                    std::string& reason, const PNG_WRITE_OPTIONS& options = PNG_WRITE_OPTIONS());

bool writeGreyPng(FILE* file, const FIELD_2D& field, std::string& reason);

#endif
