/*
 * Encodes a view as an 8-bit PNG into a FILE the caller has already opened and still has to close.
 * writeViewPng refuses an empty view, sets up the libpng structures and one row buffer, and passes
 * them to encode, which turns cells into bytes row by row. A libpng failure goes through
 * pngWriteError, which leaves the message in the caller's reason and jumps back into encode.
 */
#include "VIEW_PNG.h"

#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

void pngWriteError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  // libpng requires that an error handler does not return; the jump lands in encode's setjmp,
  // which then gives false.
  png_longjmp(png, 1);
}

void pngWriteWarning(png_structp, png_const_charp) {}

struct PNG_WRITE {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on each return of writeViewPng, the early ones too, so info may still be null here.
  ~PNG_WRITE() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The setjmp frame holds nothing that the encoding changes.
bool encode(FILE* file, PNG_WRITE& write, const FIELD_2D& view, COLORMAP map,
            std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(write.png))) {
    return false;
  }
  const int width = view.xRes();
  const int height = view.yRes();
  const bool grey = map == COLORMAP::GREY;
  png_init_io(write.png, file);
  // Fast compression: these files are written while the user waits.
  png_set_compression_level(write.png, Z_BEST_SPEED);
  png_set_filter(write.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(write.png, write.info, width, height, 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write.png, write.info);
  const RGB8* table = colormapTable(map);
  for (int r = 0; r < height; r++) {
    // PNG stores the top row first and the field its bottom row first: with height 4, r = 0 reads
    // row 3. The long long keeps the offset from overflowing int.
    const float* cells = view.data() + static_cast<long long>(height - 1 - r) * width;
    for (int x = 0; x < width; x++) {
      const uint8_t byte = valueByte(cells[x]);
      if (grey) {
        row[x] = byte;
      } else {
        row[3 * x] = table[byte].r;
        row[3 * x + 1] = table[byte].g;
        row[3 * x + 2] = table[byte].b;
      }
    }
    png_write_row(write.png, row.data());
  }
  png_write_end(write.png, nullptr);
  return true;
}

}  // namespace

bool writeViewPng(FILE* file, const FIELD_2D& view, COLORMAP map, std::string& reason) {
  if (view.xRes() <= 0 || view.yRes() <= 0) {
    reason = "the view is empty";
    return false;
  }
  PNG_WRITE write;
  write.png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, pngWriteError, pngWriteWarning);
  if (write.png == nullptr || (write.info = png_create_info_struct(write.png)) == nullptr) {
    reason = "out of memory starting the PNG encoder";
    return false;
  }
  // Allocated outside encode, so the jump out of libpng skips no destructor. Three bytes a cell
  // suit RGB; a grey picture uses the first third.
  std::vector<png_byte> row(static_cast<size_t>(view.xRes()) * 3);
  if (!encode(file, write, view, map, row)) {
    if (reason.empty()) {
      reason = "PNG encoding failed";
    }
    return false;
  }
  return std::ferror(file) == 0 || (reason = "write error", false);
}
