// PNG_CHUNKS: the framing of a PNG file written by hand: the signature, and
// chunks (length, type, data, CRC-32 of type and data) such as IHDR, IDAT and
// IEND. The image data itself comes deflated from elsewhere.
#ifndef PNG_CHUNKS_H
#define PNG_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// False when the file refuses the bytes.
bool writePngSignature(FILE* file);
// type: four letters such as "IDAT"; size below 2^31.
bool writePngChunk(FILE* file, const char* type, const uint8_t* data, size_t size);
// An 8-bit, non-interlaced header of a grey (1 channel) or RGB (3) picture.
bool writePngHeader(FILE* file, int width, int height, int channels);

#endif
