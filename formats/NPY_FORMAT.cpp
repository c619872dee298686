// The .npy reader and writer. The header's dictionary is a Python literal:
// it is parsed here by a small strict scanner (strings, True/False, tuples
// of integers), never evaluated. A C-order frame is read in bands of rows
// over the cores (pread, each thread at its own offset); the other layouts
// in chunks of one fread each. The cells are converted, byte-swapped when
// the file's order is not the host's.
#include "NPY_FORMAT.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "BIG_BLOCKS.h"
#include "NUMPY_DTYPE.h"
#include "PARALLEL_ROWS.h"

namespace {

const unsigned char kNpyMagic[6] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
// numpy itself refuses headers longer than 10000 bytes unless told to trust
// the file; this bound only keeps a lying length from allocating much.
const long long kLongestHeader = 1 << 20;

struct NPY_HEADER {
  NPY_DTYPE dtype;
  bool fortranOrder = false;
  std::vector<long long> shape;
  long long dataOffset = 0;  // where the elements start
};

// ---------------------------------------------------------------- the dictionary

// A scanner over the header's text; each `read` gives false with the reason.
class DICT_SCANNER {
 public:
  explicit DICT_SCANNER(const std::string& text) : _text(text) {}

  void skipSpace() {
    while (_at < _text.size() && std::isspace(static_cast<unsigned char>(_text[_at]))) _at++;
  }
  bool atEnd() {
    skipSpace();
    return _at >= _text.size();
  }
  char peek() {
    skipSpace();
    return _at < _text.size() ? _text[_at] : '\0';
  }
  bool take(char c) {
    if (peek() != c)
      return false;
    _at++;
    return true;
  }
  bool readString(std::string& value, std::string& reason) {
    const char quote = peek();
    if (quote != '\'' && quote != '"') {
      reason = "its header's dictionary has " + found() + " where a quoted string belongs";
      return false;
    }
    const size_t end = _text.find(quote, _at + 1);
    if (end == std::string::npos) {
      reason = "its header's dictionary has a string that never ends";
      return false;
    }
    value = _text.substr(_at + 1, end - _at - 1);
    if (value.find('\\') != std::string::npos) {
      reason = "its header's dictionary has a string with an escape (" + value + ")";
      return false;
    }
    _at = end + 1;
    return true;
  }
  bool readWord(std::string& word) {
    skipSpace();
    const size_t start = _at;
    while (_at < _text.size() &&
           (std::isalnum(static_cast<unsigned char>(_text[_at])) || _text[_at] == '_'))
      _at++;
    word = _text.substr(start, _at - start);
    return !word.empty();
  }
  // A non-negative integer (Python 2's long suffix L allowed).
  bool readCount(long long& value, std::string& reason) {
    skipSpace();
    const size_t start = _at;
    unsigned __int128 number = 0;
    while (_at < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_at]))) {
      number = number * 10 + static_cast<unsigned>(_text[_at] - '0');
      if (number > static_cast<unsigned __int128>(INT64_MAX)) {
        reason = "its shape has a dimension too large to count (" + digitsFrom(start) + "...)";
        return false;
      }
      _at++;
    }
    if (_at == start) {
      reason = "its shape has " + found() + " where a dimension belongs";
      return false;
    }
    if (_at < _text.size() && (_text[_at] == 'L' || _text[_at] == 'l'))
      _at++;
    value = static_cast<long long>(number);
    return true;
  }
  // What stands at the scanner, quoted for a message.
  std::string found() {
    skipSpace();
    if (_at >= _text.size())
      return "the end of the header";
    return "'" + _text.substr(_at, std::min<size_t>(12, _text.size() - _at)) + "'";
  }

 private:
  std::string digitsFrom(size_t start) const {
    return _text.substr(start, std::min<size_t>(20, _at - start));
  }
  const std::string& _text;
  size_t _at = 0;
};

bool parseShape(DICT_SCANNER& scan, std::vector<long long>& shape, std::string& reason) {
  if (!scan.take('(')) {
    reason = "its shape is " + scan.found() + ", not a tuple";
    return false;
  }
  while (!scan.take(')')) {
    long long dimension;
    if (shape.size() >= 32) {
      reason = "its shape has more than 32 dimensions";
      return false;
    }
    if (!scan.readCount(dimension, reason))
      return false;
    shape.push_back(dimension);
    if (!scan.take(',') && scan.peek() != ')') {
      reason = "its shape has " + scan.found() + " where a comma or ')' belongs";
      return false;
    }
  }
  return true;
}

bool parseDictionary(const std::string& text, NPY_HEADER& header, std::string& reason) {
  DICT_SCANNER scan(text);
  if (!scan.take('{')) {
    reason = "its header is not a dictionary (it starts with " + scan.found() + ")";
    return false;
  }
  bool haveDescr = false, haveOrder = false, haveShape = false;
  while (!scan.take('}')) {
    std::string key;
    if (!scan.readString(key, reason))
      return false;
    if (!scan.take(':')) {
      reason = "its header's dictionary has " + scan.found() + " after the key '" + key +
               "' where ':' belongs";
      return false;
    }
    bool* have = key == "descr"           ? &haveDescr
                 : key == "fortran_order" ? &haveOrder
                 : key == "shape"         ? &haveShape
                                          : nullptr;
    if (have == nullptr) {
      reason = "its header has the key '" + key + "', which a .npy header does not have";
      return false;
    }
    if (*have) {
      reason = "its header gives '" + key + "' twice";
      return false;
    }
    *have = true;
    if (key == "descr") {
      if (scan.peek() == '[') {
        reason = "its dtype is a structured one (a list of fields), which is not read";
        return false;
      }
      std::string descr;
      if (!scan.readString(descr, reason) || !parseDescr(descr, header.dtype, reason)) {
        return false;
      }
    } else if (key == "fortran_order") {
      std::string word;
      if (!scan.readWord(word) || (word != "True" && word != "False")) {
        reason = "its fortran_order is " + (word.empty() ? scan.found() : "'" + word + "'") +
                 ", not True or False";
        return false;
      }
      header.fortranOrder = word == "True";
    } else if (!parseShape(scan, header.shape, reason)) {
      return false;
    }
    if (!scan.take(',') && scan.peek() != '}') {
      reason = "its header's dictionary has " + scan.found() + " where a comma or '}' belongs";
      return false;
    }
  }
  if (!scan.atEnd()) {
    reason = "its header has " + scan.found() + " after the dictionary";
    return false;
  }
  const char* missing = !haveDescr   ? "descr"
                        : !haveOrder ? "fortran_order"
                        : !haveShape ? "shape"
                                     : nullptr;
  if (missing != nullptr) {
    reason = std::string("its header does not give '") + missing + "'";
    return false;
  }
  return true;
}

bool readHeader(const FIELD_FILE_REQUEST& request, NPY_HEADER& header, std::string& reason) {
  unsigned char prefix[12];
  const size_t got = std::fread(prefix, 1, sizeof(prefix), request.file);
  if (got < 10 || std::memcmp(prefix, kNpyMagic, sizeof(kNpyMagic)) != 0) {
    reason = "too short for a .npy header";
    return false;
  }
  const int major = prefix[6];
  const int minor = prefix[7];
  if ((major != 1 && major != 2 && major != 3) || minor != 0) {
    reason = "its .npy version " + std::to_string(major) + "." + std::to_string(minor) +
             " is not read (1.0, 2.0 and 3.0 are)";
    return false;
  }
  long long headerLength;
  long long start;
  if (major == 1) {
    headerLength = prefix[8] | prefix[9] << 8;
    start = 10;
  } else {
    if (got < 12) {
      reason = "too short for a .npy header";
      return false;
    }
    headerLength = static_cast<long long>(prefix[8]) | static_cast<long long>(prefix[9]) << 8 |
                   static_cast<long long>(prefix[10]) << 16 |
                   static_cast<long long>(prefix[11]) << 24;
    start = 12;
  }
  if (request.length >= 0 && start + headerLength > request.length) {
    reason = "its header of " + std::to_string(headerLength) + " bytes runs past the end of the " +
             std::to_string(request.length) + "-byte file";
    return false;
  }
  if (headerLength > kLongestHeader) {
    reason = "its header of " + std::to_string(headerLength) + " bytes is longer than any .npy's";
    return false;
  }
  std::string text(static_cast<size_t>(headerLength), '\0');
  if (std::fseek(request.file, start, SEEK_SET) != 0 ||
      std::fread(&text[0], 1, text.size(), request.file) != text.size()) {
    reason =
        "its header of " + std::to_string(headerLength) + " bytes runs past the end of the file";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    reason = "its header holds a zero byte";
    return false;
  }
  header.dataOffset = start + headerLength;
  return parseDictionary(text, header, reason);
}

bool checkShape(const std::vector<long long>& shape, bool volumeStacks, std::string& reason) {
  if (shape.size() == 2 || shape.size() == 3 || (volumeStacks && shape.size() == 4))
    return true;
  reason = "it holds a " + std::to_string(shape.size()) + "-D array of shape " + shapeText(shape) +
           ": only a 2-D array (H, W) or a 3-D stack of frames (T, H, W) is read";
  return false;
}

// The array as a stack: a 2-D array (H, W) is one frame, a stack of
// volumes (T, D, H, W) T * D frames, plane z of volume t frame t * D + z.
struct NPY_STACK {
  long long frames = 1, height = 0, width = 0;
  long long volumes = 1, depth = 0;  // T and D of a 4-D array
  bool tooManyFrames = false;        // T * D past what a count holds
  explicit NPY_STACK(const std::vector<long long>& shape) {
    const size_t first = shape.size() - 2;
    frames = shape.size() == 3 ? shape[0] : 1;
    if (shape.size() == 4) {
      volumes = shape[0];
      depth = shape[1];
      const unsigned __int128 planes = static_cast<unsigned __int128>(volumes) * depth;
      tooManyFrames = planes > static_cast<unsigned __int128>(INT64_MAX);
      frames = tooManyFrames ? INT64_MAX : static_cast<long long>(planes);
    }
    height = shape[first];
    width = shape[first + 1];
  }
  // Where frame f lies among the file's frames in `fortran` order: a 4-D
  // array in Fortran order holds plane z of volume t at t + T * z of its
  // (T * D, H, W) elements' order.
  long long fileFrame(long long f, bool fortran) const {
    return fortran && depth > 0 ? f % depth * volumes + f / depth : f;
  }
};

// The sizes a field and a frame count hold, checked from the header alone.
bool checkStack(const NPY_HEADER& header, const NPY_STACK& stack, std::string& reason) {
  if (stack.width > INT32_MAX || stack.height > INT32_MAX) {
    reason = "its shape " + shapeText(header.shape) + " has more cells than a field can hold (" +
             std::to_string(INT32_MAX) + ")";
    return false;
  }
  if (stack.frames == 0) {
    reason = "its shape " + shapeText(header.shape) + " holds no frames";
    return false;
  }
  if (stack.frames > INT32_MAX || stack.tooManyFrames) {
    reason = "its shape " + shapeText(header.shape) + " has more frames than the reader counts (" +
             std::to_string(INT32_MAX) + ")";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the cells

// The elements of one frame in file order, as a 2-D array (H, W) in the
// header's order would hold them: element k lies at byte start + k * stride
// * size. A 2-D array and a frame of a C-order stack are one run (stride 1);
// in a Fortran-order stack (T, H, W) the elements of frame t lie T apart,
// read in spans of about a megabyte whose every T-th element is kept, or one
// by one where they lie a page or more apart. The other frames are never kept.
class FRAME_ELEMENTS {
 public:
  FRAME_ELEMENTS(FILE* file, long long start, long long stride, size_t size)
      : _file(file), _start(start), _stride(stride), _size(size) {}

  // The next `count` elements into `into`; false when the file ends first.
  bool read(unsigned char* into, size_t count) {
    if (_stride == 1) {
      if (_next == 0 && fseeko(_file, static_cast<off_t>(_start), SEEK_SET) != 0)
        return false;
      _next += static_cast<long long>(count);
      return std::fread(into, _size, count, _file) == count;
    }
    const long long pitch = _stride * static_cast<long long>(_size);
    // elements a page or more apart are each in a page of their own: a
    // span would read the same pages and copy all that lies between
    const size_t perSpan =
        pitch >= kPageBytes ? 1 : static_cast<size_t>(std::max<long long>(1, kSpanBytes / pitch));
    while (count > 0) {
      const size_t n = std::min(count, perSpan);
      const size_t spanBytes = static_cast<size_t>((static_cast<long long>(n) - 1) * pitch) + _size;
      _span.resize(std::max(_span.size(), spanBytes));
      if (fseeko(_file, static_cast<off_t>(_start + _next * pitch), SEEK_SET) != 0 ||
          std::fread(_span.data(), 1, spanBytes, _file) != spanBytes)
        return false;
      for (size_t i = 0; i < n; i++)
        std::memcpy(into + i * _size, _span.data() + i * static_cast<size_t>(pitch), _size);
      into += n * _size;
      count -= n;
      _next += static_cast<long long>(n);
    }
    return true;
  }

 private:
  static constexpr long long kSpanBytes = 1 << 20;
  static constexpr long long kPageBytes = 4096;
  FILE* _file;
  long long _start, _stride;
  size_t _size;
  long long _next = 0;  // the frame's element read next
  std::vector<unsigned char> _span;
};

// A frame's elements in file order into the field: C order runs along a
// file row (a field row, left to right), Fortran order down a file column (a
// field column, from the top row down).
bool readCells(FRAME_ELEMENTS& elements, const NPY_HEADER& header, FIELD_2D& cells,
               std::string& reason) {
  const long long height = cells.yRes();
  const long long width = cells.xRes();
  const size_t size = static_cast<size_t>(header.dtype.size);
  const bool swap = header.dtype.swaps();
  const CONVERT_RUN convert = converterOf(header.dtype);
  const long long runLength = header.fortranOrder ? height : width;
  const ptrdiff_t step = header.fortranOrder ? -static_cast<ptrdiff_t>(width) : 1;
  const long long total = width * height;
  const size_t chunkElements = std::max<size_t>(1, (size_t(1) << 20) / size);
  std::vector<unsigned char> chunk(chunkElements * size);
  long long done = 0;
  const std::string shortData =
      "its data ends before the " + std::to_string(total) + " elements its shape gives";
  if (header.fortranOrder && static_cast<size_t>(height) <= chunkElements) {
    // Whole columns per chunk, converted in file order, then moved in small
    // tiles: a column at a time would touch a page of the field per cell,
    // and rows a power of two apart share the same few cache sets.
    const long long columnsPerChunk = static_cast<long long>(chunkElements) / height;
    const long long tile = 8;
    std::vector<float> converted(chunkElements);
    for (long long first = 0; first < width; first += columnsPerChunk) {
      const long long columns = std::min(columnsPerChunk, width - first);
      const size_t count = static_cast<size_t>(columns * height);
      if (!elements.read(chunk.data(), count)) {
        reason = shortData;
        return false;
      }
      convert(chunk.data(), count, swap, converted.data(), 1);
      for (long long top = 0; top < height; top += tile) {
        const long long rows = std::min(tile, height - top);
        for (long long left = 0; left < columns; left += tile) {
          const long long across = std::min(tile, columns - left);
          for (long long r = 0; r < rows; r++) {
            // file row top + r is field row height - 1 - top - r
            float* cell = cells.data() + (height - 1 - top - r) * width + first + left;
            const float* value = converted.data() + left * height + top + r;
            for (long long c = 0; c < across; c++) cell[c] = value[c * height];
          }
        }
      }
    }
    return true;
  }
  while (done < total) {
    const size_t count = static_cast<size_t>(std::min<long long>(chunkElements, total - done));
    if (!elements.read(chunk.data(), count)) {
      reason = shortData;
      return false;
    }
    size_t used = 0;
    while (used < count) {
      const long long run = (done + static_cast<long long>(used)) / runLength;  // row or column
      const long long along = (done + static_cast<long long>(used)) % runLength;
      const size_t n = static_cast<size_t>(std::min<long long>(runLength - along, count - used));
      // file row r is field row height - 1 - r
      const long long fileRow = header.fortranOrder ? along : run;
      const long long column = header.fortranOrder ? run : along;
      float* first = cells.data() + (height - 1 - fileRow) * width + column;
      convert(chunk.data() + used * size, n, swap, first, step);
      used += n;
    }
    done += static_cast<long long>(count);
  }
  return true;
}

// The fewest bytes a reading thread is given: below them a thread costs
// more than it saves.
const long long kBandBytes = 8LL << 20;

// `bytes` from `offset` whole; false at the file's end or on an error.
bool readAt(int fd, unsigned char* into, size_t bytes, long long offset) {
  while (bytes > 0) {
    const ssize_t got = ::pread(fd, into, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    into += got;
    bytes -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// The rows of a C-order frame whose elements start at byte `start`, over
// the cores. File row r is field row height - 1 - r. Rows of
// floats in the host's order are read straight into the field; the others
// through a buffer of about a megabyte of rows per thread, converted. The
// observer, if any, is shown each row (or buffer of rows) once it is done;
// the NaN and infinite cells are counted as the rows are read, into `missing`.
bool readRowBands(int fd, long long start, const NPY_HEADER& header, FIELD_2D& cells,
                  FIELD_ROWS_OBSERVER* observer, long long& missing, std::string& reason) {
  const long long height = cells.yRes();
  const long long width = cells.xRes();
  const size_t size = static_cast<size_t>(header.dtype.size);
  const bool swap = header.dtype.swaps();
  const CONVERT_RUN convert = converterOf(header.dtype);
  const size_t rowBytes = size * static_cast<size_t>(width);
  // a row at a time straight into the field only where a row is worth a call
  const bool direct =
      header.dtype.kind == NPY_KIND::FLOAT && size == sizeof(float) && !swap && rowBytes >= 4096;
  const long long rowsPerRead =
      std::max<long long>(1, (1 << 20) / static_cast<long long>(rowBytes));
  const long long cores = PARALLEL_ROWS::shared().threads();
  const long long threads = std::max<long long>(
      1,
      std::min<long long>({cores, height, static_cast<long long>(rowBytes) * height / kBandBytes}));
  std::atomic<bool> failed{false};
  if (observer != nullptr)
    observer->sized(static_cast<int>(width), static_cast<int>(height));
  // each thread takes the next rowsPerRead rows as it comes free, so that a
  // core busy with other work holds up the rest by a few rows at most
  std::atomic<long long> nonFinite{0};
  const auto band = [&](PARALLEL_ROWS::CHUNKS& chunks) {
    std::vector<unsigned char> buffer;
    long long bandNonFinite = 0;
    int first, end;
    while (!failed && chunks.next(first, end)) {
      const long long r = first;
      const long long n = end - first;
      const long long offset = start + r * static_cast<long long>(rowBytes);
      if (direct) {
        for (long long i = 0; i < n; i++) {
          float* row = cells.data() + (height - 1 - r - i) * width;
          if (!readAt(fd, reinterpret_cast<unsigned char*>(row), rowBytes,
                      offset + i * static_cast<long long>(rowBytes))) {
            failed = true;
            return;
          }
          bandNonFinite += static_cast<long long>(countNonFinite(row, static_cast<size_t>(width)));
          if (observer != nullptr) {
            const int y = static_cast<int>(height - 1 - r - i);
            observer->rowsRead(cells, y, y + 1);
          }
        }
        continue;
      }
      buffer.resize(static_cast<size_t>(rowsPerRead) * rowBytes);
      if (!readAt(fd, buffer.data(), static_cast<size_t>(n) * rowBytes, offset)) {
        failed = true;
        return;
      }
      for (long long i = 0; i < n; i++) {
        convert(buffer.data() + static_cast<size_t>(i) * rowBytes, static_cast<size_t>(width), swap,
                cells.data() + (height - 1 - r - i) * width, 1);
      }
      bandNonFinite += static_cast<long long>(
          countNonFinite(cells.data() + (height - r - n) * width, static_cast<size_t>(n * width)));
      if (observer != nullptr)
        observer->rowsRead(cells, static_cast<int>(height - r - n), static_cast<int>(height - r));
    }
    nonFinite += bandNonFinite;
  };
  PARALLEL_ROWS::shared().runWorkers(static_cast<int>(height), static_cast<int>(rowsPerRead),
                                     static_cast<int>(threads), band);
  if (failed) {
    reason =
        "its data ends before the " + std::to_string(width * height) + " elements its shape gives";
    return false;
  }
  missing = nonFinite.load();
  return true;
}

FIELD_FILE_INFO infoOf(const NPY_HEADER& header, const NPY_STACK& stack) {
  FIELD_FILE_INFO info = numpyArrayInfo(header.dtype, header.fortranOrder, stack.frames);
  info.format = "NumPy array";
  info.volumeDepth = static_cast<int>(stack.depth);
  return info;
}

// Where frame t's elements lie (FRAME_ELEMENTS) and the byte after its last,
// counted from the start of the data: C order keeps a frame's elements
// together, Fortran order puts element (t, i, j) at t + T * (i + H * j).
struct FRAME_PLACE {
  long long start = 0, stride = 1;
  unsigned __int128 end = 0;
};

FRAME_PLACE placeOf(const NPY_HEADER& header, const NPY_STACK& stack, long long t) {
  const unsigned __int128 size = static_cast<unsigned>(header.dtype.size);
  const unsigned __int128 cells =
      static_cast<unsigned __int128>(stack.height) * static_cast<unsigned __int128>(stack.width);
  FRAME_PLACE place;
  if (cells == 0)
    return place;  // refused by the size check
  if (header.fortranOrder && stack.frames > 1) {
    place.start = t * header.dtype.size;
    place.stride = stack.frames;
    place.end = (static_cast<unsigned __int128>(t) +
                 static_cast<unsigned __int128>(stack.frames) * (cells - 1) + 1) *
                size;
  } else {
    const unsigned __int128 frameBytes = cells * size;
    // only used once the end is known to lie within the file
    place.start = static_cast<long long>(static_cast<unsigned __int128>(t) * frameBytes);
    place.end = (static_cast<unsigned __int128>(t) + 1) * frameBytes;
  }
  return place;
}

class NPY_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a NumPy array"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    return length >= sizeof(kNpyMagic) && std::memcmp(head, kNpyMagic, sizeof(kNpyMagic)) == 0;
  }
  // Frame request.frame of a stack (T, H, W), or the 2-D array as frame 0:
  // only that frame's bytes are read, and only they must be in the file.
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    NPY_HEADER header;
    if (!readStack(request, header, reason))
      return false;
    const NPY_STACK stack(header.shape);
    if (request.frame < 0 || request.frame >= stack.frames) {
      reason = "it holds " + std::to_string(stack.frames) +
               (stack.frames == 1 ? " frame" : " frames") + ", and frame " +
               std::to_string(request.frame) + " is not one of them (frames count from 0)";
      return false;
    }
    const FRAME_PLACE place =
        placeOf(header, stack, stack.fileFrame(request.frame, header.fortranOrder));
    const long long following = request.length - header.dataOffset;
    const unsigned __int128 dataBytes = static_cast<unsigned __int128>(stack.frames) *
                                        static_cast<unsigned __int128>(stack.height) *
                                        static_cast<unsigned __int128>(stack.width) *
                                        static_cast<unsigned>(header.dtype.size);
    const std::string promised = "its header promises " + decimalText(dataBytes) +
                                 " bytes of data (" + shapeText(header.shape) + " " +
                                 typeName(header.dtype) + ")";
    if (request.length >= 0 && place.end > static_cast<unsigned __int128>(following)) {
      reason = stack.frames == 1 && header.shape.size() == 2
                   ? promised + ", but only " + std::to_string(following) + " follow the header"
                   : promised + ", and its frame " + std::to_string(request.frame) + " reaches " +
                         decimalText(place.end) + " bytes into them, but only " +
                         std::to_string(following) + " follow the header";
      return false;
    }
    if (place.end + static_cast<unsigned>(header.dataOffset) >
        static_cast<unsigned __int128>(INT64_MAX)) {
      reason = promised + ", more than a file can address";
      return false;
    }
    if (!checkFieldSize(stack.width, stack.height, request.bytesPerCell, reason))
      return false;
    const int width = static_cast<int>(stack.width);
    const int height = static_cast<int>(stack.height);
    FIELD_2D cells;
    // a file on disk (a stream in memory has no descriptor to pread)
    const int descriptor = fileno(request.file);
    long long missing = -1;  // counted as the rows are read, where they are read in bands
    if (!header.fortranOrder && place.stride == 1 && request.length >= 0 && descriptor >= 0) {
      // every cell is written by the threads that read it
      cells = FIELD_2D::unwiped(width, height);
      if (!readRowBands(descriptor, header.dataOffset + place.start, header, cells,
                        request.rowsObserver, missing, reason))
        return false;
    } else {
      cells = FIELD_2D(width, height);
      FRAME_ELEMENTS elements(request.file, header.dataOffset + place.start, place.stride,
                              static_cast<size_t>(header.dtype.size));
      if (!readCells(elements, header, cells, reason))
        return false;
    }
    out.cells = std::move(cells);
    out.info = infoOf(header, stack);
    if (missing >= 0) {
      out.info.missingCells = missing;
      out.info.missingCounted = true;
    }
    return true;
  }
  // From the header alone: the frames' bytes are neither read nor looked for.
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    NPY_HEADER header;
    if (!readStack(request, header, reason))
      return false;
    const NPY_STACK stack(header.shape);
    if (!fieldSizeFits(stack.width, stack.height, 1, -1, reason))
      return false;
    layout.width = static_cast<int>(stack.width);
    layout.height = static_cast<int>(stack.height);
    layout.info = infoOf(header, stack);
    return true;
  }

 private:
  static bool readStack(const FIELD_FILE_REQUEST& request, NPY_HEADER& header,
                        std::string& reason) {
    if (!request.part.empty()) {
      reason = "names a part (" + request.part + ") of a NumPy array, which has none";
      return false;
    }
    return readHeader(request, header, reason) &&
           checkShape(header.shape, request.volumeStacks, reason) &&
           checkStack(header, NPY_STACK(header.shape), reason);
  }
};

}  // namespace

const FIELD_FORMAT& npyFormat() {
  static const NPY_FORMAT format;
  return format;
}

bool npyHeaderOf(const FIELD_FILE_REQUEST& request, std::vector<long long>& shape,
                 std::string& type, std::string& reason) {
  NPY_HEADER header;
  if (!readHeader(request, header, reason))
    return false;
  shape = header.shape;
  type = typeName(header.dtype);
  return true;
}

namespace {

// A version 1.0 header of little-endian float32 in C order of `shape`.
bool writeNpyHeader(FILE* file, const std::string& shape) {
  std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + shape + "), }";
  // numpy pads with spaces to a multiple of 64 bytes, a newline last
  const size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
  header.append(total - 10 - header.size() - 1, ' ');
  header += '\n';
  std::string prefix(reinterpret_cast<const char*>(kNpyMagic), sizeof(kNpyMagic));
  prefix += '\x01';
  prefix += '\x00';
  prefix += static_cast<char>(header.size() & 0xff);
  prefix += static_cast<char>(header.size() >> 8);
  return std::fwrite(prefix.data(), 1, prefix.size(), file) == prefix.size() &&
         std::fwrite(header.data(), 1, header.size(), file) == header.size();
}

// The field's rows as little-endian float32, its last row first, about a
// megabyte of rows to each fwrite.
bool writeNpyRows(FILE* file, const FIELD_2D& field, std::vector<unsigned char>& rows) {
  const size_t rowBytes = static_cast<size_t>(field.xRes()) * 4;
  const int perWrite = static_cast<int>(std::max<size_t>(1, (size_t(1) << 20) / rowBytes));
  const bool swap = !hostIsLittleEndian();
  bool ok = true;
  for (int top = field.yRes() - 1; ok && top >= 0; top -= perWrite) {
    const int count = std::min(perWrite, top + 1);
    rows.resize(static_cast<size_t>(count) * rowBytes);
    for (int r = 0; r < count; r++) {
      const float* cells = field.data() + static_cast<size_t>(top - r) * field.xRes();
      std::memcpy(rows.data() + static_cast<size_t>(r) * rowBytes, cells, rowBytes);
    }
    if (swap) {
      for (size_t i = 0; i < rows.size(); i += 4) {
        std::swap(rows[i], rows[i + 3]);
        std::swap(rows[i + 1], rows[i + 2]);
      }
    }
    ok = std::fwrite(rows.data(), 1, rows.size(), file) == rows.size();
  }
  return ok;
}

bool finishNpy(FILE* file, bool ok, std::string& reason) {
  if (!ok || std::fflush(file) != 0 || std::ferror(file)) {
    reason = std::string("writing the .npy failed (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool writeNpy(FILE* file, const FIELD_2D& field, std::string& reason) {
  std::vector<unsigned char> row;
  const bool ok =
      writeNpyHeader(file, std::to_string(field.yRes()) + ", " + std::to_string(field.xRes())) &&
      writeNpyRows(file, field, row);
  return finishNpy(file, ok, reason);
}

bool writeNpyFrames(FILE* file, int frames, const FRAME_SOURCE& source, std::string& reason) {
  FRAME_PULL pull(frames, source);
  FIELD_2D frame;
  if (!pull.pull(0, frame, reason))
    return false;
  std::vector<unsigned char> row;
  bool ok = writeNpyHeader(file, std::to_string(frames) + ", " + std::to_string(frame.yRes()) +
                                     ", " + std::to_string(frame.xRes())) &&
            writeNpyRows(file, frame, row);
  for (int t = 1; ok && t < frames; t++) {
    if (!pull.pull(t, frame, reason))
      return false;
    ok = writeNpyRows(file, frame, row);
  }
  return finishNpy(file, ok, reason);
}
