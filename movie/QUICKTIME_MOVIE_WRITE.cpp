// writeMovie: the QuickTime file of the stored frames. "mdat" holds the JPEG
// samples back to back, then "moov" (the shared writeMovieAtom) describes one
// video track at 30 frames per second with one sample per chunk. Every failure
// is reported, never ignored.
#include "QUICKTIME_MOVIE.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "JPEG_FRAME.h"
#include "QUICKTIME_ATOM.h"
#include "QUICKTIME_MOOV.h"

namespace {

// Turns the stored rows into a QuickTime file. writeMovie opens it and calls writeContents, which
// compresses each frame into "mdat", notes where it landed and how large it is, and hands those
// tables to writeMovieAtom. Failures from the open to the close go to one WRITE_STATUS, which
// decides the line printed at the end. The byte writers return nothing: a failed write shows in
// the stream's error flag, which has to be read before the close.
const int kTimeScale = 30;
const int kJpegQuality = 95;
const size_t kStreamBuffer = 1 << 20;

// The output file with its stdio buffer; closes on every path, and reports
// the result of the close when asked to close explicitly.
class OUTPUT_FILE {
 public:
  explicit OUTPUT_FILE(const char* filename) : _file(std::fopen(filename, "wb")) {
    if (_file != nullptr) {
      _buffer.reset(new char[kStreamBuffer]);
      // setvbuf has to come before any other operation on the stream, hence right after the open.
      std::setvbuf(_file, _buffer.get(), _IOFBF, kStreamBuffer);
    }
  }
  ~OUTPUT_FILE() {
    if (_file != nullptr) {
      std::fclose(_file);
    }
  }
  OUTPUT_FILE(const OUTPUT_FILE&) = delete;
  OUTPUT_FILE& operator=(const OUTPUT_FILE&) = delete;

  FILE* get() const { return _file; }
  // Forgets the stream before closing it, so that the destructor does not close it again. Closing
  // flushes the last buffered bytes, so a full disk may show only in this result. Needs an open
  // stream, so call it once at most.
  bool close() {
    FILE* file = _file;
    _file = nullptr;
    return std::fclose(file) == 0;
  }

 private:
  std::unique_ptr<char[]> _buffer;  // outlives the stream that uses it
  FILE* _file;
};

void writeBytes(FILE* file, const void* bytes, size_t count) {
  std::fwrite(bytes, 1, count, file);
}

}  // namespace

// Most significant byte first while _hostByteOrder is false, as writeMovie sets it: 0x00010000
// goes out as 00 01 00 00. When it is true, the bytes go out as they lie in memory.
void QUICKTIME_MOVIE::write32(FILE* file, uint32_t value) {
  if (_hostByteOrder) {
    writeBytes(file, &value, 4);
    return;
  }
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  writeBytes(file, bytes, 4);
}

void QUICKTIME_MOVIE::write16(FILE* file, uint16_t value) {
  if (_hostByteOrder) {
    writeBytes(file, &value, 2);
    return;
  }
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value)};
  writeBytes(file, bytes, 2);
}

// Nine values, 36 bytes. The last column of a QuickTime matrix is 2.30 fixed point and the others
// are 16.16, so 0x40000000 and 0x00010000 both mean 1.0.
void QUICKTIME_MOVIE::Write_Identity_Matrix(FILE* file) {
  const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t value : matrix) {
    write32(file, value);
  }
}

void QUICKTIME_MOVIE::writeMovie(const char* filename) {
  std::printf(" Writing movie %s...", filename);
  std::fflush(stdout);
  _hostByteOrder = false;

  WRITE_STATUS status;
  {
    OUTPUT_FILE output(filename);
    if (output.get() == nullptr) {
      status.note("could not open it", errno);
    } else {
      writeContents(output.get(), status);
      if (std::ferror(output.get())) {
        status.note("could not write", errno);
      }
      if (!output.close()) {
        status.note("could not close it", errno);
      }
    }
  }

  if (status.failed()) {
    std::printf(" failed: movie file %s not written (%s).\n", filename, status.reason.c_str());
  } else {
    std::printf(" done.\n");
  }
  std::fflush(stdout);
}

bool QUICKTIME_MOVIE::writeContents(FILE* file, WRITE_STATUS& status) {
  const int n = _frameCount;
  const int W = _width;
  const int H = _height;
  const uint32_t frames = static_cast<uint32_t>(n);

  const long fileStart = std::ftell(file);
  if (fileStart < 0) {
    status.note("could not tell the position", errno);
    return false;
  }
  std::vector<uint64_t> chunkOffsets;
  std::vector<uint32_t> sampleSizes;
  chunkOffsets.reserve(static_cast<size_t>(n));
  sampleSizes.reserve(static_cast<size_t>(n));

  {
    QUICKTIME_ATOM mdat(file, "mdat", status);
    for (int k = 0; k < n && !status.failed(); ++k) {
      const long start = std::ftell(file);
      if (start < 0) {
        status.note("could not tell the position", errno);
        break;
      }
      // Counted from where this movie starts in the stream: with fileStart 0, a frame written from
      // 5000 to 9000 gets offset 5000 and size 4000.
      chunkOffsets.push_back(static_cast<uint64_t>(start - fileStart));
      std::string failure;
      // Passes the address of the frame's first row pointer, its H pointers lying in sequence: at
      // height 480, frame 2 starts at _rows[960].
      if (!compressJpegFrame(file, &_rows[static_cast<size_t>(k) * static_cast<size_t>(H)], W, H,
                             kJpegQuality, failure)) {
        status.note(failure);
        break;
      }
      const long end = std::ftell(file);
      if (end < 0 || std::ferror(file)) {
        status.note(end < 0 ? "could not tell the position" : "could not write", errno);
        break;
      }
      sampleSizes.push_back(static_cast<uint32_t>(end - start));
    }
  }
  if (status.failed()) {
    return false;
  }

  MOVIE_TRACK track;
  track.width = W;
  track.height = H;
  track.timeScale = kTimeScale;
  track.chunkOffsets = std::move(chunkOffsets);
  track.sampleSizes = std::move(sampleSizes);
  // One entry even for an empty movie, as this writer always did.
  track.timeToSample.push_back(TIME_TO_SAMPLE{frames, 1});
  writeMovieAtom(file, track, status);
  return !status.failed();
}
