// loadPicture: reads the explorer's input into a field, recognising the kind
// by the content, never by the name: a PNG of any colour type and bit depth
// (palette pictures too; 16-bit samples at full precision, value / 65535), a
// JPEG (grey or colour, libjpeg's default accurate DCT), or else a raw field
// of FIELD_2D::write whose length matches its header. Colour pixels give the
// unweighted mean of their three channels, as the field library computes it;
// alpha is ignored. Row 0 of the field is the bottom row of the picture.
//
// A file that cannot be read gives false and a message naming it; the field
// is left as it was. A picture that promises more cells than memory can hold
// is refused before its cells are allocated.
#ifndef PICTURE_INPUT_H
#define PICTURE_INPUT_H

#include <string>

#include "FIELD_2D.h"

enum class PICTURE_KIND { PNG, JPEG, RAW_FIELD };

const char* pictureKindName(PICTURE_KIND kind);

struct LOADED_PICTURE {
  FIELD_2D cells;
  PICTURE_KIND kind = PICTURE_KIND::PNG;
};

// Bytes the explorer holds per cell of a picture (the cells, the transforms,
// the views and their textures): what a picture's size is checked against.
const long long kExplorerBytesPerCell = 96;

bool loadPicture(const std::string& fileName, LOADED_PICTURE& picture, std::string& error);

// Reads a PNG and nothing else (a mask file), as loadPicture reads one. With
// expectedX and expectedY >= 0, a picture of another size is refused before
// its pixels are decoded ("W x H pixels, but the field is X x Y"). The
// message names the file after `what` ("mask").
bool loadPngPicture(const std::string& fileName, const std::string& what, int expectedX,
                    int expectedY, LOADED_PICTURE& picture, std::string& error);

// The check behind it, apart for tests: false with the reason when
// width x height cells do not fit a signed 32-bit count or the memory free.
bool pictureSizeFits(long long width, long long height, long long availableBytes,
                     std::string& reason);

#endif
