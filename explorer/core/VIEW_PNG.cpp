/*
 * Streams a view as a PNG, one row at a time through a callback, with the grey map handed to
 * writeGreyPng.
 */
#include "VIEW_PNG.h"

#include "PNG_WRITER.h"

bool writeViewPng(FILE* file, const FIELD_2D& view, COLORMAP map, std::string& reason) {
  if (map == COLORMAP::GREY) {
    return writeGreyPng(file, view, reason);
  }
  const int width = view.xRes();
  const int height = view.yRes();
  const RGB8* table = colormapTable(map);
  return writePngStream(
      file, width, height, true,
      [&](int r, uint8_t* bytes) {
        // PNG rows run from the top, field rows from the bottom: with height 4, r = 0 reads row 3.
        const float* cells = view.data() + static_cast<long long>(height - 1 - r) * width;
        for (int x = 0; x < width; x++) {
          const int index = colourIndex(cells[x]);
          const RGB8 colour = index == kMissingIndex ? kMissingColour : table[index];
          bytes[3 * x] = colour.r;
          bytes[3 * x + 1] = colour.g;
          bytes[3 * x + 2] = colour.b;
        }
      },
      reason);
}
