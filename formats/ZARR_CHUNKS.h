// A Zarr chunk's stored bytes made into its elements, and the elements of
// one frame put into a field. The decoders are Debian's libraries: zlib
// (the zlib and gzip codecs), libzstd, liblz4 (numcodecs' LZ4 keeps the
// decoded length in 4 little-endian bytes before the block), libbz2 and
// libblosc; each must give exactly the chunk's bytes, edge chunks included
// (they are stored full size).
#ifndef ZARR_CHUNKS_H
#define ZARR_CHUNKS_H

#include <cstddef>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "ZARR_METADATA.h"

// The most bytes a stored chunk of `decoded` bytes may take: more than any
// of the codecs makes of incompressible data.
unsigned long long zarrStoredChunkLimit(unsigned long long decoded);

// Decodes `length` stored bytes with `compressor` ("" for none) into `out`,
// which must come out `expected` bytes long; false with the reason.
bool decodeZarrChunk(const std::string& compressor, const unsigned char* bytes, size_t length,
                     size_t expected, std::vector<unsigned char>& out, std::string& reason);

// Where a frame lies in the array: a 2-D array (H, W) is one frame, a 3-D
// one (T, H, W) is T of them.
struct ZARR_FRAME {
  long long frames = 1, height = 0, width = 0;
  explicit ZARR_FRAME(const std::vector<long long>& shape);
};

// Puts the cells of frame `t` that chunk (`chunkRow`, `chunkColumn`) of the
// frame's chunk layer holds, from its decoded elements, into `cells` (width
// x height of the frame): file row r becomes field row height - 1 - r. The
// cells equal to the fill value are made NaN. The part of an edge chunk
// past the array is left out.
void placeZarrChunk(const ZARR_ARRAY_META& meta, const unsigned char* elements, long long t,
                    long long chunkRow, long long chunkColumn, FIELD_2D& cells);

// The chunk's key, as its file is named under the array's folder:
// "1.0" or "1/0", "3.1.0" for a stack.
std::string zarrChunkKey(const ZARR_ARRAY_META& meta, long long t, long long chunkRow,
                         long long chunkColumn);

#endif
