// The explorer's colour maps: each turns a view value in [0, 1] into an RGB
// colour through a table of 256 entries, indexed by the byte writePNG would
// store for the value (times 255, truncated, clamped to 0 and 255), so that
// the window, the saved files and the grey PNG of a field agree byte for
// byte.
//   grey      black to white, the byte itself
//   viridis   dark blue-violet through teal and green to yellow, lightness
//             rising evenly: the default for log magnitude
//   twilight  cyclic (its ends meet) for phase: light, blue, dark, red, light
//   diverging blue through white to red, white at 0.5, for signed views
// A missing cell (NaN in a view: a NaN or infinite cell of the field) has
// a colour of its own outside every map, magenta (255, 0, 255): entry 256
// of a colour index.
#ifndef COLORMAP_H
#define COLORMAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "PNG_WRITER.h"

enum class COLORMAP { GREY, VIRIDIS, TWILIGHT, DIVERGING };

struct RGB8 {
  uint8_t r, g, b;
};

// The 256 colours of a map.
const RGB8* colormapTable(COLORMAP map);

// The colour of a missing cell, in every map.
const RGB8 kMissingColour = {255, 0, 255};
const int kMissingIndex = 256;

// The entry of a view value: valueByte(value), or kMissingIndex for NaN;
// a table of 257 entries, the map's and kMissingColour, turns it into a colour.
inline int colourIndex(float value) {
  return value != value ? kMissingIndex : valueByte(value);
}

const char* colormapName(COLORMAP map);
// false when `name` is none of grey, viridis, twilight, diverging
bool colormapFromName(const std::string& name, COLORMAP& map);
// "grey, viridis, twilight, diverging"
std::string colormapNames();

#endif
