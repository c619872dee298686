// PNG pictures written here byte by byte (chunks, zlib's deflate), of any
// colour type and bit depth, and the cells a reader must make of them: the
// independent model the reader tests compare with.
#ifndef PNG_PICTURES_H
#define PNG_PICTURES_H

#include <string>
#include <vector>

#include "FIELD_2D.h"

// A PNG of `width` x `height` pixels of `channels` samples each (rows from
// the top), packed at `bitDepth` for colour type `colorType`; for palette
// pictures the samples are indices into `palette` (RGB triples).
std::vector<unsigned char> pngPicture(int width, int height, int bitDepth, int colorType,
                                      const std::vector<unsigned>& samples,
                                      const std::vector<unsigned char>& palette = {});

// The cells the explorer must read from such a picture: one sample per
// channel, the grey (or the unweighted mean of red, green and blue) at full
// precision; row 0 the bottom row.
FIELD_2D cellsOfSamples(int width, int height, int bitDepth, int colorType,
                        const std::vector<unsigned>& samples,
                        const std::vector<unsigned char>& palette = {});

#endif
