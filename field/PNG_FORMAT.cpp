// The PNG reader of readFieldFile: every colour type and bit depth through
// libpng, row by row (interlaced pictures whole).
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "BUILTIN_FORMATS.h"

namespace {

const unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Owns libpng's two structs and frees them on every return, also when the info struct could not be
// made.
struct PNG_READ {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PNG_READ() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng requires that an error handler does not return. The text goes into the string given to
// png_create_read_struct, and the jump lands in decodePng's setjmp.
void pngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// Without a handler of its own libpng prints warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// What the decode changes lives outside the function that calls setjmp, so
// that a longjmp out of libpng finds it intact and releases it.
struct PNG_BUFFERS {
  // Checked only when both are set; -1 in either accepts a picture of any size.
  int expectedX = -1;  // the size the picture must have, when >= 0
  int expectedY = -1;
  long long bytesPerCell = 8;
  bool headerOnly = false;  // describe: the size and kind, no pixels
  int width = 0;
  int height = 0;
  std::string message;
  std::string reason;
  FIELD_2D cells;
  std::vector<png_byte> image;
  // Pointers into `image`, which must not be resized once they are set.
  std::vector<png_bytep> rows;
  std::string type;
};

std::string colourTypeName(int colorType, int bitDepth) {
  const std::string depth = std::to_string(bitDepth) + "-bit ";
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return depth + "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return depth + "grey with alpha";
    case PNG_COLOR_TYPE_PALETTE:
      return depth + "palette";
    case PNG_COLOR_TYPE_RGB:
      return depth + "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return depth + "RGBA";
  }
  return depth + "PNG";
}

// Reads the header, checks the size, sets up the conversions and then turns each row into floats
// in buffers.cells. The caller must have made both structs in `read`. False leaves the cause in
// buffers.reason.
bool decodePng(FILE* file, PNG_READ& read, PNG_BUFFERS& buffers) {
  std::vector<png_byte>& image = buffers.image;
  std::vector<png_bytep>& rows = buffers.rows;
  // Returns 0 when first called; an error in any libpng call below comes back here with a nonzero
  // value. No local with a destructor may therefore be alive across those calls.
  if (setjmp(png_jmpbuf(read.png))) {
    buffers.reason = "a broken PNG (" + buffers.message + ")";
    return false;
  }
  png_init_io(read.png, file);
  // Ancillary chunks are skipped unread: a chunk's length field must not
  // make the decoder allocate what the file does not hold.
  png_set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(read.png, read.info);
  const png_uint_32 width = png_get_image_width(read.png, read.info);
  const png_uint_32 height = png_get_image_height(read.png, read.info);
  if (buffers.expectedX >= 0 && buffers.expectedY >= 0 &&
      (width != static_cast<png_uint_32>(buffers.expectedX) ||
       height != static_cast<png_uint_32>(buffers.expectedY))) {
    buffers.reason = std::to_string(width) + " x " + std::to_string(height) +
                     " pixels, but the field is " + std::to_string(buffers.expectedX) + " x " +
                     std::to_string(buffers.expectedY);
    return false;
  }
  // Stands before the pixel buffers are allocated, so a header claiming a huge picture is turned
  // down at no cost in memory.
  if (!checkFieldSize(width, height, buffers.bytesPerCell, buffers.reason)) {
    return false;
  }
  const int colorType = png_get_color_type(read.png, read.info);
  const int bitDepth = png_get_bit_depth(read.png, read.info);
  // Taken before the conversions below, so it names what the file holds, such as "4-bit palette",
  // and not the 8-bit RGB it is expanded to.
  buffers.type = colourTypeName(colorType, bitDepth);
  buffers.width = static_cast<int>(width);
  buffers.height = static_cast<int>(height);
  if (buffers.headerOnly) {
    return true;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // Palette indices become 8-bit RGB, so the conversion below needs no palette case.
    png_set_palette_to_rgb(read.png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    // Spreads small samples over the full byte range: a 4-bit 5 becomes 85, and 15 becomes 255, so
    // dividing by 255 stays right.
    png_set_expand_gray_1_2_4_to_8(read.png);
  }
  // Gives 7 for an interlaced picture and 1 otherwise. It has to be requested before
  // png_read_update_info.
  const int passes = png_set_interlace_handling(read.png);
  // Applies the requested conversions to the info struct; channels, depth and row bytes are read
  // after it because they must describe the converted rows. A 4-bit palette row of 100 pixels
  // grows from 50 bytes to 300.
  png_read_update_info(read.png, read.info);
  const int channels = png_get_channels(read.png, read.info);
  const bool sixteen = png_get_bit_depth(read.png, read.info) == 16;
  const size_t rowBytes = png_get_rowbytes(read.png, read.info);

  buffers.cells.resizeAndWipe(static_cast<int>(width), static_cast<int>(height));
  // Interlaced pictures need every row at once; the others go row by row.
  const png_uint_32 heldRows = passes > 1 ? height : 1;
  image.resize(rowBytes * heldRows);
  rows.resize(heldRows);
  for (png_uint_32 r = 0; r < heldRows; r++) {
    rows[r] = image.data() + r * rowBytes;
  }
  // Bytes from one pixel to the next: 2 for 8-bit grey with alpha, 8 for 16-bit RGBA.
  const int step = channels * (sixteen ? 2 : 1);
  // 8-bit samples through tables filled by pixelValue's own arithmetic: the
  // very floats it gives, without a call a pixel
  float grey[256];
  float channel[256];
  for (int b = 0; b < 256; b++) {
    const png_byte value = static_cast<png_byte>(b);
    grey[b] = pixelValue(&value, 1, false);
    channel[b] = b / 255.0f;
  }
  auto convert = [&](png_uint_32 r, const png_byte* row) {
    // The file starts at the top and the field at the bottom: with height 4, picture row 0 goes to
    // field row 3.
    float* out = buffers.cells.data() + static_cast<size_t>(height - 1 - r) * width;
    if (sixteen) {
      for (png_uint_32 x = 0; x < width; x++) {
        out[x] = pixelValue(row + x * step, channels, sixteen);
      }
    } else if (channels < 3) {
      for (png_uint_32 x = 0; x < width; x++) {
        // Only the first sample counts, so an alpha sample behind it is passed over.
        out[x] = grey[row[x * step]];
      }
    } else {
      for (png_uint_32 x = 0; x < width; x++) {
        const png_byte* pixel = row + x * step;
        // The mean of the three colours, without alpha: 255, 0, 0 gives about 0.333. Another order
        // of additions could round differently from pixelValue.
        out[x] = ((channel[pixel[0]] + channel[pixel[1]]) + channel[pixel[2]]) / 3.0f;
      }
    }
  };
  if (passes > 1) {
    // Runs all passes itself; a row is final only after the last one, so converting waits until it
    // returns.
    png_read_image(read.png, rows.data());
    for (png_uint_32 r = 0; r < height; r++) {
      convert(r, rows[r]);
    }
  } else {
    for (png_uint_32 r = 0; r < height; r++) {
      // The single held row is overwritten each time and must be converted before the next read.
      png_read_row(read.png, rows[0], nullptr);
      convert(r, rows[0]);
    }
  }
  // Reads on to the end chunk, so a file cut off behind its pixels still fails through the setjmp
  // above.
  png_read_end(read.png, nullptr);
  return true;
}

// Shared by describe and readPngStream, so both report a picture in the same words.
FIELD_FILE_INFO pngInfo(const std::string& type) {
  FIELD_FILE_INFO info;
  info.format = "PNG picture";
  info.type = type;
  info.byteOrder = "big-endian";
  info.scaling = "sample / largest sample";
  info.orientation = "first row at the top";
  info.picture = true;
  return info;
}

class PNG_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a PNG"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    return isPngSignature(head, length);
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    return readPngStream(request.file, -1, -1, request.bytesPerCell, out, reason);
  }
  // the header alone: a picture is never read twice to be opened
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    PNG_READ read;
    PNG_BUFFERS buffers;
    buffers.bytesPerCell = request.bytesPerCell;
    buffers.headerOnly = true;
    read.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &buffers.message, pngError, pngWarning);
    // The info struct is tried only once the first struct exists; whichever was made is freed by
    // `read`.
    if (read.png == nullptr || (read.info = png_create_info_struct(read.png)) == nullptr) {
      reason = "out of memory starting the PNG decoder";
      return false;
    }
    if (!decodePng(request.file, read, buffers)) {
      reason = buffers.reason;
      return false;
    }
    layout.width = buffers.width;
    layout.height = buffers.height;
    layout.info = pngInfo(buffers.type);
    return true;
  }
};

}  // namespace

bool isPngSignature(const unsigned char* head, size_t length) {
  // The length is tested first, so memcmp does not run past a short head.
  return length >= sizeof(kPngSignature) &&
         std::memcmp(head, kPngSignature, sizeof(kPngSignature)) == 0;
}

// `out` is filled only after the whole decode has succeeded; a failed read leaves it untouched.
bool readPngStream(FILE* file, int expectedX, int expectedY, long long bytesPerCell,
                   LOADED_FIELD& out, std::string& reason) {
  PNG_READ read;
  PNG_BUFFERS buffers;
  buffers.bytesPerCell = bytesPerCell;
  buffers.expectedX = expectedX;
  buffers.expectedY = expectedY;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &buffers.message, pngError, pngWarning);
  if (read.png == nullptr || (read.info = png_create_info_struct(read.png)) == nullptr) {
    reason = "out of memory starting the PNG decoder";
    return false;
  }
  if (!decodePng(file, read, buffers)) {
    reason = buffers.reason;
    return false;
  }
  // Moved rather than copied, as the buffers end with this call.
  out.cells = std::move(buffers.cells);
  out.info = pngInfo(buffers.type);
  return true;
}

const FIELD_FORMAT& pngFormat() {
  // Made on the first call and shared by all later ones; it holds no state of its own.
  static const PNG_FORMAT format;
  return format;
}
