#include "ZLIB_BANDS.h"

#include <climits>

#include <zlib.h>

namespace {

struct DEFLATER {
  z_stream stream{};
  bool started = false;
  ~DEFLATER() {
    if (started) {
      deflateEnd(&stream);
    }
  }
};

}  // namespace

bool deflateBand(const uint8_t* data, size_t size, bool last, int level, DEFLATED_BAND& out) {
  DEFLATER deflater;
  // raw deflate (negative window bits): the stream's header and checksum are written once
  if (deflateInit2(&deflater.stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  deflater.started = true;
  z_stream& stream = deflater.stream;
  // the bound, plus the flush's empty stored block
  out.bytes.resize(deflateBound(&stream, size) + 16);
  out.size = size;
  out.adler = static_cast<uint32_t>(adler32_z(1L, data, size));
  stream.next_in = const_cast<Bytef*>(data);
  stream.next_out = out.bytes.data();
  size_t inputLeft = size;
  size_t outputLeft = out.bytes.size();
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  int status = Z_OK;
  // zlib counts in 32 bits: feed it at most UINT_MAX bytes at a time
  while (true) {
    const uInt input = static_cast<uInt>(inputLeft < UINT_MAX ? inputLeft : UINT_MAX);
    const uInt output = static_cast<uInt>(outputLeft < UINT_MAX ? outputLeft : UINT_MAX);
    stream.avail_in = input;
    stream.avail_out = output;
    const bool lastPiece = input == inputLeft;
    status = deflate(&stream, lastPiece ? flush : Z_NO_FLUSH);
    inputLeft -= input - stream.avail_in;
    outputLeft -= output - stream.avail_out;
    if (status == Z_STREAM_ERROR) {
      return false;
    }
    if (lastPiece && stream.avail_in == 0 &&
        (last ? status == Z_STREAM_END : stream.avail_out > 0)) {
      break;
    }
    if (outputLeft == 0) {
      // cannot happen within deflateBound; grow rather than lose data
      const size_t used = out.bytes.size();
      out.bytes.resize(used * 2 + 64);
      stream.next_out = out.bytes.data() + used;
      outputLeft = out.bytes.size() - used;
    }
  }
  out.bytes.resize(out.bytes.size() - outputLeft);
  return true;
}

uint32_t combineAdler(uint32_t first, uint32_t second, size_t secondSize) {
  return static_cast<uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

void zlibTrailer(uint32_t adler, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(adler >> 24);
  out[1] = static_cast<uint8_t>(adler >> 16);
  out[2] = static_cast<uint8_t>(adler >> 8);
  out[3] = static_cast<uint8_t>(adler);
}
