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

const char* colormapName(COLORMAP map);
// false when `name` is none of grey, viridis, twilight, diverging
bool colormapFromName(const std::string& name, COLORMAP& map);
// "grey, viridis, twilight, diverging"
std::string colormapNames();

#endif
