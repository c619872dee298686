// PNG reading and writing for FIELD_2D through libpng. Reading takes grey,
// grey with alpha, RGB and RGBA pictures (any bit depth, brought to 8 bits by
// libpng) to grey levels in [0, 1], alpha ignored, the picture's bottom row
// becoming field row 0; writing makes an 8-bit grey PNG with the same flip.
//
// libpng reports errors by longjmp; each setjmp sits in a small function of
// its own that holds no C++ objects, so no destructor is ever jumped over.
#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "FIELD_2D.h"
#include "HUGE_PAGES.h"
#include "FIELD_2D_report.h"

namespace {

std::string formatted(const char* format, const std::string& fileName) {
  char line[4096];
  std::snprintf(line, sizeof(line), format, fileName.c_str());
  return line;
}

// Read side ----------------------------------------------------------------

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colorType = 0;
  size_t rowBytes = 0;
};

// Owns the read and info structures for the length of one read.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() {
    if (png != nullptr)
      png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

bool readHeader(png_structp png, png_infop info, FILE* file, PngHeader* header) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  // No ancillary chunk enters the grey levels, so libpng skips them all
  // unread: a chunk whose length field claims up to 2 GiB would otherwise
  // make it allocate and clear that much before the data turns out missing.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // One byte per sample whatever the file holds; a tRNS chunk stays out of
  // the pixels (no alpha channel is added).
  if (bitDepth == 16)
    png_set_strip_16(png);
  if (header->colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_image(png, rows);
  return true;
}

int bytesPerPixel(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 0;
  }
}

const char* colorTypeLine(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return " PNG color type is gray\n";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return " PNG color type is gray with alpha\n";
    case PNG_COLOR_TYPE_RGB:
      return " PNG color type is RGB\n";
    default:
      return " PNG color type is RGB with alpha\n";
  }
}

float pixelValue(const png_byte* pixel, int bytes) {
  if (bytes <= 2)
    return static_cast<float>(pixel[0] / 255.0);
  const float red = pixel[0] / 255.0f;
  const float green = pixel[1] / 255.0f;
  const float blue = pixel[2] / 255.0f;
  return ((red + green) + blue) / 3.0f;
}

// The grey levels of whole pictures: picture row yRes - 1 - y becomes field
// row y. Each byte's level comes from a table filled by pixelValue's own
// arithmetic, so the cells are the very floats pixelValue gives.
void convertRows(const png_bytep* rows, int xRes, int yRes, int bytes, float* data) {
  float grey[256];
  float channel[256];
  for (int b = 0; b < 256; b++) {
    const png_byte value = static_cast<png_byte>(b);
    grey[b] = pixelValue(&value, 1);
    channel[b] = b / 255.0f;
  }
  for (int y = 0; y < yRes; y++) {
    const png_byte* row = rows[yRes - 1 - y];
    float* cells = data + static_cast<size_t>(y) * xRes;
    if (bytes <= 2) {
      for (int x = 0; x < xRes; x++) cells[x] = grey[row[x * bytes]];
    } else {
      for (int x = 0; x < xRes; x++) {
        const png_byte* pixel = row + x * bytes;
        cells[x] = ((channel[pixel[0]] + channel[pixel[1]]) + channel[pixel[2]]) / 3.0f;
      }
    }
  }
}

// Write side ---------------------------------------------------------------

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() {
    if (png != nullptr)
      png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

bool initWrite(png_structp png, FILE* file) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_init_io(png, file);
  return true;
}

bool writeHeader(png_structp png, png_infop info, int width, int height) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  return true;
}

bool writeRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_write_image(png, rows);
  return true;
}

bool writeEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool FIELD_2D::decodePNG(FILE* file, const std::string& fileName, std::string& message,
                         const char** colorLine) {
  png_byte signature[8];
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    message = formatted("[read_png_file] File %s is not recognized as a PNG file\n", fileName);
    return false;
  }

  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (reader.png == nullptr) {
    message = "[read_png_file] png_create_read_struct failed\n";
    return false;
  }
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) {
    message = "[read_png_file] png_create_info_struct failed\n";
    return false;
  }

  PngHeader header;
  if (!readHeader(reader.png, reader.info, file, &header)) {
    message = "[read_png_file] Error during init_io\n";
    return false;
  }
  const uint64_t cells = static_cast<uint64_t>(header.width) * header.height;
  if (header.width > INT_MAX || header.height > INT_MAX || cells > INT_MAX) {
    message = "[read_png_file] File " + fileName +
              " is too large: " + std::to_string(header.width) + " x " +
              std::to_string(header.height) + " pixels\n";
    return false;
  }
  const int bytes = bytesPerPixel(header.colorType);
  if (bytes != 0 && header.rowBytes < static_cast<size_t>(bytes) * header.width) {
    message = "[read_png_file] Error during read_image\n";
    return false;
  }

  // Row buffers are sized before the colour type is judged, as the image is
  // decoded in full first; a row is never shorter than one byte. They are
  // left unfilled: a header of a few bytes may promise gigabytes, and pages
  // the decoder never reaches then cost nothing. A size the system cannot
  // give is refused like one that overflows.
  const std::string tooLarge = "[read_png_file] File " + fileName +
                               " is too large: " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + " pixels\n";
  std::unique_ptr<png_byte[]> pixels(new (std::nothrow) png_byte[header.rowBytes * header.height]);
  if (pixels == nullptr) {
    message = tooLarge;
    return false;
  }
  adviseHugePages(pixels.get(), header.rowBytes * header.height);
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 r = 0; r < header.height; r++) rows[r] = pixels.get() + r * header.rowBytes;
  if (!readRows(reader.png, rows.data())) {
    message = "[read_png_file] Error during read_image\n";
    return false;
  }

  if (bytes == 0) {
    message = " PNG color type " + std::to_string(header.colorType) + " is unsupported! \n";
    return false;
  }

  const int xRes = static_cast<int>(header.width);
  const int yRes = static_cast<int>(header.height);
  float* data = new (std::nothrow) float[cells];
  if (data == nullptr) {
    message = tooLarge;
    return false;
  }
  adviseHugePages(data, sizeof(float) * cells);
  convertRows(rows.data(), xRes, yRes, bytes, data);
  adopt(data, xRes, yRes);
  *colorLine = colorTypeLine(header.colorType);
  return true;
}

bool FIELD_2D::tryReadPNG(FILE* file, const std::string& fileName, std::string& message) {
  const char* colorLine = nullptr;
  return decodePNG(file, fileName, message, &colorLine);
}

void FIELD_2D::readPNG(std::string fileName) {
  std::printf(" Reading in PNG file %s\n", fileName.c_str());
  std::fflush(stdout);
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr)
    fieldFail(formatted("[read_png_file] File %s could not be opened for reading\n", fileName));
  std::string message;
  const char* colorLine = nullptr;
  const bool ok = decodePNG(file, fileName, message, &colorLine);
  std::fclose(file);
  if (!ok)
    fieldFail(message);
  std::fputs(colorLine, stdout);
  std::fflush(stdout);
}

void FIELD_2D::writePNG(std::string fileName) {
  std::printf(" Writing out PNG file %s\n", fileName.c_str());
  std::fflush(stdout);

  // Picture row r holds field row _yRes - 1 - r. A field without columns
  // gets no row table: libpng refuses its header before any row is needed,
  // and a raw file may give such a field 2^31 - 1 rows.
  const size_t width = static_cast<size_t>(_xRes);
  const int height = _xRes > 0 ? _yRes : 0;
  std::vector<png_byte> pixels(width * height);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; y++) {
    png_bytep row = pixels.data() + (_yRes - 1 - y) * width;
    rows[_yRes - 1 - y] = row;
    for (int x = 0; x < _xRes; x++) row[x] = fieldCellToByte((*this)(x, y));
  }

  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    fieldFail(formatted("[write_png_file] File %s could not be opened for writing\n", fileName));

  std::string failure;
  {
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png == nullptr)
      failure = "[write_png_file] png_create_write_struct failed\n";
    else if ((writer.info = png_create_info_struct(writer.png)) == nullptr)
      failure = "[write_png_file] png_create_info_struct failed\n";
    else if (!initWrite(writer.png, file))
      failure = "[write_png_file] Error during init_io\n";
    else if (!writeHeader(writer.png, writer.info, _xRes, _yRes))
      failure = "[write_png_file] Error during writing header\n";
    else if (!writeRows(writer.png, rows.data()))
      failure = "[write_png_file] Error during writing bytes\n";
    else if (!writeEnd(writer.png))
      failure = "[write_png_file] Error during end of write\n";
  }
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (failure.empty() && !(flushed && closed))
    failure = formatted("[write_png_file] File %s could not be written\n", fileName);
  if (!failure.empty())
    fieldFail(failure);
}
