/*
 * Reads PNG, JPEG and raw field files into a LOADED_PICTURE of float cells. loadPicture picks the
 * reader by the file's first bytes, and loadPngPicture accepts PNG alone, optionally of a given
 * size. Each reader checks the size before it makes room for the cells, decodes into buffers of
 * its own and fills the caller's picture only once everything has been read. PNG and JPEG rows are
 * turned upside down on the way, raw cells keep their order. The readers give a bare reason, to
 * which the two loaders add the file name.
 */
#include "PICTURE_INPUT.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>
#include <png.h>

#include "MEMORY_GUARD.h"

namespace {

const unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

struct FILE_CLOSER {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
  void operator()(FILE* file) const { std::fclose(file); }
};
using FILE_HANDLE = std::unique_ptr<FILE, FILE_CLOSER>;

// Sizes that a hostile header makes can pass 2^63: they are worked out in
// 128 bits.
std::string decimal(unsigned __int128 value) {
  std::string digits;
  // The body runs at least once, so that 0 gives "0" and not an empty text. std::to_string has no
  // 128 bit form.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value > 0);
  return digits;
}

std::string megabytes(unsigned __int128 bytes) {
  // Rounded up to whole units of 2^20 bytes: 1 byte gives "1 MB" and 1048577 bytes give "2 MB".
  return decimal((bytes + (1 << 20) - 1) >> 20) + " MB";
}

long long availableMemory() {
  FILE_HANDLE file(std::fopen("/proc/meminfo", "r"));
  if (!file) {
    // -1 stands for unknown, and pictureSizeFits then leaves out its memory test.
    return -1;
  }
  std::string text;
  char buffer[4096];
  size_t got;
  // Read until nothing more comes, because files under /proc report a size of 0 and their length
  // cannot be asked for first.
  while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    text.append(buffer, got);
  }
  SYSTEM_MEMORY memory;
  if (!parseMemInfo(text, memory)) {
    return -1;
  }
  return memory.availableBytes;
}

bool checkSize(long long width, long long height, std::string& reason) {
  return pictureSizeFits(width, height, availableMemory(), reason);
}

// ---- PNG ----

struct PNG_READ {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every way out of readPng, also when the info struct was never made; that case passes a
  // null pointer in its place.
  ~PNG_READ() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void pngError(png_structp png, png_const_charp message) {
  // The pointer is the &buffers.message that readPng gave when it made the read struct.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  // libpng requires that its error handler does not return; the jump lands at the setjmp in
  // decodePng.
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Grey value of a pixel of `channels` samples of 8 or 16 bits.
float pixelValue(const png_byte* pixel, int channels, bool sixteen) {
  auto sample = [&](int c) {
    // PNG stores 16 bit samples high byte first: the bytes 0x12, 0x34 give 0x1234 on any machine.
    return sixteen ? static_cast<unsigned>(pixel[2 * c] << 8 | pixel[2 * c + 1]) : pixel[c];
  };
  const double top = sixteen ? 65535.0 : 255.0;
  // One channel is grey and two are grey with alpha; the alpha is ignored, as is the fourth
  // channel below.
  if (channels < 3) {
    return static_cast<float>(sample(0) / top);
  }
  const float ftop = static_cast<float>(top);
  // The plain mean of red, green and blue, without brightness weights: 8 bit (255, 0, 0) gives
  // 1/3.
  return ((sample(0) / ftop + sample(1) / ftop) + sample(2) / ftop) / 3.0f;
}

// What the decode changes lives outside the function that calls setjmp, so
// that a longjmp out of libpng finds it intact and releases it.
struct PNG_BUFFERS {
  int expectedX = -1;  // the size the picture must have, when >= 0
  int expectedY = -1;
  std::string message;
  std::string reason;
  std::vector<float> cells;
  std::vector<png_byte> image;
  std::vector<png_bytep> rows;
};

bool decodePng(FILE* file, PNG_READ& read, PNG_BUFFERS& buffers) {
  std::vector<float>& cells = buffers.cells;
  std::vector<png_byte>& image = buffers.image;
  std::vector<png_bytep>& rows = buffers.rows;
  // Returns 0 when called and non-zero when a libpng error jumps back here. It has to come before
  // the libpng calls below, and this function must still be running when they fail.
  if (setjmp(png_jmpbuf(read.png))) {
    buffers.reason = "a broken PNG (" + buffers.message + ")";
    return false;
  }
  png_init_io(read.png, file);
  // Ancillary chunks are skipped unread: a chunk's length field must not
  // make the decoder allocate what the file does not hold.
  png_set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // Reads the chunks ahead of the pixels, so the chunk setting above has to be in place by now.
  png_read_info(read.png, read.info);
  const png_uint_32 width = png_get_image_width(read.png, read.info);
  const png_uint_32 height = png_get_image_height(read.png, read.info);
  // Both expected sizes must be given for the test to count; with the default -1 any size passes.
  if (buffers.expectedX >= 0 && buffers.expectedY >= 0 &&
      (width != static_cast<png_uint_32>(buffers.expectedX) ||
       height != static_cast<png_uint_32>(buffers.expectedY))) {
    buffers.reason = std::to_string(width) + " x " + std::to_string(height) +
                     " pixels, but the field is " + std::to_string(buffers.expectedX) + " x " +
                     std::to_string(buffers.expectedY);
    return false;
  }
  // Placed before the buffers are sized, so a picture that is too large is refused without
  // allocating for it.
  if (!checkSize(width, height, buffers.reason)) {
    return false;
  }
  const int colorType = png_get_color_type(read.png, read.info);
  const int bitDepth = png_get_bit_depth(read.png, read.info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // Palette indices are not brightness; after this pixelValue sees real colour samples.
    png_set_palette_to_rgb(read.png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    // Stretches small samples to the full 8 bit range: the 2 bit value 2 becomes 170, which
    // pixelValue turns into 2/3. Without it the picture would be nearly black.
    png_set_expand_gray_1_2_4_to_8(read.png);
  }
  const int passes = png_set_interlace_handling(read.png);
  // Has to follow the conversions and come before the queries below, which then describe the
  // converted rows: a palette picture reports 3 channels here, not 1.
  png_read_update_info(read.png, read.info);
  const int channels = png_get_channels(read.png, read.info);
  const bool sixteen = png_get_bit_depth(read.png, read.info) == 16;
  const size_t rowBytes = png_get_rowbytes(read.png, read.info);

  cells.resize(static_cast<size_t>(width) * height);
  // Interlaced pictures need every row at once; the others go row by row.
  const png_uint_32 heldRows = passes > 1 ? height : 1;
  image.resize(rowBytes * heldRows);
  rows.resize(heldRows);
  for (png_uint_32 r = 0; r < heldRows; r++) {
    // These pointers lead into `image`, which must not be resized from here on.
    rows[r] = image.data() + r * rowBytes;
  }
  const int step = channels * (sixteen ? 2 : 1);
  auto convert = [&](png_uint_32 r, const png_byte* row) {
    // PNG counts rows from the top, the cells from the bottom: with height 4, row 0 goes to 3 and
    // row 3 to 0.
    float* out = cells.data() + static_cast<size_t>(height - 1 - r) * width;
    for (png_uint_32 x = 0; x < width; x++) {
      out[x] = pixelValue(row + x * step, channels, sixteen);
    }
  };
  if (passes > 1) {
    // Reads all the interlace passes; a row is complete only after the last one, so converting
    // waits until then.
    png_read_image(read.png, rows.data());
    for (png_uint_32 r = 0; r < height; r++) {
      convert(r, rows[r]);
    }
  } else {
    for (png_uint_32 r = 0; r < height; r++) {
      png_read_row(read.png, rows[0], nullptr);
      // Converted at once, because the next read overwrites the same row buffer.
      convert(r, rows[0]);
    }
  }
  // Reads on to the end chunk, so a file cut off after its pixels is still refused as broken.
  png_read_end(read.png, nullptr);
  return true;
}

bool readPng(FILE* file, LOADED_PICTURE& picture, std::string& error, int expectedX = -1,
             int expectedY = -1) {
  PNG_READ read;
  PNG_BUFFERS buffers;
  buffers.expectedX = expectedX;
  buffers.expectedY = expectedY;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &buffers.message, pngError, pngWarning);
  // The info struct is tried only when the read struct exists, and either one missing ends here.
  if (read.png == nullptr || (read.info = png_create_info_struct(read.png)) == nullptr) {
    error = "out of memory starting the PNG decoder";
    return false;
  }
  if (!decodePng(file, read, buffers)) {
    error = buffers.reason;
    return false;
  }
  const int width = static_cast<int>(png_get_image_width(read.png, read.info));
  const int height = static_cast<int>(png_get_image_height(read.png, read.info));
  // Nothing before this line touches the picture, so a failed decode leaves it as it was. The copy
  // needs the field to hold exactly width x height floats, row after row.
  picture.cells.resizeAndWipe(width, height);
  std::memcpy(picture.cells.data(), buffers.cells.data(), buffers.cells.size() * sizeof(float));
  picture.kind = PICTURE_KIND::PNG;
  return true;
}

// ---- JPEG ----

struct JPEG_ERROR {
  // Must stay the first member: jpegError gets a pointer to this manager and casts it to the whole
  // JPEG_ERROR.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JPEG_ERROR*>(info->err);
  (*info->err->format_message)(info, error->message);
  // libjpeg's error_exit must not return either; this leads back to the setjmp in readJpegStream,
  // with the text already formatted for it.
  std::longjmp(error->jump, 1);
}

// Warnings are quiet, but for the end of the file coming inside the picture:
// libjpeg would fill the missing rows with grey and call it a success.
void jpegMessage(j_common_ptr info, int level) {
  // Negative levels are libjpeg's warnings. The others, such as corrupt data, pass without a word
  // and decoding goes on.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    jpegError(info);
  }
}

struct JPEG_READ {
  jpeg_decompress_struct info;
  // Set only after jpeg_create_decompress returns, so the destructor never destroys a struct that
  // was not set up.
  bool made = false;
  ~JPEG_READ() {
    if (made) {
      jpeg_destroy_decompress(&info);
    }
  }
};

bool readJpegStream(FILE* file, JPEG_READ& read, JPEG_ERROR& jerr, std::vector<float>& cells,
                    std::vector<JSAMPLE>& row, int& width, int& height, std::string& error) {
  // The cells and the row belong to the caller, so a jump back here skips no destructor of theirs
  // and readJpeg still releases them.
  if (setjmp(jerr.jump)) {
    error = std::string("not a readable JPEG (") + jerr.message + ")";
    return false;
  }
  jpeg_create_decompress(&read.info);
  read.made = true;
  jpeg_stdio_src(&read.info, file);
  jpeg_read_header(&read.info, TRUE);
  // Known once the header is read, and refused before any decoding starts.
  if (read.info.jpeg_color_space == JCS_CMYK || read.info.jpeg_color_space == JCS_YCCK) {
    error = "a CMYK JPEG, which the explorer does not read";
    return false;
  }
  // Leaves 1 or 3 channels, the layouts pixelValue tells apart; YCbCr files are converted to RGB
  // by libjpeg.
  read.info.out_color_space = read.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  read.info.dct_method = JDCT_ISLOW;
  if (!checkSize(read.info.image_width, read.info.image_height, error)) {
    return false;
  }
  jpeg_start_decompress(&read.info);
  // The output sizes and component count are settled by jpeg_start_decompress, so they are read
  // only after it.
  width = static_cast<int>(read.info.output_width);
  height = static_cast<int>(read.info.output_height);
  const int channels = read.info.output_components;
  cells.resize(static_cast<size_t>(width) * height);
  row.resize(static_cast<size_t>(width) * channels);
  while (read.info.output_scanline < read.info.output_height) {
    // Taken before the read, because jpeg_read_scanlines moves output_scanline on.
    const int r = static_cast<int>(read.info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&read.info, rows, 1);
    // Upside down as for PNG: the first scanline becomes the last row of cells.
    float* out = cells.data() + static_cast<size_t>(height - 1 - r) * width;
    for (int x = 0; x < width; x++) {
      out[x] = pixelValue(row.data() + x * channels, channels, false);
    }
  }
  jpeg_finish_decompress(&read.info);
  return true;
}

bool readJpeg(FILE* file, LOADED_PICTURE& picture, std::string& error) {
  JPEG_READ read;
  JPEG_ERROR jerr;
  // The error manager has to be in place before jpeg_create_decompress, which can already report
  // an error through it. The two handlers are set after jpeg_std_error, since that fills in the
  // defaults.
  read.info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = jpegError;
  jerr.manager.emit_message = jpegMessage;
  jerr.message[0] = 0;
  std::vector<float> cells;
  std::vector<JSAMPLE> row;
  int width = 0, height = 0;
  if (!readJpegStream(file, read, jerr, cells, row, width, height, error)) {
    return false;
  }
  picture.cells.resizeAndWipe(width, height);
  std::memcpy(picture.cells.data(), cells.data(), cells.size() * sizeof(float));
  picture.kind = PICTURE_KIND::JPEG;
  return true;
}

// ---- raw field ----

bool readRaw(FILE* file, long long length, LOADED_PICTURE& picture, std::string& error) {
  int header[2];
  // A length of -1, for a file whose size could not be found, fails here too.
  if (length < static_cast<long long>(sizeof(header)) ||
      std::fread(header, sizeof(int), 2, file) != 2) {
    error = "neither a PNG, a JPEG nor a field file (too short to hold a width and a height)";
    return false;
  }
  // Widened from int, so that width * height below is worked out in 64 bits.
  const long long width = header[0];
  const long long height = header[1];
  // both below 2^31, so the count fits; its bytes may not fit 64 bits
  const unsigned __int128 expected =
      width > 0 && height > 0
          ? sizeof(header) + static_cast<unsigned __int128>(sizeof(double)) * (width * height)
          : 0;
  // The exact length is what identifies a field file, which has no signature: 2 x 3 cells need 8 +
  // 6 * 8 = 56 bytes, and 55 or 57 are refused.
  if (width <= 0 || height <= 0 || static_cast<unsigned __int128>(length) != expected) {
    error = "neither a PNG, a JPEG nor a field file (a field of " + std::to_string(width) + " x " +
            std::to_string(height) + " cells would be " +
            (width > 0 && height > 0 ? decimal(expected) + " bytes long, not "
                                     : std::string("impossible; the file is ")) +
            std::to_string(length) + (width > 0 && height > 0 ? "" : " bytes long") + ")";
    return false;
  }
  if (!checkSize(width, height, error)) {
    return false;
  }
  std::vector<float> cells(static_cast<size_t>(width * height));
  // The doubles pass through a buffer of 65536, so the field is never held in double precision as
  // a whole.
  std::vector<double> chunk(1 << 16);
  size_t done = 0;
  while (done < cells.size()) {
    // The last round takes what is left: 100000 cells are read as 65536 and then 34464.
    const size_t count = std::min(chunk.size(), cells.size() - done);
    if (std::fread(chunk.data(), sizeof(double), count, file) != count) {
      error = "could not read its cells";
      return false;
    }
    for (size_t i = 0; i < count; i++) {
      // Narrowed to float, and stored in file order without turning the rows round.
      cells[done + i] = static_cast<float>(chunk[i]);
    }
    done += count;
  }
  picture.cells.resizeAndWipe(static_cast<int>(width), static_cast<int>(height));
  std::memcpy(picture.cells.data(), cells.data(), cells.size() * sizeof(float));
  picture.kind = PICTURE_KIND::RAW_FIELD;
  return true;
}

}  // namespace

const char* pictureKindName(PICTURE_KIND kind) {
  switch (kind) {
    case PICTURE_KIND::PNG:
      return "PNG picture";
    case PICTURE_KIND::JPEG:
      return "JPEG picture";
    case PICTURE_KIND::RAW_FIELD:
      return "field file";
  }
  return "";
}

bool pictureSizeFits(long long width, long long height, long long availableBytes,
                     std::string& reason) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) {
    reason = "a picture of " + size + " pixels has no cells";
    return false;
  }
  // Widened before multiplying, so the product cannot overflow for large sizes.
  const unsigned __int128 needed = static_cast<unsigned __int128>(width) *
                                   static_cast<unsigned __int128>(height) * kExplorerBytesPerCell;
  // Cell counts have to fit an int: 50000 x 50000 is 2500000000, above 2147483647, and is refused
  // however much memory there is.
  if (static_cast<unsigned __int128>(width) * static_cast<unsigned __int128>(height) > INT_MAX) {
    reason = "a picture of " + size + " pixels has more cells than the explorer can count (" +
             std::to_string(INT_MAX) + "); it would need " + megabytes(needed) + " of memory";
    return false;
  }
  // A negative amount means unknown and skips the test; 0 is a real amount and refuses any
  // picture.
  if (availableBytes >= 0 && needed > static_cast<unsigned __int128>(availableBytes)) {
    reason = "a picture of " + size + " pixels would need " + megabytes(needed) +
             " of memory, and only " + megabytes(static_cast<unsigned __int128>(availableBytes)) +
             " are free";
    return false;
  }
  return true;
}

bool loadPngPicture(const std::string& fileName, const std::string& what, int expectedX,
                    int expectedY, LOADED_PICTURE& picture, std::string& error) {
  FILE_HANDLE file(std::fopen(fileName.c_str(), "rb"));
  std::string reason;
  bool ok = false;
  unsigned char signature[8] = {0};
  if (!file) {
    reason = std::string("cannot be opened (") + std::strerror(errno) + ")";
  } else if (std::fread(signature, 1, sizeof(signature), file.get()) != sizeof(signature) ||
             std::memcmp(signature, kPngSignature, sizeof(signature)) != 0) {
    reason = "not a PNG file";
  } else {
    // readPng hands the file to libpng from its start, and libpng expects to read the signature
    // itself.
    std::rewind(file.get());
    ok = readPng(file.get(), picture, reason, expectedX, expectedY);
  }
  if (!ok) {
    error = " Cannot read the " + what + " " + fileName + ": " + reason;
  }
  return ok;
}

bool loadPicture(const std::string& fileName, LOADED_PICTURE& picture, std::string& error) {
  FILE_HANDLE file(std::fopen(fileName.c_str(), "rb"));
  std::string reason;
  bool ok = false;
  if (!file) {
    reason = std::string("cannot open it: ") + std::strerror(errno);
  } else {
    unsigned char signature[8] = {0};
    const size_t got = std::fread(signature, 1, sizeof(signature), file.get());
    // Stays -1 when the file cannot be sought. Only readRaw uses the length, so PNG and JPEG files
    // do not depend on it.
    long long length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
      length = std::ftell(file.get());
    }
    // Back to the start after both the signature read and the seek to the end, since each reader
    // begins at the first byte.
    std::rewind(file.get());
    if (got == 8 && std::memcmp(signature, kPngSignature, 8) == 0) {
      ok = readPng(file.get(), picture, reason);
    } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
      ok = readJpeg(file.get(), picture, reason);
    } else {
      // Whatever lacks a PNG or JPEG start comes here, also files under 3 bytes, so readRaw's
      // messages speak for all three formats.
      ok = readRaw(file.get(), length, picture, reason);
    }
  }
  if (!ok) {
    error = " Cannot read " + fileName + ": " + reason;
  }
  return ok;
}
