// The cube's header is cfitsio's; its data unit is written here frame by
// frame. cfitsio writes a file's data unit whole into its buffer (a memory
// file would hold the whole cube), while a BITPIX -32 data unit is nothing
// but the cells as big-endian IEEE floats, zero-padded to whole blocks.
#include "FITS_CUBE_WRITER.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fitsio.h>

namespace {

const size_t kFitsBlockBytes = 2880;

// cfitsio keeps its error messages on one stack for the whole process.
std::mutex& cubeLock() {
  static std::mutex lock;
  return lock;
}

// cfitsio's words for a status; its message stack is emptied.
std::string fitsError(int status) {
  char text[FLEN_STATUS] = {0};
  fits_get_errstatus(status, text);
  fits_clear_errmsg();
  return std::string("cfitsio: ") + text;
}

// A memory file of cfitsio's, closed and freed whatever happens.
struct MEMORY_FITS {
  void* bytes = nullptr;
  size_t size = kFitsBlockBytes;
  fitsfile* file = nullptr;
  MEMORY_FITS() = default;
  MEMORY_FITS(const MEMORY_FITS&) = delete;
  MEMORY_FITS& operator=(const MEMORY_FITS&) = delete;
  ~MEMORY_FITS() {
    int status = 0;
    if (file != nullptr)
      fits_close_file(file, &status);
    std::free(bytes);
  }
};

// The header cards of a cube width x height x frames, END last, padded
// with spaces to whole blocks. cfitsio makes them for a cube of one frame,
// whose NAXIS3 is then set to `frames` only while the cards are taken: the
// memory file never holds more than one frame's data.
bool cubeHeader(long width, long height, long frames, std::string& header, std::string& reason) {
  MEMORY_FITS memory;
  memory.bytes = std::malloc(memory.size);
  if (memory.bytes == nullptr) {
    reason = "out of memory for the FITS header";
    return false;
  }
  int status = 0;
  if (fits_create_memfile(&memory.file, &memory.bytes, &memory.size, kFitsBlockBytes, std::realloc,
                          &status) != 0) {
    memory.file = nullptr;
    reason = "could not start the FITS header (" + fitsError(status) + ")";
    return false;
  }
  long axes[3] = {width, height, 1};
  if (fits_create_img(memory.file, FLOAT_IMG, 3, axes, &status) != 0 ||
      fits_modify_key_lng(memory.file, "NAXIS3", frames, "&", &status) != 0) {
    reason = "could not make the FITS header (" + fitsError(status) + ")";
    return false;
  }
  char* cards = nullptr;
  int count = 0;
  fits_hdr2str(memory.file, 0, nullptr, 0, &cards, &count, &status);
  const int made = status;
  if (cards != nullptr) {
    header = cards;
    fits_free_memory(cards, &status);
  }
  status = 0;
  // back to one frame before anything could size the data unit
  fits_modify_key_lng(memory.file, "NAXIS3", 1, "&", &status);
  if (made != 0 || status != 0) {
    reason = "could not make the FITS header (" + fitsError(made != 0 ? made : status) + ")";
    return false;
  }
  if (header.size() % 80 != 0 || header.compare(header.size() - 80, 3, "END") != 0) {
    reason = "cfitsio made a FITS header that does not end in END";
    return false;
  }
  header.append((kFitsBlockBytes - header.size() % kFitsBlockBytes) % kFitsBlockBytes, ' ');
  return true;
}

// The frame's cells, row 0 first, as big-endian float32.
bool writeFrame(FILE* file, const FIELD_2D& frame, std::vector<unsigned char>& bytes) {
  const size_t cells = static_cast<size_t>(frame.totalCells());
  bytes.resize(cells * 4);
  const float* data = frame.data();
  for (size_t i = 0; i < cells; i++) {
    uint32_t word;
    std::memcpy(&word, data + i, 4);
    unsigned char* out = bytes.data() + 4 * i;
    out[0] = static_cast<unsigned char>(word >> 24);
    out[1] = static_cast<unsigned char>(word >> 16);
    out[2] = static_cast<unsigned char>(word >> 8);
    out[3] = static_cast<unsigned char>(word);
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

bool writeFitsCube(FILE* file, int frames, const FRAME_SOURCE& source, std::string& reason) {
  FRAME_PULL pull(frames, source);
  FIELD_2D frame;
  if (!pull.pull(0, frame, reason))
    return false;
  std::string header;
  {
    std::lock_guard<std::mutex> hold(cubeLock());
    if (!cubeHeader(frame.xRes(), frame.yRes(), frames, header, reason))
      return false;
  }
  std::vector<unsigned char> bytes;
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
            writeFrame(file, frame, bytes);
  for (int t = 1; ok && t < frames; t++) {
    if (!pull.pull(t, frame, reason))
      return false;
    ok = writeFrame(file, frame, bytes);
  }
  const uint64_t dataBytes = static_cast<uint64_t>(frame.totalCells()) * 4 * frames;
  const std::vector<char> fill((kFitsBlockBytes - dataBytes % kFitsBlockBytes) % kFitsBlockBytes,
                               0);
  ok = ok && std::fwrite(fill.data(), 1, fill.size(), file) == fill.size();
  if (!ok || std::fflush(file) != 0 || std::ferror(file)) {
    reason = std::string("could not write the file: ") + std::strerror(errno);
    return false;
  }
  return true;
}
