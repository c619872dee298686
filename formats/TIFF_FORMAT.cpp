// The TIFF reader and writer through libtiff, on the caller's FILE* by
// client callbacks (so a stream without a descriptor works too). Each open
// has its own error and warning handlers: libtiff prints nothing, and its
// first error becomes the reason. Every size the directory gives is checked
// before the cells, a strip or a tile are allocated.
#include "TIFF_FORMAT.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "TIFF_GEOMETRY.h"

namespace {

// Two letters give the byte order and a 16-bit number in that order follows, 42 for a classic TIFF
// and 43 for a BigTIFF, which is why the zero byte changes sides.
const unsigned char kLittleTiff[4] = {'I', 'I', 42, 0};
const unsigned char kBigTiff[4] = {'M', 'M', 0, 42};
const unsigned char kLittleBigTiff[4] = {'I', 'I', 43, 0};
const unsigned char kBigBigTiff[4] = {'M', 'M', 0, 43};

// Bytes written at `at` (from the stream's base).
struct WRITTEN_BYTES {
  long long at = 0;
  std::vector<unsigned char> bytes;
};

// The caller's stream as libtiff sees it: offsets count from `base`, where
// the stream stood when it was opened.
struct TIFF_STREAM {
  // Borrowed from the caller; closeStream leaves it open.
  FILE* file = nullptr;
  // startTiff sets it when writing. OPEN_TIFF leaves it 0, so a reader's offsets count from the
  // start of the stream.
  long long base = 0;
  std::string error;  // libtiff's first error
  // A writer's stream may be write-only, yet libtiff reads back the last
  // directory it wrote to link the next page to it: the latest small
  // writes (directories among them) are kept to answer it.
  bool writing = false;
  // In the order written, oldest at the front. Blocks may overlap, as remember patches the older
  // ones.
  std::deque<WRITTEN_BYTES> recent;
  size_t recentBytes = 0;
  // Writes of up to 4096 bytes are kept, 1 MB of them in all, which is room for 256 of the
  // largest.
  static const size_t kSmallWrite = 1 << 12, kRecentBytes = 1 << 20;

  long long position() const { return static_cast<long long>(ftello(file)) - base; }

  void remember(long long at, const unsigned char* bytes, size_t size) {
    // Runs before the size test below, so a large write updates kept blocks too; otherwise recall
    // could hand back bytes the file no longer holds. With 50 bytes kept from offset 100, a 4-byte
    // write at 146 changes the block's bytes 46 to 49.
    for (WRITTEN_BYTES& kept : recent) {  // a write over kept bytes changes them
      const long long from = std::max(at, kept.at);
      const long long to = std::min(at + static_cast<long long>(size),
                                    kept.at + static_cast<long long>(kept.bytes.size()));
      if (from < to)
        std::memcpy(kept.bytes.data() + (from - kept.at), bytes + (from - at),
                    static_cast<size_t>(to - from));
    }
    // Larger writes, such as strips of pixels, would soon push the directories out of the queue.
    if (size > kSmallWrite)
      return;
    recent.push_back({at, std::vector<unsigned char>(bytes, bytes + size)});
    recentBytes += size;
    // The block just added is at most 4096 bytes, so the loop stops before it reaches that one.
    while (recentBytes > kRecentBytes) {
      recentBytes -= recent.front().bytes.size();
      recent.pop_front();
    }
  }

  // The bytes at the stream's position from what was written, the position
  // moved past them; 0 when they were not kept.
  size_t recall(unsigned char* into, size_t size) {
    const long long at = position();
    // Newest first. The whole request must lie within one block: a kept block of 50 bytes at 100
    // answers 8 bytes at 120 but not 8 bytes at 146.
    for (auto kept = recent.rbegin(); kept != recent.rend(); ++kept) {
      if (at >= kept->at && at + static_cast<long long>(size) <=
                                kept->at + static_cast<long long>(kept->bytes.size())) {
        std::memcpy(into, kept->bytes.data() + (at - kept->at), size);
        // Nothing was read from the file, so the position is moved by hand to where a real read
        // would leave it; libtiff counts on that for its next call.
        return fseeko(file, static_cast<off_t>(size), SEEK_CUR) == 0 ? size : 0;
      }
    }
    return 0;
  }
};

tmsize_t readStream(thandle_t handle, void* buffer, tmsize_t size) {
  auto* stream = static_cast<TIFF_STREAM*>(handle);
  // A writer's stream is not read with fread, as it may not be open for reading. A count of 0 from
  // recall reaches libtiff as a short read, which it treats as an error.
  if (stream->writing)
    return static_cast<tmsize_t>(
        stream->recall(static_cast<unsigned char*>(buffer), static_cast<size_t>(size)));
  return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), stream->file));
}

tmsize_t writeStream(thandle_t handle, void* buffer, tmsize_t size) {
  auto* stream = static_cast<TIFF_STREAM*>(handle);
  // The position has to be taken before fwrite moves it.
  if (stream->writing)
    stream->remember(stream->position(), static_cast<const unsigned char*>(buffer),
                     static_cast<size_t>(size));
  return static_cast<tmsize_t>(std::fwrite(buffer, 1, static_cast<size_t>(size), stream->file));
}

toff_t seekStream(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<TIFF_STREAM*>(handle);
  const long long signedOffset = static_cast<long long>(offset);
  // An absolute offset has the base added, while offsets from the current position or the end are
  // relative already. With base 100, seeking to 8 moves the file to 108 and returns 8. toff_t is
  // unsigned, so the signed copy is what lets a backward relative seek work.
  const long long target = whence == SEEK_SET ? stream->base + signedOffset : signedOffset;
  // An absolute offset too large for a signed number turns negative and lands below the base,
  // where it is refused.
  if ((whence == SEEK_SET && target < stream->base) ||
      fseeko(stream->file, static_cast<off_t>(target), whence) != 0) {
    return static_cast<toff_t>(-1);
  }
  return static_cast<toff_t>(ftello(stream->file) - stream->base);
}

int closeStream(thandle_t) {
  return 0;
}  // the caller owns the stream

toff_t streamSize(thandle_t handle) {
  auto* stream = static_cast<TIFF_STREAM*>(handle);
  // The size is found by seeking to the end, so the position is noted here and put back
  // afterwards: libtiff does not expect a question about the size to move it.
  const off_t at = ftello(stream->file);
  if (at < 0 || fseeko(stream->file, 0, SEEK_END) != 0)
    return 0;
  const off_t end = ftello(stream->file);
  fseeko(stream->file, at, SEEK_SET);
  // Bytes before the base are not part of the TIFF and are not counted.
  return end > stream->base ? static_cast<toff_t>(end - stream->base) : 0;
}

// Returning 0 tells libtiff that the stream cannot be mapped into memory, so it goes through
// readStream.
int mapNothing(thandle_t, void**, toff_t*) {
  return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

const char kStreamName[] = "stream";

int keepError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
  auto* stream = static_cast<TIFF_STREAM*>(user);
  // Later errors are often consequences of the first, so they do not replace it. The text is cut
  // at 511 characters.
  if (stream->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    // the caller names the file: libtiff's name for the stream goes
    const std::string named = std::string(kStreamName) + ": ";
    const char* message =
        std::strncmp(text, named.c_str(), named.size()) == 0 ? text + named.size() : text;
    stream->error = message;
    // The module is put in front unless it is the stream's placeholder name: module "Fax" with
    // message "bad code" gives "Fax: bad code".
    if (module != nullptr && *module != '\0' && std::strcmp(module, kStreamName) != 0) {
      stream->error = std::string(module) + ": " + message;
    }
  }
  return 1;  // handled: libtiff's global handler prints nothing
}

// A nonzero return marks the warning as handled, so libtiff's global handler is not called for it.
int dropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Closing a TIFF opened for writing also flushes what is pending through the callbacks, so the
// TIFF_STREAM must outlive its handle.
struct TIFF_CLOSE {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TIFF_HANDLE = std::unique_ptr<TIFF, TIFF_CLOSE>;

struct OPTIONS_FREE {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// libtiff keeps the address of the stream for its callbacks and error handler, so the stream must
// stay in place until the handle is closed. The options are needed during the open alone and are
// freed on return. A null handle means failure, with the cause in stream.error if libtiff gave
// one.
TIFF_HANDLE openStream(TIFF_STREAM& stream, const char* mode, tmsize_t largestAllocation) {
  std::unique_ptr<TIFFOpenOptions, OPTIONS_FREE> options(TIFFOpenOptionsAlloc());
  if (!options)
    return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &stream);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
  // Caps any single allocation libtiff makes for itself; 0, which startTiff passes, sets no limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), largestAllocation);
  return TIFF_HANDLE(TIFFClientOpenExt(kStreamName, mode, &stream, readStream, writeStream,
                                       seekStream, closeStream, streamSize, mapNothing,
                                       unmapNothing, options.get()));
}

// Empty when there was no error, so it can be appended to a reason without a test; an error "bad
// code" becomes " (bad code)".
std::string libtiffSays(const TIFF_STREAM& stream) {
  return stream.error.empty() ? std::string() : " (" + stream.error + ")";
}

// ---------------------------------------------------------------- reading

// A sample as a double (for the mean of colours) and as a float (grey,
// rounded once).
using SAMPLE_VALUE = double (*)(const unsigned char*);
using GREY_VALUE = float (*)(const unsigned char*);

// No byte swap is needed: libtiff has put decoded samples in the host's order. memcpy serves
// samples that are not aligned for T.
template <typename T>
double sampleAt(const unsigned char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return static_cast<double>(value);
}

// Converts straight to float, because a 64-bit integer taken through double could be rounded
// twice.
template <typename T>
float greyAt(const unsigned char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return static_cast<float>(value);
}

// Both pointers are set together or both stay null; null marks a format and size that are not
// read, which describeLayout tests for.
struct SAMPLE_READERS {
  SAMPLE_VALUE value = nullptr;
  GREY_VALUE grey = nullptr;
};

template <typename T>
SAMPLE_READERS readersOf() {
  return {sampleAt<T>, greyAt<T>};
}

SAMPLE_READERS sampleReaders(uint16_t format, uint16_t bits) {
  if (format == SAMPLEFORMAT_IEEEFP) {
    return bits == 32 ? readersOf<float>() : bits == 64 ? readersOf<double>() : SAMPLE_READERS();
  }
  // Whatever is not signed is taken as unsigned here; describeLayout has already refused formats
  // other than unsigned, signed and float.
  const bool sign = format == SAMPLEFORMAT_INT;
  switch (bits) {
    case 8:
      return sign ? readersOf<int8_t>() : readersOf<uint8_t>();
    case 16:
      return sign ? readersOf<int16_t>() : readersOf<uint16_t>();
    case 32:
      return sign ? readersOf<int32_t>() : readersOf<uint32_t>();
    case 64:
      return sign ? readersOf<int64_t>() : readersOf<uint64_t>();
  }
  return SAMPLE_READERS();
}

// How the first page lays its samples out, from its directory.
struct TIFF_LAYOUT {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK, orientation = ORIENTATION_TOPLEFT;
  int colours = 1;  // 3 for RGB, whose mean is read
  bool tiled = false;
  uint32_t chunkWidth = 0, chunkHeight = 0;  // a tile, or a strip of rows
  uint64_t chunkBytes = 0;                   // of one plane
  SAMPLE_READERS read;
};

// Builds names such as "16-bit unsigned grey", "float32 grey" and "8-bit RGB". Unsigned is left
// unsaid for colour, but signed is still named.
std::string typeName(const TIFF_LAYOUT& layout) {
  const bool colour = layout.colours == 3;
  std::string type = layout.format == SAMPLEFORMAT_IEEEFP ? "float" + std::to_string(layout.bits)
                                                          : std::to_string(layout.bits) + "-bit";
  if (layout.format == SAMPLEFORMAT_UINT && !colour)
    type += " unsigned";
  if (layout.format == SAMPLEFORMAT_INT)
    type += " signed";
  if (colour)
    return type + (layout.samples > 3 ? " RGBA" : " RGB");
  type += layout.samples > 1 ? " grey with extra samples" : " grey";
  // the values are kept as they are: say that they run the other way
  return type + (layout.photometric == PHOTOMETRIC_MINISWHITE ? " (0 is white)" : "");
}

// Fills the layout from the current directory and refuses what the reader cannot turn into cells.
// It must run before checkChunks, which relies on the sample size, planes and chunk size set here.
bool describeLayout(TIFF* tiff, TIFF_LAYOUT& layout, std::string& reason) {
  uint32_t depth = 1;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height)) {
    reason = "its page gives no width or height";
    return false;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout.orientation);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGEDEPTH, &depth);
  // Without the tag the sample count decides: three or more samples are taken as RGB, fewer as
  // grey.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  // The colour mode has to be set before checkChunks asks libtiff for its chunk sizes, since
  // libtiff reports them for upsampled RGB afterwards. YCbCr stored in another way keeps its
  // photometric value and is refused below.
  if (layout.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
      layout.samples == 3 && layout.planar == PLANARCONFIG_CONTIG) {
    // libjpeg turns the colours back into RGB at full resolution
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    layout.photometric = PHOTOMETRIC_RGB;
  }
  if (depth > 1) {
    reason = "its page is a volume " + std::to_string(depth) + " images deep";
    return false;
  }
  // RGB with fewer than three samples fails this test and then the grey test, so it is refused as
  // well.
  if (layout.photometric == PHOTOMETRIC_RGB && layout.samples >= 3) {
    layout.colours = 3;
  } else if (layout.photometric != PHOTOMETRIC_MINISBLACK &&
             layout.photometric != PHOTOMETRIC_MINISWHITE) {
    reason = "its photometric interpretation " + std::to_string(layout.photometric) +
             " is not read (grey, RGB and JPEG's YCbCr are)";
    return false;
  }
  if (layout.samples < 1) {
    reason = "its pixels have no samples";
    return false;
  }
  if (layout.format != SAMPLEFORMAT_UINT && layout.format != SAMPLEFORMAT_INT &&
      layout.format != SAMPLEFORMAT_IEEEFP) {
    reason = "its sample format " + std::to_string(layout.format) +
             " is not read (unsigned, signed integers and floats are)";
    return false;
  }
  layout.read = sampleReaders(layout.format, layout.bits);
  if (layout.read.value == nullptr) {
    reason = "its " + std::to_string(layout.bits) + "-bit " +
             (layout.format == SAMPLEFORMAT_IEEEFP ? "floats" : "samples") +
             " are not read (integers of 8, 16, 32, 64 bits and floats of 32, 64 bits are)";
    return false;
  }
  // Orientations 1 to 4 keep the file's rows as rows and at most flip them; 5 to 8 swap rows and
  // columns, which CHUNK_SCATTER does not do.
  if (layout.orientation < ORIENTATION_TOPLEFT || layout.orientation > ORIENTATION_BOTLEFT) {
    reason = "its orientation " + std::to_string(layout.orientation) +
             (layout.orientation >= ORIENTATION_LEFTTOP && layout.orientation <= ORIENTATION_LEFTBOT
                  ? " (rows down the picture's columns)"
                  : " (not one TIFF defines)") +
             " is not read (1 to 4 are)";
    return false;
  }
  layout.tiled = TIFFIsTiled(tiff) != 0;
  if (layout.tiled) {
    // A tile side of 0 must be refused: readCells advances by it and would loop without end.
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.chunkWidth) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.chunkHeight) || layout.chunkWidth == 0 ||
        layout.chunkHeight == 0) {
      reason = "its tiles have no size";
      return false;
    }
  } else {
    // The tag's default is the largest 32-bit number, meaning the whole picture in one strip, so
    // it is cut to the height: 100 rows give one strip of 100. The lower limit of 1 keeps the step
    // in readCells above 0 when the file says 0.
    uint32_t rows = layout.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    layout.chunkWidth = layout.width;
    layout.chunkHeight = std::max<uint32_t>(1, std::min(rows, layout.height));
  }
  return true;
}

// A tile or strip's cells into the field, one chunk of each plane read.
struct CHUNK_SCATTER {
  const TIFF_LAYOUT& layout;
  FIELD_2D& cells;
  size_t sampleBytes, pixelBytes, rowBytes;
  // These point into readCells' buffers, which are refilled in place, so they hold for each chunk
  // in turn.
  const unsigned char* colour[3];  // first sample of each colour (or grey) in the chunk

  // x0 and y0 are the chunk's first column and row in the file, before any flip.
  void put(uint32_t x0, uint32_t y0) {
    const bool top =
        layout.orientation == ORIENTATION_TOPLEFT || layout.orientation == ORIENTATION_TOPRIGHT;
    const bool mirrored =
        layout.orientation == ORIENTATION_TOPRIGHT || layout.orientation == ORIENTATION_BOTRIGHT;
    // The last chunks may reach past the picture: with 100 rows in tiles of 64, the tile at row 64
    // gives 36 rows.
    const uint32_t rows = std::min(layout.chunkHeight, layout.height - y0);
    const uint32_t columns = std::min(layout.chunkWidth, layout.width - x0);
    for (uint32_t r = 0; r < rows; r++) {
      const uint32_t fileRow = y0 + r;
      // The field's row 0 is the bottom of the picture. In a picture of 100 rows whose first is at
      // the top, file row 0 goes to field row 99.
      const size_t fieldRow = top ? layout.height - 1 - fileRow : fileRow;
      float* row = cells.data() + fieldRow * layout.width;
      // Rows in the buffer are a full chunk width apart, even where fewer columns are copied.
      const size_t at = r * rowBytes;
      for (uint32_t c = 0; c < columns; c++) {
        const size_t sample = at + c * pixelBytes;
        // Grey goes straight to float. Colours are summed as doubles and rounded once at the end:
        // 10, 20 and 40 give 23.33. Samples beyond the third, such as alpha, are left out.
        const float value = layout.colours == 1
                                ? layout.read.grey(colour[0] + sample)
                                : static_cast<float>(((layout.read.value(colour[0] + sample) +
                                                       layout.read.value(colour[1] + sample)) +
                                                      layout.read.value(colour[2] + sample)) /
                                                     3.0);
        const uint32_t column = x0 + c;
        row[mirrored ? layout.width - 1 - column : column] = value;
      }
    }
  }
};

// The bytes of one tile or strip of one plane, checked against the picture
// before anything is allocated: libtiff must agree on them, and the buffers
// may not outgrow eight times the field they fill (or 64 MB), which a
// directory with thousands of samples per pixel would make them.
bool checkChunks(TIFF* tiff, TIFF_LAYOUT& layout, std::string& reason) {
  // With one sample per pixel both planar settings describe the same bytes, so they share one
  // path.
  const bool separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
  const uint64_t pixelBytes =
      static_cast<uint64_t>(layout.bits / 8) * (separate ? 1 : layout.samples);
  layout.chunkBytes = pixelBytes * layout.chunkWidth * layout.chunkHeight;
  // readCells steps through its buffers by the directory's numbers while libtiff fills them by its
  // own, so the two sizes must be equal.
  const uint64_t libtiffBytes = layout.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
  const std::string chunks = std::string(layout.tiled ? "tiles" : "strips") + " of " +
                             std::to_string(layout.chunkWidth) + " x " +
                             std::to_string(layout.chunkHeight) + " pixels";
  const std::string picture = std::to_string(layout.width) + " x " + std::to_string(layout.height);
  // a tile may reach past the picture, but not by more than a tile of 8 Mpixel
  const uint64_t imagePixels = static_cast<uint64_t>(layout.width) * layout.height;
  // A picture of 10 x 10 in tiles of 256 x 256 passes: 65536 pixels are far more than four
  // pictures, but below the floor of 2^23.
  if (libtiffBytes != layout.chunkBytes ||
      static_cast<uint64_t>(layout.chunkWidth) * layout.chunkHeight >
          std::max<uint64_t>(4 * imagePixels, 1u << 23)) {
    reason = "its " + chunks + " do not fit its picture of " + picture;
    return false;
  }
  // With separate planes a buffer is needed for each colour read, one for grey and three for RGB;
  // extra planes are not loaded.
  const uint64_t planes = separate ? static_cast<uint64_t>(layout.colours) : 1;
  const uint64_t fieldBytes = imagePixels * sizeof(float);
  // A 1000 x 1000 picture fills 4,000,000 bytes, eight times which is below the floor of 2^26 =
  // 67,108,864. One strip of it with 100 samples of 8 bits needs 100,000,000 bytes and is refused,
  // as 95 MB in the message.
  if (planes * layout.chunkBytes > std::max<uint64_t>(8 * fieldBytes, uint64_t(1) << 26)) {
    reason = "its " + chunks + " of " + std::to_string(layout.samples) + " samples of " +
             std::to_string(layout.bits) + " bits would need " +
             std::to_string((planes * layout.chunkBytes) >> 20) + " MB each to read a picture of " +
             picture + ", more than the reader takes";
    return false;
  }
  return true;
}

// Reads the picture chunk by chunk into cells, which must already be width by height. checkChunks
// must have passed, as it sets chunkBytes and limits what is allocated here.
bool readCells(TIFF* tiff, const TIFF_LAYOUT& layout, FIELD_2D& cells, std::string& reason) {
  const bool separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
  const size_t sampleBytes = layout.bits / 8;
  // The distance from one pixel's sample to the next in a buffer: 16-bit RGB gives 6 bytes when
  // interleaved and 2 in separate planes.
  const size_t pixelBytes = separate ? sampleBytes : sampleBytes * layout.samples;
  const size_t rowBytes = static_cast<size_t>(layout.chunkWidth) * pixelBytes;
  const uint64_t chunkBytes = layout.chunkBytes;
  const int planes = separate ? layout.colours : 1;
  std::vector<std::vector<unsigned char>> buffers(static_cast<size_t>(planes),
                                                  std::vector<unsigned char>(chunkBytes));
  CHUNK_SCATTER scatter{layout, cells, sampleBytes, pixelBytes, rowBytes, {}};
  for (int c = 0; c < layout.colours; c++) {
    // Interleaved colours share one buffer and start one sample apart, at bytes 0, 2 and 4 for
    // 16-bit RGB; separate planes each start their own buffer.
    scatter.colour[c] = separate ? buffers[static_cast<size_t>(c)].data()
                                 : buffers[0].data() + static_cast<size_t>(c) * sampleBytes;
  }
  for (uint32_t y = 0; y < layout.height; y += layout.chunkHeight) {
    // A strip is as wide as the picture, so for strips this loop runs once.
    for (uint32_t x = 0; x < layout.width; x += layout.chunkWidth) {
      // All planes of the chunk are read before put runs, because the mean needs the three colours
      // together.
      for (int p = 0; p < planes; p++) {
        const uint16_t plane = static_cast<uint16_t>(p);
        unsigned char* into = buffers[static_cast<size_t>(p)].data();
        const tmsize_t size = static_cast<tmsize_t>(chunkBytes);
        // With 100 rows in strips of 64 the second strip needs 36 rows of bytes, while a tile is
        // stored whole even at the edge.
        const uint32_t rows = std::min(layout.chunkHeight, layout.height - y);
        // the last strip holds only the rows left
        const tmsize_t needed = layout.tiled ? size : static_cast<tmsize_t>(rows * rowBytes);
        const tmsize_t got =
            layout.tiled
                ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, plane), into, size)
                : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane), into, size);
        // libtiff returns -1 on failure, which this test catches along with short chunks.
        if (got < needed) {
          reason = std::string("its ") + (layout.tiled ? "tile" : "strip") + " at row " +
                   std::to_string(y) + (layout.tiled ? ", column " + std::to_string(x) : "") +
                   " cannot be read";
          return false;
        }
      }
      scatter.put(x, y);
    }
  }
  return true;
}

std::string orientationName(uint16_t orientation) {
  switch (orientation) {
    case ORIENTATION_TOPRIGHT:
      return "first row at the top, first column at the right";
    case ORIENTATION_BOTRIGHT:
      return "first row at the bottom, first column at the right";
    case ORIENTATION_BOTLEFT:
      return "first row at the bottom";
  }
  return "first row at the top";
}

// The page FILE:N names (1 for the first), made the current directory.
bool choosePage(TIFF* tiff, const std::string& part, tdir_t pages, tdir_t& page,
                std::string& reason) {
  // Leaves the page and the current directory as they were, at page 1.
  if (part.empty())
    return true;
  const std::string pagesText = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  // Nine digits at most fit a long, so stol cannot throw. Signs and spaces are not digits; such a
  // part becomes 0 and is refused like "0".
  const bool digits = part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos;
  const long number = digits ? std::stol(part) : 0;
  if (number < 1) {
    reason = "names a part (" + part + ") of a TIFF, whose parts are its pages 1 to " +
             std::to_string(pages);
    return false;
  }
  // Page numbers count from 1 but libtiff's directories from 0, hence the number less one.
  if (number > static_cast<long>(pages) ||
      !TIFFSetDirectory(tiff, static_cast<tdir_t>(number - 1))) {
    reason = "has no page " + part + " (it has " + pagesText + ")";
    return false;
  }
  page = static_cast<tdir_t>(number);
  return true;
}

std::string sizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

FIELD_FILE_INFO infoOf(TIFF* tiff, const TIFF_LAYOUT& layout, tdir_t page, tdir_t pages,
                       int frames) {
  FIELD_FILE_INFO info;
  info.format = TIFFIsBigTIFF(tiff) ? "BigTIFF" : "TIFF";
  // A single page is not mentioned; page 2 of a five-page file reads "TIFF, page 2 of 5".
  if (pages > 1)
    info.format += ", page " + std::to_string(page) + " of " + std::to_string(pages);
  info.type = typeName(layout);
  info.byteOrder = TIFFIsBigEndian(tiff) ? "big-endian" : "little-endian";
  info.order =
      (layout.tiled ? "tiles of " + std::to_string(layout.chunkWidth) + " x " +
                          std::to_string(layout.chunkHeight)
                    : "strips of " + std::to_string(layout.chunkHeight) + " rows") +
      (layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1 ? ", separate planes" : "");
  info.scaling = "none";
  info.orientation = orientationName(layout.orientation);
  info.picture = false;
  info.frames = frames;
  info.geometry = tiffGeometry(tiff);
  return info;
}

// The file opened through libtiff, its pages counted, and the page to read
// made the current directory: page N of FILE:N, a file of one frame; else
// page frame + 1 of the stack the pages make, which must have page 1's size.
struct OPEN_TIFF {
  // Declared before the handle so that it is destroyed after it: TIFFClose still uses the stream.
  // libtiff holds its address, so an open OPEN_TIFF must not be copied or moved.
  TIFF_STREAM stream;
  TIFF_HANDLE tiff;
  tdir_t pages = 0;
  tdir_t page = 1;  // the current one, from 1
  // The number of pages when no page is named, and 1 for a named page whatever the file holds.
  int frames = 1;

  bool open(const FIELD_FILE_REQUEST& request, int frame, std::string& reason) {
    stream.file = request.file;
    // libtiff's own buffers (raw strips, offset tables) never need more than
    // the file holds, twice over
    const long long length = std::max(request.length, 0LL);
    // The 64 MB added let small files through, and a negative length counts as 0. In the mode, "r"
    // reads and "m" turns memory mapping off.
    tiff = openStream(stream, "rm", static_cast<tmsize_t>(2 * length + (1 << 26)));
    if (!tiff) {
      reason = "a broken TIFF" + libtiffSays(stream);
      return false;
    }
    pages = TIFFNumberOfDirectories(tiff.get());
    // A named page counts as a file of one frame, so inStack accepts frame 0 alone.
    if (!request.part.empty()) {
      frames = 1;
      return choosePage(tiff.get(), request.part, pages, page, reason) && inStack(frame, reason);
    }
    // Checked before the cast below, as frames is an int and tdir_t can hold larger counts.
    if (pages > static_cast<tdir_t>(INT32_MAX)) {
      reason = "its " + std::to_string(pages) + " pages are more frames than the reader counts";
      return false;
    }
    frames = std::max<int>(1, static_cast<int>(pages));
    if (!inStack(frame, reason))
      return false;
    // Page 1 is already the current directory after the open.
    if (frame == 0)
      return true;
    // Page 1's size must be read before TIFFSetDirectory, after which the tags are those of the
    // new page. The pages between are not compared here; describe goes through them all.
    uint32_t width = 0, height = 0, pageWidth = 0, pageHeight = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    page = static_cast<tdir_t>(frame) + 1;
    if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(frame))) {
      reason = "its page " + std::to_string(page) + " cannot be read" + libtiffSays(stream);
      return false;
    }
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &pageWidth);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &pageHeight);
    return sameSize(width, height, pageWidth, pageHeight, reason);
  }

  // The pages of a stack share page 1's size.
  bool sameSize(uint32_t width, uint32_t height, uint32_t pageWidth, uint32_t pageHeight,
                std::string& reason) const {
    if (pageWidth == width && pageHeight == height)
      return true;
    reason = "its page " + std::to_string(page) + " is " + sizeText(pageWidth, pageHeight) +
             " pixels, but page 1 is " + sizeText(width, height) +
             ": the pages of a stack of frames have one size (FILE:" + std::to_string(page) +
             " reads that page alone)";
    return false;
  }

 private:
  bool inStack(int frame, std::string& reason) const {
    if (frame >= 0 && frame < frames)
      return true;
    reason = "it holds " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
             ", and frame " + std::to_string(frame) + " is not one of them (frames count from 0)";
    return false;
  }
};

class TIFF_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a TIFF"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    // Fewer than 4 bytes cannot hold a signature, and memcmp would read past them.
    if (length < 4)
      return false;
    for (const unsigned char* signature : {kLittleTiff, kBigTiff, kLittleBigTiff, kBigBigTiff}) {
      if (std::memcmp(head, signature, 4) == 0)
        return true;
    }
    return false;
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    OPEN_TIFF file;
    if (!file.open(request, request.frame, reason))
      return false;
    TIFF* tiff = file.tiff.get();
    TIFF_LAYOUT layout;
    // The order matters: checkChunks uses the layout describeLayout fills, and both come before
    // the cells are allocated below.
    if (!describeLayout(tiff, layout, reason) || !checkChunks(tiff, layout, reason) ||
        !checkFieldSize(layout.width, layout.height, request.bytesPerCell, reason)) {
      return false;
    }
    FIELD_2D cells(static_cast<int>(layout.width), static_cast<int>(layout.height));
    if (!readCells(tiff, layout, cells, reason)) {
      reason += libtiffSays(file.stream);
      return false;
    }
    // out is changed only once the whole picture has been read, so a failure leaves it as it was.
    out.cells = std::move(cells);
    out.info = infoOf(tiff, layout, file.page, file.pages, file.frames);
    return true;
  }
  // From the directories, no pixel decoded: page 1's layout (or FILE:N's
  // page), and every other page of a stack checked for page 1's size.
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    OPEN_TIFF file;
    if (!file.open(request, 0, reason))
      return false;
    TIFF* tiff = file.tiff.get();
    TIFF_LAYOUT first;
    if (!describeLayout(tiff, first, reason) || !checkChunks(tiff, first, reason))
      return false;
    // Kept because the loop moves file.page on, so that sameSize names the right page in its
    // reason.
    const tdir_t firstPage = file.page;
    // Reading the directories in turn avoids finding each page from the start again. For a named
    // page frames is 1 and the loop does not run.
    for (int frame = 1; frame < file.frames; frame++) {
      file.page = static_cast<tdir_t>(frame) + 1;
      // A page without a size tag keeps 0 here and so fails the comparison.
      uint32_t width = 0, height = 0;
      if (!TIFFReadDirectory(tiff)) {
        reason =
            "its page " + std::to_string(file.page) + " cannot be read" + libtiffSays(file.stream);
        return false;
      }
      TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
      if (!file.sameSize(first.width, first.height, width, height, reason))
        return false;
    }
    if (!fieldSizeFits(first.width, first.height, 1, -1, reason))
      return false;
    layout.width = static_cast<int>(first.width);
    layout.height = static_cast<int>(first.height);
    layout.info = infoOf(tiff, first, firstPage, file.pages, file.frames);
    return true;
  }
};

}  // namespace

// Made on the first call and kept until the program ends, so the reference stays valid.
const FIELD_FORMAT& tiffFormat() {
  static const TIFF_FORMAT format;
  return format;
}

namespace {

// The directory and rows of one page of float32 grey, the field's last row
// at the top; `page` of `pages` when pages > 1.
bool writePage(TIFF* tiff, const FIELD_2D& field, uint32_t page, uint32_t pages,
               std::vector<float>& row, const CELL_GEOMETRY& geometry) {
  // The width must be above 0, since it divides 2^18 bytes into rows: 1000 cells of 4 bytes give
  // strips of 65 rows. Above 65536 cells the division gives 0 and the limit of 1 row takes over.
  const uint32_t width = static_cast<uint32_t>(field.xRes());
  const uint32_t height = static_cast<uint32_t>(field.yRes());
  // strips of about 256 kB
  const uint32_t rowsPerStrip = std::max<uint32_t>(1, (1u << 18) / (4 * width));
  // The tags must be set before the first row, as libtiff refuses to change the layout once
  // writing has begun. The chain stops at the first tag that fails.
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32) &&
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::min(rowsPerStrip, height)) &&
            setTiffGeometry(tiff, geometry);
  if (ok && pages > 1) {
    // The page number, counted from 0, and the page count are 16-bit values in TIFF, so both stop
    // at 65535 in longer stacks; the pages themselves are still written.
    ok = TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
         TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(std::min(page, 65535u)),
                      static_cast<uint16_t>(std::min(pages, 65535u)));
  }
  // libtiff may change the row it is given, so each goes through a copy
  row.resize(width);
  for (uint32_t r = 0; ok && r < height; r++) {
    // The file starts at the top of the picture: with 100 rows, scanline 0 takes the field's row
    // 99.
    const float* cells = field.data() + static_cast<size_t>(height - 1 - r) * width;
    std::copy(cells, cells + width, row.begin());
    // Compared with 1 because libtiff returns -1 on failure, which would count as true.
    ok = TIFFWriteScanline(tiff, row.data(), r, 0) == 1;
  }
  return ok;
}

// The stream to write a TIFF of `bytes` of pixels into from where it
// stands; a BigTIFF when they do not fit a classic one.
TIFF_HANDLE startTiff(TIFF_STREAM& stream, FILE* file, uint64_t bytes, std::string& reason) {
  stream.file = file;
  stream.writing = true;
  // The TIFF starts where the file stands, so it may follow other bytes. A stream without a
  // position is refused, since libtiff goes back to fill in offsets.
  stream.base = ftello(file);
  if (stream.base < 0) {
    reason = std::string("the TIFF cannot be written where the file stands (") +
             std::strerror(errno) + ")";
    return nullptr;
  }
  // a classic TIFF addresses 4 GB; leave room for its directories
  const bool big = bytes > (uint64_t(1) << 32) - (1 << 20);
  // In the mode "8" asks for a BigTIFF and "l" for little-endian bytes. The limit is 2^32 less 1
  // MB: 30000 x 30000 floats take 3.6 billion bytes and stay classic, while 32768 x 32768 take
  // 2^32 and do not.
  TIFF_HANDLE tiff = openStream(stream, big ? "w8l" : "wl", 0);
  if (!tiff)
    reason = "the TIFF cannot be started" + libtiffSays(stream);
  return tiff;
}

bool finishTiff(TIFF_HANDLE& tiff, const TIFF_STREAM& stream, FILE* file, bool ok,
                std::string& reason) {
  // Closed first, because closing may still write to the file; flushing and testing the file
  // before that would miss those bytes.
  tiff.reset();
  if (!ok || std::fflush(file) != 0 || std::ferror(file)) {
    // libtiff's own message is preferred, and errno is the fallback when it gave none.
    reason = "writing the TIFF failed" + (stream.error.empty()
                                              ? " (" + std::string(std::strerror(errno)) + ")"
                                              : libtiffSays(stream));
    return false;
  }
  return true;
}

}  // namespace

bool writeTiff(FILE* file, const FIELD_2D& field, std::string& reason,
               const CELL_GEOMETRY& geometry) {
  TIFF_STREAM stream;
  TIFF_HANDLE tiff = startTiff(stream, file, static_cast<uint64_t>(field.totalCells()) * 4, reason);
  if (!tiff)
    return false;
  std::vector<float> row;
  // TIFFClose reports no result, so the flush is asked for here, where its failure can still be
  // seen.
  const bool ok = writePage(tiff.get(), field, 0, 1, row, geometry) && TIFFFlush(tiff.get()) == 1;
  return finishTiff(tiff, stream, file, ok, reason);
}

bool writeTiffFrames(FILE* file, int frames, const FRAME_SOURCE& source, std::string& reason) {
  FRAME_PULL pull(frames, source);
  FIELD_2D frame;
  // Frame 0 is fetched before the TIFF is started because its size settles whether the stack needs
  // a BigTIFF.
  if (!pull.pull(0, frame, reason))
    return false;
  // each page's directory and strip offsets take well under 4 kB
  const uint64_t pageBytes = static_cast<uint64_t>(frame.totalCells()) * 4 + 4096;
  TIFF_STREAM stream;
  // Frames of 2048 x 2048 count as 16,781,312 bytes each: 255 of them fit a classic TIFF and 256
  // make a BigTIFF.
  TIFF_HANDLE tiff = startTiff(stream, file, pageBytes * static_cast<uint64_t>(frames), reason);
  if (!tiff)
    return false;
  std::vector<float> row;
  const uint32_t pages = static_cast<uint32_t>(frames);
  // TIFFWriteDirectory ends the page and leaves an empty directory, so writePage sets all tags
  // again for the next one. Linking the pages is what makes libtiff read back through recall.
  bool ok = writePage(tiff.get(), frame, 0, pages, row, CELL_GEOMETRY()) &&
            TIFFWriteDirectory(tiff.get()) == 1;
  for (int t = 1; ok && t < frames; t++) {
    if (!pull.pull(t, frame, reason)) {
      // Returns without finishTiff, which would replace the source's reason with one about
      // writing.
      tiff.reset();
      return false;
    }
    ok = writePage(tiff.get(), frame, static_cast<uint32_t>(t), pages, row, CELL_GEOMETRY()) &&
         TIFFWriteDirectory(tiff.get()) == 1;
  }
  return finishTiff(tiff, stream, file, ok, reason);
}
