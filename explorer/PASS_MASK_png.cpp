// The mask's PNG files through libpng. libpng reports errors by longjmp:
// each setjmp sits in a small function that holds no C++ objects, so no
// destructor is ever jumped over, and the error text is kept for the
// message.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "PASS_MASK.h"

namespace {

struct PNG_ERROR {
  char text[256] = "";
};

void onError(png_structp png, png_const_charp message) {
  PNG_ERROR* error = static_cast<PNG_ERROR*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof(error->text), "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct READER {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~READER() {
    if (png != nullptr) {
      png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
  }
};

struct HEADER {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;
  int bitDepth = 0;
  size_t rowBytes = 0;
};

// Reads the header and sets the transforms: 8 or 16 bits per sample, grey
// or RGB, with or without alpha, whatever the file's colour type.
bool readHeader(png_structp png, png_infop info, FILE* file, HEADER* header) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  // no ancillary chunk enters the weights
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->channels = png_get_channels(png, info);
  header->bitDepth = png_get_bit_depth(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

std::string sizeText(long long w, long long h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

struct WRITER {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WRITER() {
    if (png != nullptr) {
      png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
  }
};

bool writeAll(png_structp png, png_infop info, FILE* file, int width, int height, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// A cell in [0, 1] to a byte as FIELD_2D::writePNG maps it: times 255,
// truncated, clamped; NaN gives 0.
png_byte cellByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<png_byte>(scaled);
}

struct FILE_CLOSER {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool readMaskPNG(const std::string& fileName, FIELD_2D& out, std::string& error, int expectedX,
                 int expectedY) {
  std::unique_ptr<FILE, FILE_CLOSER> file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    error = "mask " + fileName + ": cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  png_byte signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = "mask " + fileName + ": not a PNG file";
    return false;
  }
  PNG_ERROR pngError;
  READER reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, onError, onWarning);
  if (reader.png != nullptr) {
    reader.info = png_create_info_struct(reader.png);
  }
  if (reader.info == nullptr) {
    error = "mask " + fileName + ": libpng could not start (out of memory)";
    return false;
  }
  HEADER header;
  if (!readHeader(reader.png, reader.info, file.get(), &header)) {
    error = "mask " + fileName + ": broken PNG (" + pngError.text + ")";
    return false;
  }
  if (expectedX >= 0 && expectedY >= 0 &&
      (header.width != static_cast<png_uint_32>(expectedX) ||
       header.height != static_cast<png_uint_32>(expectedY))) {
    error = "mask " + fileName + ": " + sizeText(header.width, header.height) +
            " pixels, but the field is " + sizeText(expectedX, expectedY);
    return false;
  }
  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  std::vector<png_byte> pixels(header.rowBytes * height);
  std::vector<png_bytep> rows(height);
  for (int r = 0; r < height; r++) {
    rows[r] = pixels.data() + header.rowBytes * r;
  }
  if (!readRows(reader.png, rows.data())) {
    error = "mask " + fileName + ": broken PNG (" + pngError.text + ")";
    return false;
  }
  // grey, grey + alpha: the first sample; RGB, RGBA: the mean of three
  const int colours = header.channels >= 3 ? 3 : 1;
  const int bytes = header.bitDepth == 16 ? 2 : 1;
  const double full = header.bitDepth == 16 ? 65535.0 : 255.0;
  const int stride = header.channels * bytes;
  FIELD_2D cells(width, height);
  for (int y = 0; y < height; y++) {
    const png_byte* row = rows[height - 1 - y];
    for (int x = 0; x < width; x++) {
      const png_byte* pixel = row + static_cast<size_t>(x) * stride;
      double sum = 0;
      for (int c = 0; c < colours; c++) {
        const png_byte* sample = pixel + c * bytes;
        sum += bytes == 2 ? (sample[0] << 8 | sample[1]) : sample[0];
      }
      cells(x, y) = static_cast<float>(sum / (colours * full));
    }
  }
  out = std::move(cells);
  return true;
}

bool PASS_MASK::save(const FIELD_2D& weights, const std::string& fileName, std::string& error) {
  const int width = weights.xRes();
  const int height = weights.yRes();
  if (width <= 0 || height <= 0) {
    error = "mask " + fileName + ": nothing to write (an empty mask)";
    return false;
  }
  std::vector<png_byte> pixels(static_cast<size_t>(width) * height);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; y++) {
    png_bytep row = pixels.data() + static_cast<size_t>(height - 1 - y) * width;
    rows[height - 1 - y] = row;
    for (int x = 0; x < width; x++) {
      row[x] = cellByte(weights(x, y));
    }
  }

  std::string temporary = fileName + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    error = "mask " + fileName + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  temporary = name.data();
  FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    error = "mask " + fileName + ": cannot be written (" + std::strerror(errno) + ")";
    close(descriptor);
    unlink(temporary.c_str());
    return false;
  }
  PNG_ERROR pngError;
  bool written = false;
  {
    WRITER writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, onError, onWarning);
    if (writer.png != nullptr) {
      writer.info = png_create_info_struct(writer.png);
    }
    written = writer.info != nullptr &&
              writeAll(writer.png, writer.info, file, width, height, rows.data());
  }
  written = written && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    unlink(temporary.c_str());
    error = "mask " + fileName + ": cannot be written (" +
            (pngError.text[0] != '\0' ? pngError.text : std::strerror(writeErrno)) + ")";
    return false;
  }
  // mkstemp makes the file 0600; a saved picture is as readable as any other
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temporary.c_str(), 0666 & ~mask);
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    error = "mask " + fileName + ": cannot be written (" + std::strerror(errno) + ")";
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
