// readFieldFile's dispatch: the formats in the order they are asked, the
// file opened once, its first bytes shown to each, and the memory check
// every reader calls before it allocates.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "BIG_BLOCKS.h"
#include "BUILTIN_FORMATS.h"
#include "MEMORY_GUARD.h"

namespace {

// One lock guards both lists below. It is not recursive, so a function that holds it must not call
// another that takes it, such as readableFormats. Being a static inside a function, it is built on
// first use, so formats may be added from the static initialisers of other files.
std::mutex& formatsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<const FIELD_FORMAT*>& addedFormats() {
  static std::vector<const FIELD_FORMAT*> formats;
  return formats;
}

// The added formats, then the built-in ones with a signature.
std::vector<const FIELD_FORMAT*> formatsToAsk() {
  // The list is copied under the lock and asked after its release, so a format's identifies runs
  // without the lock held.
  std::lock_guard<std::mutex> hold(formatsLock());
  std::vector<const FIELD_FORMAT*> formats = addedFormats();
  formats.push_back(&pngFormat());
  formats.push_back(&jpegFormat());
  return formats;
}

// Rounds up, so 1 byte gives 1 MB and 1048577 bytes give 2 MB. decimalText prints the number
// because std::to_string takes no 128-bit integer.
std::string megabytes(unsigned __int128 bytes) {
  return decimalText((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Gives -1 when the figure cannot be read, which fieldSizeFits takes as unknown and then skips its
// memory test.
long long availableMemory() {
  FILE_HANDLE file(std::fopen("/proc/meminfo", "r"));
  if (!file) {
    return -1;
  }
  std::string text;
  char buffer[4096];
  size_t got;
  // Read until nothing more comes, as files under /proc do not tell their length beforehand.
  while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    text.append(buffer, got);
  }
  SYSTEM_MEMORY memory;
  if (!parseMemInfo(text, memory)) {
    return -1;
  }
  return memory.availableBytes;
}

// True for whatever stat finds, folders included, so a part can be split off a folder's name too.
bool isFile(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0;
}

bool isFolder(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string>& addedFormatNames() {
  static std::vector<std::string> names;
  return names;
}

// The format of the open file: the first that knows its first bytes, else
// the raw field file, which has no signature, when its header fits its
// length (null with the reason otherwise, and when a part was named, which a
// raw field has none of).
const FIELD_FORMAT* formatOf(const FIELD_FILE_REQUEST& request, std::string& reason) {
  // OPEN_REQUEST::open leaves the file unset for a folder, so the formats are asked by name
  // instead of by first bytes.
  if (request.file == nullptr) {
    for (const FIELD_FORMAT* format : formatsToAsk()) {
      if (format->identifiesFolder(request.fileName)) {
        return format;
      }
    }
    reason = "it is a folder, and not one that a format read here keeps its data in";
    return nullptr;
  }
  unsigned char head[kFieldFileHeadBytes] = {0};
  // A file shorter than the buffer gives a smaller count, which goes along to each format with the
  // bytes. The rewind lets the chosen format read from byte 0.
  const size_t got = std::fread(head, 1, sizeof(head), request.file);
  std::rewind(request.file);
  const std::vector<const FIELD_FORMAT*> formats = formatsToAsk();
  // The first match wins, and added formats stand ahead of PNG and JPEG, so an added one can claim
  // bytes that a built-in one would also accept.
  for (const FIELD_FORMAT* format : formats) {
    if (format->identifies(head, got)) {
      return format;
    }
  }
  // Asked only once no signature matched, because a format with a signature may have parts and
  // judges the name itself.
  if (!request.part.empty()) {
    reason = "names a part (" + request.part + ") of a file that has none";
    return nullptr;
  }
  std::string asRaw;
  if (!rawFieldHeaderFits(head, got, request.length, asRaw)) {
    reason = "it is not in any format read here (" + readableFormats() +
             "); read as a raw field file, " + asRaw;
    return nullptr;
  }
  return &rawFieldFormat();
}

// The request for `fileName`, opened: FILE:PATH names a part of FILE when
// FILE exists and the whole name does not.
struct OPEN_REQUEST {
  // request.file borrows the pointer that file holds, so the request must not be used after this
  // object is gone.
  FIELD_FILE_REQUEST request;
  FILE_HANDLE file;

  bool open(const std::string& fileName, std::string& reason) {
    request.fileName = fileName;
    const size_t colon = fileName.rfind(':');
    // With a.bin on disk and no file called a.bin:b, the name a.bin:b opens a.bin with part b. An
    // existing file whose own name has a colon is kept whole, and a leading colon never splits, as
    // it would leave an empty file name. The last colon counts, so a part cannot hold one itself.
    if (colon != std::string::npos && colon > 0 && !isFile(fileName) &&
        isFile(fileName.substr(0, colon))) {
      request.fileName = fileName.substr(0, colon);
      request.part = fileName.substr(colon + 1);
    }
    if (isFolder(request.fileName)) {
      return true;  // a format kept as a folder opens what it needs itself
    }
    file.reset(std::fopen(request.fileName.c_str(), "rb"));
    if (!file) {
      reason = std::string("cannot open it: ") + std::strerror(errno);
      return false;
    }
    request.file = file.get();
    // Where the file cannot seek, length keeps its initial value.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
      request.length = std::ftell(file.get());
    }
    std::rewind(file.get());
    return true;
  }
};

bool readOpenFile(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out, std::string& reason) {
  const FIELD_FORMAT* format = formatOf(request, reason);
  if (format == nullptr || !format->read(request, out, reason)) {
    return false;
  }
  // The frame count is known only after the read, so the check comes last: 3 frames allow 0 to 2.
  // By then out is already filled, which is why readFieldFile passes a local field.
  if (request.frame < 0 || request.frame >= out.info.frames) {
    reason = frameOutsideReason(out.info.frames, request.frame);
    return false;
  }
  return true;
}

}  // namespace

void addReadableFormatNames(const std::string& names) {
  std::lock_guard<std::mutex> hold(formatsLock());
  for (const std::string& known : addedFormatNames()) {
    if (known == names) {
      return;
    }
  }
  addedFormatNames().push_back(names);
}

std::string readableFormats() {
  std::lock_guard<std::mutex> hold(formatsLock());
  std::string list = "PNG, JPEG, raw field";
  for (const std::string& names : addedFormatNames()) {
    list += ", " + names;
  }
  return list;
}

// Only the address is stored, and it also decides what counts as a duplicate. The format object
// must therefore outlive every later read, and two objects of one class would both be added.
void addFieldFormat(const FIELD_FORMAT& format) {
  std::lock_guard<std::mutex> hold(formatsLock());
  for (const FIELD_FORMAT* known : addedFormats()) {
    if (known == &format) {
      return;
    }
  }
  addedFormats().push_back(&format);
}

std::string frameOutsideReason(long long frames, long long frame) {
  return "it holds " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
         ", and frame " + std::to_string(frame) + " is not one of them (frames count from 0)";
}

std::string decimalText(unsigned __int128 value) {
  std::string digits;
  // The test stands at the end so that 0 still gives one digit. Digits come lowest first and go in
  // at the front: 42 gives "2", then "42".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value > 0);
  return digits;
}

// Sixteen-bit samples are stored high byte first, so bytes 1 and 2 make 258. One or two channels
// use the first sample alone, and three or four average the first three, so alpha never counts.
// Grey divides in double and colour in float, with red and green added first; another order or
// precision could change the last bit of a cell.
float pixelValue(const unsigned char* pixel, int channels, bool sixteen) {
  auto sample = [&](int c) {
    return sixteen ? static_cast<unsigned>(pixel[2 * c] << 8 | pixel[2 * c + 1]) : pixel[c];
  };
  const double top = sixteen ? 65535.0 : 255.0;
  if (channels < 3) {
    return static_cast<float>(sample(0) / top);
  }
  const float ftop = static_cast<float>(top);
  return ((sample(0) / ftop + sample(1) / ftop) + sample(2) / ftop) / 3.0f;
}

bool fieldSizeFits(long long width, long long height, long long bytesPerCell,
                   long long availableBytes, std::string& reason) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // Must precede the casts below, which would turn a negative extent into a huge positive one.
  if (width <= 0 || height <= 0) {
    reason = "a picture of " + size + " pixels has no cells";
    return false;
  }
  // In 64 bits, 2^32 x 2^32 would wrap to 0 and pass; 128 bits hold the true product.
  const unsigned __int128 cells =
      static_cast<unsigned __int128>(width) * static_cast<unsigned __int128>(height);
  const unsigned __int128 needed = cells * static_cast<unsigned __int128>(bytesPerCell);
  // Cells are counted in an int: 46340 x 46340 is 2147395600 and passes, while 46341 x 46341 is
  // 2147488281 and is refused.
  if (cells > INT_MAX) {
    reason = "a picture of " + size + " pixels has more cells than the reader can count (" +
             std::to_string(INT_MAX) + "); it would need " + megabytes(needed) + " of memory";
    return false;
  }
  if (availableBytes >= 0 && needed > static_cast<unsigned __int128>(availableBytes)) {
    reason = "a picture of " + size + " pixels would need " + megabytes(needed) +
             " of memory, and only " + megabytes(static_cast<unsigned __int128>(availableBytes)) +
             " are free";
    return false;
  }
  return true;
}

// Free memory is read anew at each call, so the answer holds for that moment and reserves nothing.
bool checkFieldSize(long long width, long long height, long long bytesPerCell,
                    std::string& reason) {
  return fieldSizeFits(width, height, bytesPerCell, availableMemory(), reason);
}

bool readPngFile(const std::string& fileName, const std::string& what, int expectedX, int expectedY,
                 LOADED_FIELD& out, std::string& error) {
  FILE_HANDLE file(std::fopen(fileName.c_str(), "rb"));
  std::string reason;
  bool ok = false;
  unsigned char signature[8] = {0};
  if (!file) {
    reason = std::string("cannot be opened (") + std::strerror(errno) + ")";
  } else if (!isPngSignature(signature, std::fread(signature, 1, sizeof(signature), file.get()))) {
    reason = "not a PNG file";
  } else {
    // The signature test used up 8 bytes, so the stream goes back to its start before it is handed
    // on.
    std::rewind(file.get());
    ok = readPngStream(file.get(), expectedX, expectedY, 8, out, reason);
  }
  if (!ok) {
    error = " Cannot read the " + what + " " + fileName + ": " + reason;
  }
  return ok;
}

// Finds the layout by reading the whole of frame 0 and dropping its cells, so it costs as much
// time and memory as a read. The frame is set to 0 so that the caller's choice of frame has no
// effect.
bool FIELD_FORMAT::describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                            std::string& reason) const {
  FIELD_FILE_REQUEST first = request;
  first.frame = 0;
  LOADED_FIELD field;
  if (!read(first, field, reason)) {
    return false;
  }
  layout.width = field.cells.xRes();
  layout.height = field.cells.yRes();
  layout.info = field.info;
  return true;
}

bool describeFieldFile(const std::string& fileName, FIELD_FILE_LAYOUT& layout, std::string& error,
                       const FIELD_READ_OPTIONS& options) {
  OPEN_REQUEST open;
  open.request.volumeStacks = options.volumeStacks;
  std::string reason;
  const FIELD_FORMAT* format = nullptr;
  // The order matters: formatOf needs the opened request, and describe needs the format. The chain
  // stops at the first failure, whose reason goes into the error.
  const bool ok = open.open(fileName, reason) &&
                  (format = formatOf(open.request, reason)) != nullptr &&
                  format->describe(open.request, layout, reason);
  if (ok) {
    takeGeometrySidecar(fileName, layout.info.geometry);
  } else {
    error = " Cannot read " + fileName + ": " + reason;
  }
  return ok;
}

bool readFieldFile(const std::string& fileName, LOADED_FIELD& out, std::string& error,
                   const FIELD_READ_OPTIONS& options) {
  OPEN_REQUEST open;
  open.request.bytesPerCell = options.bytesPerCell;
  open.request.frame = options.frame;
  open.request.rowsObserver = options.rowsObserver;
  open.request.volumeStacks = options.volumeStacks;
  std::string reason;
  bool ok = open.open(fileName, reason);
  if (ok) {
    // Read into a local field and moved to out only after the last check, so a failed call leaves
    // the caller's field as it was.
    LOADED_FIELD read;
    ok = readOpenFile(open.request, read, reason);
    if (ok) {
      // counted for every format alike, where the format did not count them
      if (!read.info.missingCounted) {
        read.info.missingCells = static_cast<long long>(
            countNonFinite(read.cells.data(), static_cast<size_t>(read.cells.totalCells())));
        read.info.missingCounted = true;
      }
      // Only a field with no finite cell at all is refused: 9 missing of 10 pass, 10 of 10 do not.
      if (read.info.missingCells == read.cells.totalCells()) {
        reason = "it holds no finite value (every one of its " +
                 std::to_string(read.cells.totalCells()) + " cells is NaN or infinite)";
        ok = false;
      } else {
        takeGeometrySidecar(fileName, read.info.geometry);
        out = std::move(read);
      }
    }
  }
  if (!ok) {
    error = " Cannot read " + fileName + ": " + reason;
  }
  return ok;
}
