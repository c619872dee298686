#include "PNG_WRITER.h"

#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

void pngWriteError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void pngWriteWarning(png_structp, png_const_charp) {}

struct PNG_WRITE {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PNG_WRITE() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The setjmp frame holds nothing that the encoding changes.
bool encode(FILE* file, PNG_WRITE& write, int width, int height, bool rgb,
            const PNG_ROW_FILLER& fill, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(write.png))) {
    return false;
  }
  png_init_io(write.png, file);
  png_set_compression_level(write.png, Z_BEST_SPEED);
  png_set_filter(write.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(write.png, write.info, width, height, 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write.png, write.info);
  for (int r = 0; r < height; r++) {
    fill(r, row.data());
    png_write_row(write.png, row.data());
  }
  png_write_end(write.png, nullptr);
  return true;
}

}  // namespace

bool writePngStream(FILE* file, int width, int height, bool rgb, const PNG_ROW_FILLER& fill,
                    std::string& reason) {
  if (width <= 0 || height <= 0) {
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
  std::vector<png_byte> row(static_cast<size_t>(width) * (rgb ? 3 : 1));
  if (!encode(file, write, width, height, rgb, fill, row)) {
    if (reason.empty()) {
      reason = "PNG encoding failed";
    }
    return false;
  }
  return std::ferror(file) == 0 || (reason = "write error", false);
}

bool writeGreyPng(FILE* file, const FIELD_2D& field, std::string& reason) {
  const int width = field.xRes();
  const int height = field.yRes();
  return writePngStream(
      file, width, height, false,
      [&](int r, uint8_t* bytes) {
        const float* cells = field.data() + static_cast<long long>(height - 1 - r) * width;
        for (int x = 0; x < width; x++) {
          bytes[x] = valueByte(cells[x]);
        }
      },
      reason);
}
