// writeMovie: the QuickTime file of the stored frames. "mdat" holds the JPEG
// samples back to back, then "moov" describes one video track at 30 frames per
// second with one sample per chunk. Every failure is reported, never ignored.
#include "QUICKTIME_MOVIE.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "JPEG_FRAME.h"
#include "QUICKTIME_ATOM.h"

namespace {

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

void writeZeros(FILE* file, size_t count) {
  static const unsigned char zeros[32] = {0};
  while (count > 0) {
    const size_t part = count < sizeof(zeros) ? count : sizeof(zeros);
    writeBytes(file, zeros, part);
    count -= part;
  }
}

void writeByte(FILE* file, unsigned char value) {
  std::fputc(value, file);
}

void writeText(FILE* file, const char* text) {
  writeBytes(file, text, std::strlen(text));
}

}  // namespace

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
  std::vector<uint32_t> chunkOffsets;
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
      chunkOffsets.push_back(static_cast<uint32_t>(start - fileStart));
      std::string failure;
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

  {
    QUICKTIME_ATOM moov(file, "moov", status);
    {
      QUICKTIME_ATOM mvhd(file, "mvhd", status);
      writeByte(file, 0);   // version
      writeZeros(file, 3);  // flags
      write32(file, 0);     // creation time
      write32(file, 0);     // modification time
      write32(file, kTimeScale);
      write32(file, frames);      // duration
      write32(file, 0x00010000);  // preferred rate 1.0
      write16(file, 0x0100);      // preferred volume 1.0
      writeZeros(file, 10);
      Write_Identity_Matrix(file);
      write32(file, 0);       // preview time
      write32(file, 0);       // preview duration
      write32(file, 0);       // poster time
      write32(file, 0);       // selection time
      write32(file, frames);  // selection duration
      write32(file, 0);       // current time
      write32(file, 2);       // next track ID
    }
    {
      QUICKTIME_ATOM trak(file, "trak", status);
      {
        QUICKTIME_ATOM tkhd(file, "tkhd", status);
        write32(file, 0x0000000F);  // enabled, in movie, in preview, in poster
        write32(file, 0);           // creation time
        write32(file, 0);           // modification time
        write32(file, 1);           // track ID
        write32(file, 0);
        write32(file, frames);  // duration
        writeZeros(file, 8);
        write16(file, 0);       // layer
        write16(file, 0);       // alternate group
        write16(file, 0x0100);  // volume
        write16(file, 0);
        Write_Identity_Matrix(file);
        write32(file, static_cast<uint32_t>(W) << 16);  // width, 16.16
        write32(file, static_cast<uint32_t>(H) << 16);  // height, 16.16
      }
      {
        QUICKTIME_ATOM edts(file, "edts", status);
        {
          QUICKTIME_ATOM elst(file, "elst", status);
          write32(file, 0);  // version and flags
          write32(file, 0);  // no entries
        }
      }
      {
        QUICKTIME_ATOM mdia(file, "mdia", status);
        {
          QUICKTIME_ATOM mdhd(file, "mdhd", status);
          write32(file, 0);  // version and flags
          write32(file, 0);  // creation time
          write32(file, 0);  // modification time
          write32(file, kTimeScale);
          write32(file, frames);  // duration
          write16(file, 0);       // language
          write16(file, 0xFFFF);  // quality
        }
        {
          QUICKTIME_ATOM hdlr(file, "hdlr", status);
          write32(file, 0);  // version and flags
          writeText(file, "mhlrvide");
          write32(file, 0);  // manufacturer
          write32(file, 0);  // flags
          write32(file, 0);  // flags mask
          writeByte(file, 0);
          writeText(file, "Linux Video Media Handler");
        }
        {
          QUICKTIME_ATOM minf(file, "minf", status);
          {
            QUICKTIME_ATOM vmhd(file, "vmhd", status);
            write32(file, 0x00000001);  // version 0, flags 1
            write16(file, 0x0040);      // graphics mode: dither copy
            write16(file, 0x8000);      // opcolor
            write16(file, 0x8000);
            write16(file, 0x8000);
          }
          {
            QUICKTIME_ATOM hdlr(file, "hdlr", status);
            write32(file, 0);  // version and flags
            writeText(file, "dhlralis");
            write32(file, 0);  // manufacturer
            write32(file, 0);  // flags
            write32(file, 0);  // flags mask
            writeByte(file, 0);
            writeText(file, "Linux Alias Data Handler");
          }
          {
            QUICKTIME_ATOM dinf(file, "dinf", status);
            {
              QUICKTIME_ATOM dref(file, "dref", status);
              write32(file, 0);  // version and flags
              write32(file, 1);  // entries
              {
                QUICKTIME_ATOM alis(file, "alis", status);
                write32(file, 0x00000001);  // the data is in this file
              }
            }
          }
          {
            QUICKTIME_ATOM stbl(file, "stbl", status);
            {
              QUICKTIME_ATOM stsd(file, "stsd", status);
              write32(file, 0);  // version and flags
              write32(file, 1);  // entries
              {
                QUICKTIME_ATOM jpeg(file, "jpeg", status);
                writeZeros(file, 6);
                write16(file, 1);  // data reference index
                write16(file, 0);  // version
                write16(file, 0);  // revision level
                writeText(file, "lnux");
                write32(file, 100);         // temporal quality
                write32(file, 0x00000102);  // spatial quality
                write16(file, static_cast<uint16_t>(W));
                write16(file, static_cast<uint16_t>(H));
                write32(file, 0x00480000);  // 72 dpi
                write32(file, 0x00480000);
                write32(file, 0);  // data size
                write16(file, 1);  // frames per sample
                static const char kCompressor[] = "Quicktime for Linux";
                writeByte(file, sizeof(kCompressor) - 1);
                writeText(file, kCompressor);
                writeZeros(file, 32 - sizeof(kCompressor));
                write16(file, 24);      // depth
                write16(file, 0xFFFF);  // no color table
              }
            }
            {
              QUICKTIME_ATOM stts(file, "stts", status);
              write32(file, 0);  // version and flags
              write32(file, 1);  // entries
              write32(file, frames);
              write32(file, 1);  // duration of each sample
            }
            {
              QUICKTIME_ATOM stsc(file, "stsc", status);
              write32(file, 0);  // version and flags
              write32(file, 1);  // entries
              write32(file, 1);  // first chunk
              write32(file, 1);  // samples per chunk
              write32(file, 1);  // sample description ID
            }
            {
              QUICKTIME_ATOM stsz(file, "stsz", status);
              write32(file, 0);  // version and flags
              write32(file, 0);  // sizes differ: the table follows
              write32(file, frames);
              for (uint32_t size : sampleSizes) {
                write32(file, size);
              }
            }
            {
              QUICKTIME_ATOM stco(file, "stco", status);
              write32(file, 0);  // version and flags
              write32(file, frames);
              for (uint32_t offset : chunkOffsets) {
                write32(file, offset);
              }
            }
          }
        }
      }
    }
  }
  return !status.failed();
}
