/*
 * Supplies 256-entry colour tables and the names they go by. Grey is filled directly, and the
 * other three are interpolated between a few colour stops. Each table is made on its first request
 * and kept until the program ends, so the pointer from colormapTable stays valid. A new map has to
 * be added to both switches, to the list colormapFromName tries and to the text of colormapNames.
 */
#include "COLORMAP.h"

#include <array>
#include <cmath>

namespace {

// Stops must be listed with `at` rising, and a table needs at least two, because stops[s + 1] is
// read without a test.
struct STOP {
  double at;
  double r, g, b;
};

// Piecewise-linear table through the stops (at from 0 to 1, colours 0..1).
std::array<RGB8, 256> tableThrough(const std::vector<STOP>& stops) {
  std::array<RGB8, 256> table{};
  for (int i = 0; i < 256; i++) {
    const double t = i / 255.0;
    size_t s = 0;
    // Ends one short of the last stop so that s + 1 stays a valid index. In the diverging map
    // entry 100 has t = 0.392, so s is 1 and f is 0.569, and its red is 0.35 + 0.62 * 0.569 =
    // 0.703, stored as 179.
    while (s + 2 < stops.size() && t > stops[s + 1].at) {
      s++;
    }
    const STOP& a = stops[s];
    const STOP& b = stops[s + 1];
    // Two stops at the same place give the first one's colour instead of a division by zero.
    const double f = b.at > a.at ? (t - a.at) / (b.at - a.at) : 0;
    auto channel = [&](double x, double y) {
      const double v = x + (y - x) * f;
      // Held to 0..1 before scaling, since a value past 255 would wrap round in the cast.
      return static_cast<uint8_t>(std::lround(255 * std::fmin(1.0, std::fmax(0.0, v))));
    };
    table[i] = {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
  }
  return table;
}

const std::array<RGB8, 256>& grey() {
  static const std::array<RGB8, 256> table = [] {
    std::array<RGB8, 256> t{};
    for (int i = 0; i < 256; i++) {
      t[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    }
    return t;
  }();
  return table;
}

// Stops chosen by eye for an even rise in lightness from a dark violet-blue
// to a light yellow, passing blue, teal and green.
const std::array<RGB8, 256>& viridis() {
  static const std::array<RGB8, 256> table = tableThrough({{0.00, 0.27, 0.00, 0.33},
                                                           {0.15, 0.28, 0.17, 0.48},
                                                           {0.30, 0.23, 0.32, 0.55},
                                                           {0.45, 0.17, 0.45, 0.56},
                                                           {0.60, 0.12, 0.57, 0.55},
                                                           {0.75, 0.27, 0.69, 0.45},
                                                           {0.88, 0.60, 0.80, 0.25},
                                                           {1.00, 0.99, 0.91, 0.14}});
  return table;
}

// Cyclic: the first and last stops are the same colour, so phase -pi and pi
// look alike.
const std::array<RGB8, 256>& twilight() {
  static const std::array<RGB8, 256> table = tableThrough({{0.00, 0.88, 0.85, 0.88},
                                                           {0.25, 0.38, 0.48, 0.75},
                                                           {0.50, 0.19, 0.10, 0.25},
                                                           {0.75, 0.70, 0.32, 0.30},
                                                           {1.00, 0.88, 0.85, 0.88}});
  return table;
}

// The near-white stop is at 0.5, where a range symmetric about 0 puts the value 0.
const std::array<RGB8, 256>& diverging() {
  static const std::array<RGB8, 256> table = tableThrough({{0.00, 0.02, 0.19, 0.50},
                                                           {0.25, 0.35, 0.60, 0.85},
                                                           {0.50, 0.97, 0.97, 0.97},
                                                           {0.75, 0.90, 0.45, 0.35},
                                                           {1.00, 0.50, 0.03, 0.08}});
  return table;
}

}  // namespace

const RGB8* colormapTable(COLORMAP map) {
  switch (map) {
    case COLORMAP::GREY:
      return grey().data();
    case COLORMAP::VIRIDIS:
      return viridis().data();
    case COLORMAP::TWILIGHT:
      return twilight().data();
    case COLORMAP::DIVERGING:
      return diverging().data();
  }
  // Reached only when `map` holds a value outside the enumerators above; grey is then used.
  return grey().data();
}

const char* colormapName(COLORMAP map) {
  switch (map) {
    case COLORMAP::GREY:
      return "grey";
    case COLORMAP::VIRIDIS:
      return "viridis";
    case COLORMAP::TWILIGHT:
      return "twilight";
    case COLORMAP::DIVERGING:
      return "diverging";
  }
  return "grey";
}

bool colormapFromName(const std::string& name, COLORMAP& map) {
  // Compares with colormapName's own text, so the two cannot drift apart. The match is exact, case
  // included, and an unknown name leaves `map` unchanged.
  for (COLORMAP m : {COLORMAP::GREY, COLORMAP::VIRIDIS, COLORMAP::TWILIGHT, COLORMAP::DIVERGING}) {
    if (name == colormapName(m)) {
      map = m;
      return true;
    }
  }
  return false;
}

std::string colormapNames() {
  return "grey, viridis, twilight, diverging";
}
