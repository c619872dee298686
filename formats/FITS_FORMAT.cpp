// The FITS reader and writer over cfitsio. Before cfitsio opens a file the
// reader walks its headers by hand and refuses tile-compressed images whose
// keywords cfitsio would divide by zero with; before it allocates it checks
// that the data the header promises lie in the file.
#include "FITS_FORMAT.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <fitsio.h>

#include "FITS_WCS.h"

namespace {

// FITS files come in blocks of 2880 bytes.
const size_t kFitsBlockBytes = 2880;

// cfitsio keeps its error messages on one stack for the whole process.
std::mutex& fitsLock() {
  static std::mutex lock;
  return lock;
}

// cfitsio's words for a status, with the first message it stacked when that
// says more; the stack is emptied for the next call.
std::string fitsError(int status) {
  char text[FLEN_STATUS] = {0};
  fits_get_errstatus(status, text);
  std::string reason = text;
  char message[FLEN_ERRMSG] = {0};
  std::string detail;
  while (fits_read_errmsg(message) != 0) {
    if (detail.empty()) {
      detail = message;
    }
  }
  // cfitsio ends some messages with a colon before the next, the file name
  while (!detail.empty() &&
         (detail.back() == ' ' || detail.back() == '\n' || detail.back() == ':')) {
    detail.pop_back();
  }
  if (!detail.empty() && detail != reason) {
    reason += ": " + detail;
  }
  return "cfitsio: " + reason;
}

// One open fitsfile, closed whatever happens.
struct FITS_FILE {
  fitsfile* file = nullptr;
  FITS_FILE() = default;
  FITS_FILE(const FITS_FILE&) = delete;
  FITS_FILE& operator=(const FITS_FILE&) = delete;
  ~FITS_FILE() { close(); }
  // The status of the close, which for a written file is its last flush.
  int close() {
    int status = 0;
    if (file != nullptr) {
      fits_close_file(file, &status);
      file = nullptr;
    }
    return status;
  }
};

std::string bitpixName(int bitpix) {
  switch (bitpix) {
    case BYTE_IMG:
      return "8-bit unsigned integer";
    case SHORT_IMG:
      return "16-bit integer";
    case LONG_IMG:
      return "32-bit integer";
    case LONGLONG_IMG:
      return "64-bit integer";
    case FLOAT_IMG:
      return "32-bit float";
    case DOUBLE_IMG:
      return "64-bit float";
  }
  return "unknown";
}

// A keyword number as a person writes it: 2, 32768, 0.5, 1e-06.
std::string numberText(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.15g", value);
  return text;
}

// The HDU's BSCALE and BZERO in words, "none" when both are absent or 1 and 0.
std::string scalingOf(fitsfile* file) {
  double scale = 1.0;
  double zero = 0.0;
  int status = 0;
  if (fits_read_key(file, TDOUBLE, "BSCALE", &scale, nullptr, &status) != 0) {
    scale = 1.0;
  }
  status = 0;
  if (fits_read_key(file, TDOUBLE, "BZERO", &zero, nullptr, &status) != 0) {
    zero = 0.0;
  }
  fits_clear_errmsg();
  if (scale == 1.0 && zero == 0.0) {
    return "none";
  }
  return "BSCALE " + numberText(scale) + ", BZERO " + numberText(zero);
}

// The HDU's EXTNAME, empty when it has none.
std::string extensionName(fitsfile* file) {
  char name[FLEN_VALUE] = {0};
  int status = 0;
  if (fits_read_key(file, TSTRING, "EXTNAME", name, nullptr, &status) != 0) {
    fits_clear_errmsg();
    return "";
  }
  return name;
}

std::string axesText(int naxis, const LONGLONG* axes) {
  std::string text;
  for (int i = 0; i < naxis; i++) {
    text += (i > 0 ? " x " : "") + std::to_string(axes[i]);
  }
  return text;
}

// The largest number of axes looked at; FITS allows 999, and an image with
// more than this many is refused as what it is, an image of many axes.
const int kLargestAxes = 9;

// The image found in the file: its HDU (1 = primary) and shape.
struct FITS_IMAGE {
  int hdu = 0;
  int bitpix = 0;
  int naxis = 0;
  LONGLONG axes[kLargestAxes] = {0};
};

// Moves to the first HDU holding an image with cells; false with the reason
// when the file has none, or when cfitsio fails on the way.
bool findImage(fitsfile* file, FITS_IMAGE& image, std::string& reason) {
  int images = 0;
  for (int hdu = 1;; hdu++) {
    int status = 0;
    int type = 0;
    if (fits_movabs_hdu(file, hdu, &type, &status) != 0) {
      if (status == END_OF_FILE && hdu > 1) {
        fits_clear_errmsg();
        reason = "it holds no image: none of its " + std::to_string(hdu - 1) + " HDU" +
                 (hdu > 2 ? "s" : "") + " is an image with cells (" + std::to_string(images) +
                 " empty image HDU" + (images == 1 ? "" : "s") + ", " +
                 std::to_string(hdu - 1 - images) + " table" + (hdu - 1 - images == 1 ? "" : "s") +
                 ")";
      } else {
        reason = "a broken FITS file (HDU " + std::to_string(hdu) + ": " + fitsError(status) + ")";
      }
      return false;
    }
    if (type != IMAGE_HDU) {
      continue;
    }
    images++;
    int naxis = 0;
    int bitpix = 0;
    if (fits_get_img_paramll(file, kLargestAxes, &bitpix, &naxis, image.axes, &status) != 0) {
      reason = "a broken FITS file (HDU " + std::to_string(hdu) + ": " + fitsError(status) + ")";
      return false;
    }
    if (naxis > kLargestAxes) {
      reason = "HDU " + std::to_string(hdu) + " is an image of " + std::to_string(naxis) +
               " axes, not a 2-D image";
      return false;
    }
    bool cells = naxis > 0;
    for (int i = 0; i < naxis; i++) {
      cells = cells && image.axes[i] > 0;
    }
    if (cells) {
      image.hdu = hdu;
      image.bitpix = bitpix;
      image.naxis = naxis;
      return true;
    }
  }
}

// The frames of the image: 1 for a 2-D image, NAXIS3 for a cube (axes of
// length 1 beyond these are left out); false with the reason for 1-D
// images and images of more axes.
bool framesOf(const FITS_IMAGE& image, long long& frames, std::string& reason) {
  const std::string where =
      image.hdu == 1 ? "its image" : "the image in HDU " + std::to_string(image.hdu);
  if (image.naxis == 1) {
    reason =
        where + " is 1-D (" + std::to_string(image.axes[0]) + " values), not a 2-D image or a cube";
    return false;
  }
  frames = image.naxis >= 3 ? image.axes[2] : 1;
  for (int i = 3; i < image.naxis; i++) {
    if (image.axes[i] != 1) {
      reason = where + " has " + std::to_string(image.naxis) + " axes (" +
               axesText(image.naxis, image.axes) + "), not a 2-D image or a cube";
      return false;
    }
  }
  if (frames > INT_MAX) {
    reason = where + " is a cube of " + std::to_string(frames) +
             " frames, more than the reader can count";
    return false;
  }
  return true;
}

// Bytes per element of a table column's type code (TBYTE, TSHORT, ...);
// 8, the largest, for any other.
LONGLONG elementBytes(int typeCode) {
  switch (typeCode < 0 ? -typeCode : typeCode) {
    case TBIT:
    case TBYTE:
    case TSBYTE:
    case TLOGICAL:
    case TSTRING:
      return 1;
    case TSHORT:
    case TUSHORT:
      return 2;
    case TINT32BIT:
    case TUINT:
    case TFLOAT:
      return 4;
  }
  return 8;
}

// A tile-compressed image keeps its tiles in a binary table whose heap
// follows the rows. cfitsio allocates each tile's buffer from the lengths
// the table gives, so the table, the heap and every tile must lie in the
// file before it is asked to read, and a tile may not exceed the image.
bool compressedTilesFit(fitsfile* file, const FITS_IMAGE& image, LONGLONG dataStart,
                        long long fileLength, std::string& reason) {
  int status = 0;
  LONGLONG rowBytes = 0;
  LONGLONG rows = 0;
  LONGLONG heapBytes = 0;
  if (fits_read_key(file, TLONGLONG, "NAXIS1", &rowBytes, nullptr, &status) != 0 ||
      fits_read_key(file, TLONGLONG, "NAXIS2", &rows, nullptr, &status) != 0 ||
      fits_read_key(file, TLONGLONG, "PCOUNT", &heapBytes, nullptr, &status) != 0) {
    reason = "a broken compressed FITS image (" + fitsError(status) + ")";
    return false;
  }
  const unsigned __int128 tableEnd = static_cast<unsigned __int128>(dataStart) +
                                     static_cast<unsigned __int128>(rowBytes) * rows + heapBytes;
  // a row holds at least one tile's descriptor of 8 bytes
  if (rowBytes < 8 || rows < 1 || heapBytes < 0 || rows > fileLength ||
      tableEnd > static_cast<unsigned __int128>(fileLength)) {
    reason = "the compressed image's table of " + std::to_string(rows) + " tiles and its " +
             std::to_string(heapBytes) + "-byte heap do not fit the file of " +
             std::to_string(fileLength) + " bytes";
    return false;
  }
  for (int axis = 1; axis <= image.naxis; axis++) {
    LONGLONG tile = 1;
    const std::string key = "ZTILE" + std::to_string(axis);
    status = 0;
    if (fits_read_key(file, TLONGLONG, key.c_str(), &tile, nullptr, &status) != 0) {
      fits_clear_errmsg();
      continue;  // absent: cfitsio takes whole rows
    }
    if (tile < 1 || tile > image.axes[axis - 1]) {
      reason = "the compressed image's " + key + " = " + std::to_string(tile) +
               " does not fit its axis of " + std::to_string(image.axes[axis - 1]);
      return false;
    }
  }
  int columns = 0;
  status = 0;
  fits_get_num_cols(file, &columns, &status);
  for (int column = 1; column <= columns && status == 0; column++) {
    int typeCode = 0;
    LONGLONG repeat = 0;
    LONGLONG width = 0;
    if (fits_get_coltypell(file, column, &typeCode, &repeat, &width, &status) != 0 ||
        typeCode >= 0) {
      continue;  // a column of fixed length lies in the rows
    }
    for (LONGLONG row = 1; row <= rows; row++) {
      LONGLONG length = 0;
      LONGLONG offset = 0;
      if (fits_read_descriptll(file, column, row, &length, &offset, &status) != 0) {
        break;
      }
      const unsigned __int128 end = static_cast<unsigned __int128>(offset) +
                                    static_cast<unsigned __int128>(length) *
                                        static_cast<unsigned __int128>(elementBytes(typeCode));
      if (length < 0 || offset < 0 || end > static_cast<unsigned __int128>(heapBytes)) {
        reason = "tile " + std::to_string(row) + " of the compressed image lies outside its " +
                 std::to_string(heapBytes) + "-byte heap";
        return false;
      }
    }
  }
  if (status != 0) {
    reason = "a broken compressed FITS image (" + fitsError(status) + ")";
    return false;
  }
  return true;
}

// The header must not promise more data than the file holds: the check
// comes before the cells are allocated.
bool dataFits(fitsfile* file, const FITS_IMAGE& image, long long fileLength, std::string& reason) {
  if (fileLength < 0) {
    return true;
  }
  int status = 0;
  LONGLONG headStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  if (fits_get_hduaddrll(file, &headStart, &dataStart, &dataEnd, &status) != 0) {
    reason = "a broken FITS file (" + fitsError(status) + ")";
    return false;
  }
  if (fits_is_compressed_image(file, &status)) {
    return compressedTilesFit(file, image, dataStart, fileLength, reason);
  }
  unsigned __int128 bytes = static_cast<unsigned>(std::abs(image.bitpix) / 8);
  const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 62;
  for (int i = 0; i < image.naxis && bytes < limit; i++) {
    bytes *= static_cast<unsigned __int128>(image.axes[i]);
  }
  const unsigned __int128 end = static_cast<unsigned __int128>(dataStart) + bytes;
  if (end > static_cast<unsigned __int128>(fileLength)) {
    reason = "the header promises an image of " + axesText(image.naxis, image.axes) +
             " at BITPIX " + std::to_string(image.bitpix) + " (" +
             (bytes < limit ? std::to_string(static_cast<unsigned long long>(bytes))
                            : std::string("more than 2^62")) +
             " bytes from byte " + std::to_string(dataStart) + "), but the file is only " +
             std::to_string(fileLength) + " bytes long";
    return false;
  }
  return true;
}

// A header's cards as this reader reads them before cfitsio does: the
// keyword, and the value without its comment.
struct FITS_CARDS {
  std::vector<std::pair<std::string, std::string>> cards;
  bool has(const std::string& keyword, std::string& value) const {
    for (const auto& card : cards) {
      if (card.first == keyword) {
        value = card.second;
        return true;
      }
    }
    return false;
  }
  // An integer keyword; `fallback` when absent, false when not an integer.
  bool integer(const std::string& keyword, long long fallback, long long& value) const {
    std::string text;
    if (!has(keyword, text)) {
      value = fallback;
      return true;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0';
  }
};

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads the header at `offset` up to its END card; false when the file ends
// first. `end` is the offset after the header's last block.
bool readCards(FILE* file, long long offset, FITS_CARDS& header, long long& end) {
  if (std::fseek(file, offset, SEEK_SET) != 0) {
    return false;
  }
  char block[kFitsBlockBytes];
  for (long long at = offset;; at += kFitsBlockBytes) {
    if (std::fread(block, 1, sizeof(block), file) != sizeof(block)) {
      return false;
    }
    for (size_t c = 0; c < sizeof(block); c += 80) {
      const std::string card(block + c, 80);
      const std::string keyword = trimmed(card.substr(0, 8));
      // cfitsio ends a header at "END" followed by any sign that cannot go
      // on a keyword ("END   #" too): this walk must end where it does
      const char after = card[3];
      if (card.compare(0, 3, "END") == 0 && !std::isupper(static_cast<unsigned char>(after)) &&
          !std::isdigit(static_cast<unsigned char>(after)) && after != '_' && after != '-') {
        end = at + static_cast<long long>(kFitsBlockBytes);
        return true;
      }
      if (card.compare(8, 2, "= ") == 0) {
        std::string value = card.substr(10);
        // numbers and logicals, the only values looked at, have no quotes
        if (value.find('\'') == std::string::npos) {
          value = value.substr(0, value.find('/'));
        }
        header.cards.emplace_back(keyword, trimmed(value));
      }
    }
  }
}

// The bytes of an HDU's data, padding left out; false when the header's
// sizes are not numbers or overflow.
bool dataBytes(const FITS_CARDS& header, bool primary, unsigned __int128& bytes) {
  long long bitpix = 0;
  long long naxis = 0;
  long long pcount = 0;
  long long gcount = 1;
  if (!header.integer("BITPIX", 0, bitpix) || !header.integer("NAXIS", 0, naxis) ||
      !header.integer("PCOUNT", 0, pcount) || !header.integer("GCOUNT", 1, gcount) || naxis < 0 ||
      naxis > 999 || pcount < 0 || gcount < 0 || bitpix < -64 || bitpix > 64) {
    return false;
  }
  if (naxis == 0) {
    bytes = 0;
    return true;
  }
  const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 62;
  unsigned __int128 cells = 1;
  for (long long n = 1; n <= naxis; n++) {
    long long length = 0;
    if (!header.integer("NAXIS" + std::to_string(n), 0, length) || length < 0) {
      return false;
    }
    // random groups: NAXIS1 = 0 in the primary header
    if (!(primary && n == 1 && length == 0)) {
      cells = std::min(cells * static_cast<unsigned __int128>(length), limit);
    }
  }
  bytes = static_cast<unsigned __int128>(bitpix < 0 ? -bitpix : bitpix) / 8 * gcount *
          (std::min(cells, limit) + static_cast<unsigned __int128>(pcount));
  return bytes < limit;
}

// A tile-compressed image's own keywords, which cfitsio divides by as it
// moves to the HDU: each given once, every axis, tile, block size and bytes
// per pixel at least 1.
bool compressionKeywordsSound(const FITS_CARDS& header, int hdu, std::string& reason) {
  std::string zimage;
  if (!header.has("ZIMAGE", zimage) || zimage != "T") {
    return true;
  }
  const std::string where = "the compressed image in HDU " + std::to_string(hdu);
  for (size_t i = 0; i < header.cards.size(); i++) {
    const std::string& keyword = header.cards[i].first;
    for (size_t j = 0; j < i && keyword[0] == 'Z'; j++) {
      if (header.cards[j].first == keyword) {
        reason = where + " gives " + keyword + " twice";
        return false;
      }
    }
  }
  auto atLeastOne = [&](const std::string& key) {
    long long length = 1;
    if (header.integer(key, 1, length) && length >= 1) {
      return true;
    }
    std::string text;
    header.has(key, text);
    reason = where + " gives " + key + " = " + text + ", not a length of at least 1";
    return false;
  };
  long long axes = 0;
  if (!header.integer("ZNAXIS", 0, axes) || axes < 1 || axes > 999) {
    reason = where + " has no number of axes (ZNAXIS) from 1 to 999";
    return false;
  }
  for (long long n = 1; n <= axes; n++) {
    if (!atLeastOne("ZNAXIS" + std::to_string(n)) || !atLeastOne("ZTILE" + std::to_string(n))) {
      return false;
    }
  }
  for (int n = 1; n <= 99; n++) {
    std::string name;
    if (header.has("ZNAME" + std::to_string(n), name) &&
        (name.find("BLOCKSIZE") != std::string::npos ||
         name.find("BYTEPIX") != std::string::npos) &&
        !atLeastOne("ZVAL" + std::to_string(n))) {
      return false;
    }
  }
  return true;
}

// Walks the file's headers by hand before cfitsio reads any: cfitsio divides
// by a compressed image's tile sizes as it moves to its HDU, so they are
// checked here. A file that ends before a header's END ends the walk:
// cfitsio then stops there with its own error; a header whose sizes are
// not numbers is refused.
bool headersSound(FILE* file, long long fileLength, std::string& reason) {
  if (file == nullptr) {
    return true;
  }
  long long offset = 0;
  for (int hdu = 1; offset < fileLength; hdu++) {
    FITS_CARDS header;
    long long end = 0;
    unsigned __int128 bytes = 0;
    if (!readCards(file, offset, header, end)) {
      break;
    }
    // cfitsio reads a size it cannot parse as it sees fit and goes on to
    // the HDUs after, which this walk could then not check
    if (!dataBytes(header, hdu == 1, bytes)) {
      reason = "the header of HDU " + std::to_string(hdu) +
               " gives sizes (BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT) that are not whole numbers "
               "in range";
      return false;
    }
    if (!compressionKeywordsSound(header, hdu, reason)) {
      return false;
    }
    const unsigned __int128 next =
        static_cast<unsigned __int128>(end) +
        (bytes + kFitsBlockBytes - 1) / kFitsBlockBytes * kFitsBlockBytes;
    if (next >= static_cast<unsigned __int128>(fileLength)) {
      break;
    }
    offset = static_cast<long long>(next);
  }
  std::rewind(file);
  return true;
}

// The file opened by cfitsio at its first image, checked: its headers,
// its shape, its data within the file.
struct OPEN_IMAGE {
  FITS_FILE fits;
  FITS_IMAGE image;
  long long frames = 1;
};

bool openImage(const FIELD_FILE_REQUEST& request, OPEN_IMAGE& open, std::string& reason) {
  if (!headersSound(request.file, request.length, reason)) {
    return false;
  }
  int status = 0;
  // The disk-file opener takes the name as it is: brackets and other signs
  // of cfitsio's extended file names are not parsed.
  if (fits_open_diskfile(&open.fits.file, request.fileName.c_str(), READONLY, &status) != 0) {
    open.fits.file = nullptr;
    reason = "a broken FITS file (" + fitsError(status) + ")";
    return false;
  }
  return findImage(open.fits.file, open.image, reason) &&
         framesOf(open.image, open.frames, reason) &&
         dataFits(open.fits.file, open.image, request.length, reason);
}

FIELD_FILE_INFO infoOf(const OPEN_IMAGE& open) {
  FIELD_FILE_INFO info;
  info.format = "FITS";
  info.type =
      "BITPIX " + std::to_string(open.image.bitpix) + " (" + bitpixName(open.image.bitpix) + ")";
  if (open.image.hdu > 1) {
    const std::string name = extensionName(open.fits.file);
    info.type += ", in HDU " + std::to_string(open.image.hdu) + " (extension " +
                 std::to_string(open.image.hdu - 1) + (name.empty() ? "" : ", " + name) + ")";
  }
  info.byteOrder = "big-endian";
  info.scaling = scalingOf(open.fits.file);
  info.orientation = "first row at the bottom";
  info.picture = false;
  info.frames = static_cast<int>(open.frames);
  info.geometry = fitsGeometry(open.fits.file);
  return info;
}

// "it holds 4 frames, and frame 9 is not one of them", as the field
// library says it of a frame past the end it finds after a read.
std::string frameOutside(long long frames, long long frame) {
  return "it holds " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
         ", and frame " + std::to_string(frame) + " is not one of them (frames count from 0)";
}

bool readFits(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out, std::string& reason) {
  std::lock_guard<std::mutex> hold(fitsLock());
  OPEN_IMAGE open;
  if (!openImage(request, open, reason)) {
    return false;
  }
  const long long width = open.image.axes[0];
  const long long height = open.image.axes[1];
  if (!checkFieldSize(width, height, request.bytesPerCell, reason)) {
    return false;
  }
  if (request.frame < 0 || request.frame >= open.frames) {
    reason = frameOutside(open.frames, request.frame);
    return false;
  }
  FIELD_2D cells(static_cast<int>(width), static_cast<int>(height));
  // The frame's first pixel: (1, 1, frame + 1, 1, ...). cfitsio applies
  // BSCALE and BZERO and puts the null value in BLANK cells (and keeps the
  // NaN cells of float images NaN).
  LONGLONG first[kLargestAxes];
  std::fill(first, first + kLargestAxes, 1);
  first[2] = request.frame + 1;
  float blank = std::numeric_limits<float>::quiet_NaN();
  int anyBlank = 0;
  int status = 0;
  if (fits_read_pixll(open.fits.file, TFLOAT, first, static_cast<LONGLONG>(width) * height, &blank,
                      cells.data(), &anyBlank, &status) != 0) {
    reason = "could not read the image's cells (" + fitsError(status) + ")";
    if (request.length > 0 && request.length % static_cast<long long>(kFitsBlockBytes) != 0) {
      // cfitsio reads whole blocks, so a file cut in its padding fails here
      reason += "; the file is " + std::to_string(request.length) +
                " bytes long, not a whole number of 2880-byte blocks";
    }
    return false;
  }
  out.cells = std::move(cells);
  out.info = infoOf(open);
  return true;
}

bool describeFits(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                  std::string& reason) {
  std::lock_guard<std::mutex> hold(fitsLock());
  OPEN_IMAGE open;
  if (!openImage(request, open, reason) ||
      !fieldSizeFits(open.image.axes[0], open.image.axes[1], 1, -1, reason)) {
    return false;
  }
  layout.width = static_cast<int>(open.image.axes[0]);
  layout.height = static_cast<int>(open.image.axes[1]);
  layout.info = infoOf(open);
  return true;
}

class FITS_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a FITS file"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    static const char kSignature[] = "SIMPLE  =";
    return length >= sizeof(kSignature) - 1 &&
           std::memcmp(head, kSignature, sizeof(kSignature) - 1) == 0;
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    if (!request.part.empty()) {
      reason = "names a part (" + request.part + ") of a FITS file, whose HDUs are not named so";
      return false;
    }
    return readFits(request, out, reason);
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    if (!request.part.empty()) {
      reason = "names a part (" + request.part + ") of a FITS file, whose HDUs are not named so";
      return false;
    }
    return describeFits(request, layout, reason);
  }
};

// The memory file's bytes, owned here: cfitsio grows them with realloc.
struct FITS_MEMORY {
  void* bytes = nullptr;
  size_t size = 0;
  ~FITS_MEMORY() { std::free(bytes); }
};

}  // namespace

const FIELD_FORMAT& fitsFormat() {
  static const FITS_FORMAT format;
  return format;
}

bool writeFits(FILE* file, const FIELD_2D& field, std::string& reason,
               const CELL_GEOMETRY& geometry) {
  if (field.xRes() <= 0 || field.yRes() <= 0) {
    reason = "the field is empty";
    return false;
  }
  std::lock_guard<std::mutex> hold(fitsLock());
  FITS_MEMORY memory;
  // The whole file at once, so that cfitsio need not grow it block by
  // block: a header block and the cells padded to whole blocks.
  const size_t cellBytes = sizeof(float) * static_cast<size_t>(field.totalCells());
  memory.size = kFitsBlockBytes * (2 + (cellBytes + kFitsBlockBytes - 1) / kFitsBlockBytes);
  memory.bytes = std::malloc(memory.size);
  if (memory.bytes == nullptr) {
    reason = "out of memory for the FITS file";
    return false;
  }
  LONGLONG written = 0;
  {
    FITS_FILE fits;
    int status = 0;
    long axes[2] = {field.xRes(), field.yRes()};
    if (fits_create_memfile(&fits.file, &memory.bytes, &memory.size, kFitsBlockBytes, std::realloc,
                            &status) != 0) {
      fits.file = nullptr;
      reason = "could not start the FITS file (" + fitsError(status) + ")";
      return false;
    }
    // FITS keeps the first row of the file at the bottom, like the field.
    LONGLONG headStart = 0;
    LONGLONG dataStart = 0;
    if (fits_create_img(fits.file, FLOAT_IMG, 2, axes, &status) != 0 ||
        writeFitsGeometry(fits.file, geometry, status) != 0 ||
        fits_write_img(fits.file, TFLOAT, 1, static_cast<LONGLONG>(field.totalCells()),
                       const_cast<float*>(field.data()), &status) != 0 ||
        fits_flush_file(fits.file, &status) != 0 ||
        fits_get_hduaddrll(fits.file, &headStart, &dataStart, &written, &status) != 0) {
      reason = "could not write the FITS image (" + fitsError(status) + ")";
      return false;
    }
    status = fits.close();
    if (status != 0) {
      reason = "could not finish the FITS file (" + fitsError(status) + ")";
      return false;
    }
  }
  // The memory holds the whole file, its last block padded, and may be
  // larger than it.
  if (written <= 0 || static_cast<size_t>(written) > memory.size ||
      static_cast<size_t>(written) % kFitsBlockBytes != 0) {
    reason = "cfitsio made a FITS file of " + std::to_string(written) +
             " bytes, not whole blocks of 2880 bytes";
    return false;
  }
  const size_t length = static_cast<size_t>(written);
  if (std::fwrite(memory.bytes, 1, length, file) != length || std::fflush(file) != 0) {
    reason = std::string("could not write the file: ") + std::strerror(errno);
    return false;
  }
  return true;
}
