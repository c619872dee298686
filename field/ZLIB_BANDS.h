// ZLIB_BANDS: one zlib stream (RFC 1950) made of bands of data deflated
// independently, so that the bands can be compressed on several threads at
// once and joined in order: each band is raw deflate that ends on a byte
// boundary (a sync flush), the last band ends the stream's final block, one
// zlib header goes before them and the Adler-32 of all the data, combined
// from the bands' own, after them.
#ifndef ZLIB_BANDS_H
#define ZLIB_BANDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The two bytes that open the stream: deflate, 32 KB window, "fastest".
const uint8_t kZlibFastHeader[2] = {0x78, 0x01};

struct DEFLATED_BAND {
  std::vector<uint8_t> bytes;  // raw deflate
  uint32_t adler = 1;          // Adler-32 of the band's data alone
  size_t size = 0;             // bytes of data it holds
};

// Deflates `size` bytes at `level`; the last band of the stream ends with
// the final block. False when zlib runs out of memory.
bool deflateBand(const uint8_t* data, size_t size, bool last, int level, DEFLATED_BAND& out);

// The Adler-32 of data A followed by data B, from A's and B's own.
uint32_t combineAdler(uint32_t first, uint32_t second, size_t secondSize);

// The four bytes that close the stream: the Adler-32 of all its data.
void zlibTrailer(uint32_t adler, uint8_t out[4]);

#endif
