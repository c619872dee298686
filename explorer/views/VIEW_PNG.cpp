/*
 * Turns a view's values into PNG rows. A grey view held whole goes to writeGreyPng; the other
 * cases give writePngStream a callback that maps picture row r, counted from the top, to field row
 * height - 1 - r and has rowBytes fill the bytes. The two writers differ in where the values come
 * from: a held field, or rowOf, asked for one row at a time.
 */
#include "VIEW_PNG.h"

#include <vector>

#include "PNG_WRITER.h"

namespace {

// The bytes of a row of view values: one a cell in grey, else its colour.
void rowBytes(const float* cells, int width, COLORMAP map, uint8_t* bytes) {
  if (map == COLORMAP::GREY) {
    for (int x = 0; x < width; x++) {
      bytes[x] = valueByte(cells[x]);
    }
    return;
  }
  const RGB8* table = colormapTable(map);
  for (int x = 0; x < width; x++) {
    const int index = colourIndex(cells[x]);
    const RGB8 colour = index == kMissingIndex ? kMissingColour : table[index];
    bytes[3 * x] = colour.r;
    bytes[3 * x + 1] = colour.g;
    bytes[3 * x + 2] = colour.b;
  }
}

}  // namespace

bool writeViewPng(FILE* file, const FIELD_2D& view, COLORMAP map, std::string& reason) {
  if (map == COLORMAP::GREY) {
    return writeGreyPng(file, view, reason);
  }
  const int width = view.xRes();
  const int height = view.yRes();
  return writePngStream(
      file, width, height, true,
      [&](int r, uint8_t* bytes) {
        rowBytes(view.data() + static_cast<long long>(height - 1 - r) * width, width, map, bytes);
      },
      reason);
}

bool writeViewPngRows(FILE* file, int width, int height, const VIEW_ROW& rowOf, COLORMAP map,
                      std::string& reason) {
  return writePngStream(
      file, width, height, map != COLORMAP::GREY,
      [&](int r, uint8_t* bytes) {
        // Rows may be asked for on several threads at once, so each thread has its own buffer; it
        // outlives the call, so it is resized to this view's width.
        thread_local std::vector<float> cells;
        cells.resize(static_cast<size_t>(width));
        rowOf(height - 1 - r, cells.data());
        rowBytes(cells.data(), width, map, bytes);
      },
      reason);
}
