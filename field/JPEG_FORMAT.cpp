// The JPEG reader of readFieldFile: grey or colour through libjpeg with its
// accurate DCT; a file that ends inside its picture is refused.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

#include "BUILTIN_FORMATS.h"

namespace {

struct JPEG_ERROR {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JPEG_ERROR*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings are quiet, but for the end of the file coming inside the picture:
// libjpeg would fill the missing rows with grey and call it a success.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    jpegError(info);
  }
}

struct JPEG_READ {
  jpeg_decompress_struct info;
  bool made = false;
  ~JPEG_READ() {
    if (made) {
      jpeg_destroy_decompress(&info);
    }
  }
};

// Everything the decode changes lives in the caller's frame, out of reach of
// the longjmp. With headerOnly it stops once the size and kind are known.
bool readJpegStream(const FIELD_FILE_REQUEST& request, JPEG_READ& read, JPEG_ERROR& jerr,
                    FIELD_2D& cells, std::vector<JSAMPLE>& row, std::string& error,
                    bool headerOnly) {
  if (setjmp(jerr.jump)) {
    error = std::string("not a readable JPEG (") + jerr.message + ")";
    return false;
  }
  jpeg_create_decompress(&read.info);
  read.made = true;
  jpeg_stdio_src(&read.info, request.file);
  jpeg_read_header(&read.info, TRUE);
  if (read.info.jpeg_color_space == JCS_CMYK || read.info.jpeg_color_space == JCS_YCCK) {
    error = "a CMYK JPEG, which the reader does not read";
    return false;
  }
  read.info.out_color_space = read.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  read.info.dct_method = JDCT_ISLOW;
  if (!checkFieldSize(read.info.image_width, read.info.image_height, request.bytesPerCell, error)) {
    return false;
  }
  if (headerOnly) {
    return true;
  }
  jpeg_start_decompress(&read.info);
  const int width = static_cast<int>(read.info.output_width);
  const int height = static_cast<int>(read.info.output_height);
  const int channels = read.info.output_components;
  cells.resizeAndWipe(width, height);
  row.resize(static_cast<size_t>(width) * channels);
  while (read.info.output_scanline < read.info.output_height) {
    const int r = static_cast<int>(read.info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&read.info, rows, 1);
    float* out = cells.data() + static_cast<size_t>(height - 1 - r) * width;
    for (int x = 0; x < width; x++) {
      out[x] = pixelValue(row.data() + x * channels, channels, false);
    }
  }
  jpeg_finish_decompress(&read.info);
  return true;
}

FIELD_FILE_INFO jpegInfo(int components) {
  FIELD_FILE_INFO info;
  info.format = "JPEG picture";
  info.type = components == 1 ? "8-bit grey" : "8-bit colour";
  info.scaling = "sample / 255";
  info.orientation = "first row at the top";
  info.picture = true;
  return info;
}

// A decode's state, with libjpeg's errors turned into a longjmp to its caller.
struct JPEG_DECODE {
  JPEG_READ read;
  JPEG_ERROR jerr;
  FIELD_2D cells;
  std::vector<JSAMPLE> row;

  JPEG_DECODE() {
    read.info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegError;
    jerr.manager.emit_message = jpegMessage;
    jerr.message[0] = 0;
  }
};

class JPEG_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a JPEG"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    return length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    JPEG_DECODE decode;
    if (!readJpegStream(request, decode.read, decode.jerr, decode.cells, decode.row, reason,
                        false)) {
      return false;
    }
    out.cells = std::move(decode.cells);
    out.info = jpegInfo(decode.read.info.num_components);
    return true;
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    JPEG_DECODE decode;
    if (!readJpegStream(request, decode.read, decode.jerr, decode.cells, decode.row, reason,
                        true)) {
      return false;
    }
    layout.width = static_cast<int>(decode.read.info.image_width);
    layout.height = static_cast<int>(decode.read.info.image_height);
    layout.info = jpegInfo(decode.read.info.num_components);
    return true;
  }
};

}  // namespace

const FIELD_FORMAT& jpegFormat() {
  static const JPEG_FORMAT format;
  return format;
}
