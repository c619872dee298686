// JPEG writing for FIELD_2D through libjpeg: a baseline picture of quality
// 100, the grey level of each cell repeated in red, green and blue, the
// field's last row on top.
#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "FIELD_2D.h"
#include "FIELD_2D_report.h"

namespace {

// libjpeg's standard error manager with an exit that jumps back here, so a
// failed write is reported in this file's own words.
struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void jumpBack(j_common_ptr info) {
  (*info->err->output_message)(info);
  longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Holds no C++ objects, so the jump skips no destructor.
bool compress(jpeg_compress_struct* info, JpegErrors* errors, FILE* file, int width, int height,
              JSAMPLE* pixels) {
  info->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = jumpBack;
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(info);
    return false;
  }
  jpeg_create_compress(info);
  jpeg_stdio_dest(info, file);
  info->image_width = width;
  info->image_height = height;
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, 100, TRUE);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < info->image_height) {
    JSAMPROW row = pixels + 3 * static_cast<size_t>(info->next_scanline) * width;
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return true;
}

}  // namespace

void FIELD_2D::writeJPG(std::string fileName) {
  std::printf(" Writing out JPG file %s\n", fileName.c_str());
  std::fflush(stdout);
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    fieldFail(fieldLocation("writeJPG", __LINE__) + " Could not open file: " + fileName + "\n");

  std::vector<JSAMPLE> pixels(3 * static_cast<size_t>(_totalCells));
  for (int r = 0; r < _yRes; r++) {
    for (int x = 0; x < _xRes; x++) {
      const unsigned char byte = fieldCellToByte((*this)(x, _yRes - 1 - r));
      const size_t at = 3 * (static_cast<size_t>(r) * _xRes + x);
      pixels[at] = pixels[at + 1] = pixels[at + 2] = byte;
    }
  }

  jpeg_compress_struct info;
  JpegErrors errors;
  const bool compressed = compress(&info, &errors, file, _xRes, _yRes, pixels.data());
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!(compressed && flushed && closed))
    fieldFail(fieldLocation("writeJPG", __LINE__) + " Could not write file: " + fileName + "\n");
}
