/*
 * Takes one stored chunk from its key to the cells of a field. A caller builds the key, reads at
 * most the stored limit, decodes the bytes and then places the elements. Placing checks no length
 * itself, so it relies on decoding having returned true with a full chunk, and decoding accepts
 * only output of exactly the expected length. Nothing is kept between calls, so threads can work
 * on different chunks, each with its own buffers.
 */
#include "ZARR_CHUNKS.h"

#include <blosc.h>
#include <bzlib.h>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

std::string bytesText(unsigned long long bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// zlib's inflate over the whole chunk: windowBits picks the zlib or the
// gzip wrapper.
bool inflateChunk(const unsigned char* bytes, size_t length, int windowBits, const char* codec,
                  std::vector<unsigned char>& out, std::string& reason) {
  // Zeroed because inflateInit2 reads the allocator fields; null ones select zlib's own.
  z_stream zlib{};
  if (inflateInit2(&zlib, windowBits) != Z_OK) {
    reason = "zlib cannot start inflating";
    return false;
  }
  zlib.next_in = const_cast<unsigned char*>(bytes);
  zlib.avail_in = static_cast<uInt>(length);
  zlib.next_out = out.data();
  zlib.avail_out = static_cast<uInt>(out.size());
  // Input and output are handed over whole, so one call with Z_FINISH is enough. Z_BUF_ERROR then
  // means that the input ran out or the output filled up before the stream's end.
  const int status = inflate(&zlib, Z_FINISH);
  const unsigned long long made = zlib.total_out;
  const std::string said = zlib.msg != nullptr ? zlib.msg : "";
  inflateEnd(&zlib);
  // Reaching the end is not enough: a valid stream of 90 bytes for a chunk of 100 also ends with
  // Z_STREAM_END.
  if (status == Z_STREAM_END && made == out.size())
    return true;
  if (status == Z_STREAM_END || status == Z_BUF_ERROR)
    reason = std::string("its ") + codec + " data " +
             (status == Z_STREAM_END ? "inflates to " + bytesText(made)
                                     : "does not end within " + bytesText(out.size())) +
             ", not the chunk's " + bytesText(out.size());
  else
    reason = std::string("its ") + codec + " data is damaged" +
             (said.empty() ? "" : " (zlib: " + said + ")");
  return false;
}

// Returns false in every case, so that a decoder can end in `made == expected ||
// wrongLength(...)`.
bool wrongLength(const char* codec, unsigned long long made, size_t expected, std::string& reason) {
  reason = std::string("its ") + codec + " data gives " + bytesText(made) + ", not the chunk's " +
           bytesText(expected);
  return false;
}

}  // namespace

// The eighth covers growth in proportion to the data, the constant covers small chunks: 1000000
// bytes give 1000000 + 125000 + 65536 = 1190536, and 8 bytes give 65545.
unsigned long long zarrStoredChunkLimit(unsigned long long decoded) {
  return decoded + decoded / 8 + 65536;
}

bool decodeZarrChunk(const std::string& compressor, const unsigned char* bytes, size_t length,
                     size_t expected, std::vector<unsigned char>& out, std::string& reason) {
  // The libraries take 32-bit lengths: past this test `expected` fits LZ4's int and `length` fits
  // the unsigned int of zlib and bzip2.
  if (expected > static_cast<size_t>(INT_MAX) || length > static_cast<size_t>(UINT_MAX)) {
    reason = "it is larger than a chunk is read (" + bytesText(std::max(expected, length)) + ")";
    return false;
  }
  // Sized first because the codecs write through out.data() and cannot grow it. After a failure it
  // may hold zeros or part of a chunk.
  out.assign(expected, 0);
  if (compressor.empty()) {
    if (length != expected)
      return wrongLength("uncompressed", length, expected, reason);
    std::copy(bytes, bytes + length, out.begin());
    return true;
  }
  if (compressor == "zlib")
    return inflateChunk(bytes, length, MAX_WBITS, "zlib", out, reason);
  if (compressor == "gzip")
    return inflateChunk(bytes, length, MAX_WBITS + 16, "gzip", out, reason);
  if (compressor == "zstd") {
    const size_t made = ZSTD_decompress(out.data(), out.size(), bytes, length);
    // zstd returns a length or an error code in the same size_t, so this test comes before the
    // comparison with `expected`.
    if (ZSTD_isError(made)) {
      reason =
          std::string("its zstd data cannot be decoded (zstd: ") + ZSTD_getErrorName(made) + ")";
      return false;
    }
    return made == expected || wrongLength("zstd", made, expected, reason);
  }
  if (compressor == "lz4") {
    if (length < 4) {
      reason = "its lz4 data is shorter than its 4-byte length";
      return false;
    }
    // Bytes 10 27 00 00 (hex) give 0x2710 = 10000. The top byte is widened before its shift, since
    // 0x80 << 24 does not fit an int.
    const unsigned long long said = static_cast<unsigned long long>(bytes[0]) | bytes[1] << 8 |
                                    bytes[2] << 16 |
                                    static_cast<unsigned long long>(bytes[3]) << 24;
    if (said != expected)
      return wrongLength("lz4", said, expected, reason);
    const int made = LZ4_decompress_safe(reinterpret_cast<const char*>(bytes + 4),
                                         reinterpret_cast<char*>(out.data()),
                                         static_cast<int>(length - 4), static_cast<int>(expected));
    if (made < 0) {
      reason = "its lz4 data is damaged";
      return false;
    }
    return static_cast<size_t>(made) == expected || wrongLength("lz4", made, expected, reason);
  }
  if (compressor == "bz2") {
    unsigned int made = static_cast<unsigned int>(expected);
    const int status =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &made,
                                   const_cast<char*>(reinterpret_cast<const char*>(bytes)),
                                   static_cast<unsigned int>(length), 0, 0);
    // bzip2 reports only that the room ran out, not the full length, so the message names the
    // least it can be: 101 bytes for a chunk of 100.
    if (status == BZ_OUTBUFF_FULL)
      return wrongLength("bz2", expected + 1, expected, reason);
    if (status != BZ_OK) {
      reason = "its bz2 data is damaged (bzip2 error " + std::to_string(status) + ")";
      return false;
    }
    return made == expected || wrongLength("bz2", made, expected, reason);
  }
  if (compressor == "blosc") {
    size_t said = 0;
    // Has to precede decompression: blosc_decompress_ctx is given no input length and goes by the
    // header's sizes, which are checked against `length` here.
    if (blosc_cbuffer_validate(bytes, length, &said) != 0) {
      reason = "its blosc data is damaged (its header does not fit its " + bytesText(length) + ")";
      return false;
    }
    if (said != expected)
      return wrongLength("blosc", said, expected, reason);
    // The _ctx form uses no global blosc state, so readFrame's threads can call it at once; one
    // inner thread, as the chunks are already shared out.
    const int made = blosc_decompress_ctx(bytes, out.data(), out.size(), 1);
    if (made < 0 || static_cast<size_t>(made) != expected) {
      reason = "its blosc data is damaged";
      return false;
    }
    return true;
  }
  reason = "it is compressed with '" + compressor + "', which is not read here";
  return false;
}

ZARR_FRAME::ZARR_FRAME(const std::vector<long long>& shape) {
  // With fewer than two dimensions `first` would wrap round, so the defaults stay: one frame of 0
  // x 0.
  if (shape.size() < 2)
    return;
  const size_t first = shape.size() - 2;
  frames = shape.size() == 3 ? shape[0] : 1;
  height = shape[first];
  width = shape[first + 1];
}

std::string zarrChunkKey(const ZARR_ARRAY_META& meta, long long t, long long chunkRow,
                         long long chunkColumn) {
  const std::string separator(1, meta.separator);
  const std::string prefix = meta.keyPrefix.empty() ? "" : meta.keyPrefix + separator;
  const std::string plane = std::to_string(chunkRow) + separator + std::to_string(chunkColumn);
  // Frames stored in one chunk share its key: with 10 frames to a chunk, t = 37 gives 3, and
  // placeZarrChunk then picks layer 37 % 10 = 7 in it.
  if (meta.shape.size() == 3)
    return prefix + std::to_string(t / meta.chunks[0]) + separator + plane;
  return prefix + plane;
}

void placeZarrChunk(const ZARR_ARRAY_META& meta, const unsigned char* elements, long long t,
                    long long chunkRow, long long chunkColumn, FIELD_2D& cells) {
  const ZARR_FRAME frame(meta.shape);
  const size_t dims = meta.shape.size();
  const long long chunkHeight = meta.chunks[dims - 2];
  const long long chunkWidth = meta.chunks[dims - 1];
  const long long chunkFrames = dims == 3 ? meta.chunks[0] : 1;
  const long long layer = dims == 3 ? t % chunkFrames : 0;
  // the chunk's element (layer, i, j) lies at layer * sL + i * sI + j * sJ:
  // each dimension's stride is the product of the chunk's sizes along the
  // dimensions stored after it
  std::vector<long long> strides(dims, 1);
  long long stride = 1;
  // Chunks of (2, 3, 4) get strides 12, 4, 1 when stored in the order 0, 1, 2, and 1, 2, 6 in the
  // order 2, 1, 0.
  for (size_t k = dims; k-- > 0;) {
    const size_t dimension = static_cast<size_t>(meta.dimensionOrder[k]);
    strides[dimension] = stride;
    stride *= meta.chunks[dimension];
  }
  const long long sLayer = dims == 3 ? strides[0] : 0;
  const long long sRow = strides[dims - 2];
  const long long sColumn = strides[dims - 1];
  const long long top = chunkRow * chunkHeight;
  const long long left = chunkColumn * chunkWidth;
  // For a height of 250 in chunks of 100, chunk row 2 starts at 200 and gives min(100, 50) = 50
  // rows. The strides still count the full chunk.
  const long long rows = std::min(chunkHeight, frame.height - top);
  const long long columns = std::min(chunkWidth, frame.width - left);
  const size_t size = static_cast<size_t>(meta.dtype.size);
  const bool swap = meta.dtype.swaps();
  const CONVERT_RUN convert = converterOf(meta.dtype);
  const long long width = cells.xRes();
  for (long long i = 0; i < rows; i++) {
    const long long fileRow = top + i;
    // With a height of 250, file row 200 lands in field row 49.
    float* cell = cells.data() + (frame.height - 1 - fileRow) * width + left;
    const unsigned char* first = elements + static_cast<size_t>(layer * sLayer + i * sRow) * size;
    // A stride of 1 means that the row's elements are adjacent and convert in one run; otherwise
    // each is fetched from its own offset.
    if (sColumn == 1) {
      convert(first, static_cast<size_t>(columns), swap, cell, 1);
      // Masking follows conversion, which would otherwise overwrite the NaNs.
      maskFillValues(meta, first, static_cast<size_t>(columns), cell, 1);
    } else {
      for (long long j = 0; j < columns; j++) {
        const unsigned char* element = first + static_cast<size_t>(j * sColumn) * size;
        convert(element, 1, swap, cell + j, 1);
        maskFillValues(meta, element, 1, cell + j, 1);
      }
    }
  }
}
