// The explorer's colour maps checked against what each map is meant to be,
// not against a copy of its table: grey the identity ramp, viridis a rise in
// CIE lightness from dark blue-violet to yellow, twilight cyclic (light,
// blue, dark, red, light), diverging blue through white to red, and the
// missing colour magenta. Each check fails for a map reversed or with two
// channels swapped.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "COLORMAP.h"

namespace {

// CIE L* (D65) of an sRGB colour, from 0 (black) to 100 (white).
double lightness(const RGB8& c) {
  auto linear = [](uint8_t byte) {
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double y = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

std::string colour(const RGB8& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Entries are bytes: a step may lose this much lightness to their rounding
// where the map's own lightness hardly changes.
const double kRounding = 0.1;

}  // namespace

TEST(Colormaps, GreyIsTheIdentityRamp) {
  const RGB8* grey = colormapTable(COLORMAP::GREY);
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(grey[i].r, i) << "entry " << i;
    EXPECT_EQ(grey[i].g, i) << "entry " << i;
    EXPECT_EQ(grey[i].b, i) << "entry " << i;
  }
}

TEST(Colormaps, ViridisLightensFromDarkBlueVioletToYellow) {
  const RGB8* map = colormapTable(COLORMAP::VIRIDIS);
  const RGB8 first = map[0], last = map[255];
  // dark blue-violet: blue and red above green, dark
  EXPECT_GT(first.b, first.g) << colour(first);
  EXPECT_GT(first.r, first.g) << colour(first);
  EXPECT_LT(lightness(first), 25) << colour(first);
  // yellow: red and green high, blue low, light
  EXPECT_GT(last.r, 200) << colour(last);
  EXPECT_GT(last.g, 200) << colour(last);
  EXPECT_LT(last.b, 100) << colour(last);
  EXPECT_GT(lightness(last), 85) << colour(last);
  for (int i = 0; i + 1 < 256; i++)
    EXPECT_GE(lightness(map[i + 1]), lightness(map[i]) - kRounding) << "entry " << i + 1;
  for (int i = 0; i + 4 < 256; i++)
    EXPECT_GT(lightness(map[i + 4]), lightness(map[i])) << "entries " << i << " to " << i + 4;
}

TEST(Colormaps, TwilightIsCyclicLightAtItsEndsDarkInTheMiddle) {
  const RGB8* map = colormapTable(COLORMAP::TWILIGHT);
  // its ends meet, so that phase -180 and 180 look alike
  EXPECT_LE(std::abs(map[0].r - map[255].r), 2) << colour(map[0]) << " " << colour(map[255]);
  EXPECT_LE(std::abs(map[0].g - map[255].g), 2) << colour(map[0]) << " " << colour(map[255]);
  EXPECT_LE(std::abs(map[0].b - map[255].b), 2) << colour(map[0]) << " " << colour(map[255]);
  EXPECT_GT(lightness(map[0]), 75);
  EXPECT_GT(lightness(map[255]), 75);
  EXPECT_LT(lightness(map[127]), 25);
  EXPECT_LT(lightness(map[128]), 25);
  // darker on the way to the middle, lighter on the way back
  for (int i = 0; i < 127; i++)
    EXPECT_LT(lightness(map[i + 1]), lightness(map[i])) << "entry " << i + 1;
  for (int i = 128; i < 255; i++)
    EXPECT_GT(lightness(map[i + 1]), lightness(map[i])) << "entry " << i + 1;
  // blue on the way down, red on the way up
  const RGB8 blue = map[64], red = map[192];
  EXPECT_GT(blue.b, blue.r) << colour(blue);
  EXPECT_GT(blue.b, blue.g) << colour(blue);
  EXPECT_GT(red.r, red.g) << colour(red);
  EXPECT_GT(red.r, red.b) << colour(red);
}

TEST(Colormaps, DivergingGoesFromBlueThroughWhiteToRed) {
  const RGB8* map = colormapTable(COLORMAP::DIVERGING);
  const RGB8 blue = map[0], red = map[255];
  EXPECT_GT(blue.b, blue.r) << colour(blue);
  EXPECT_GT(blue.b, blue.g) << colour(blue);
  EXPECT_GT(red.r, red.g) << colour(red);
  EXPECT_GT(red.r, red.b) << colour(red);
  // 0.5 is byte 127: near white, as its neighbour
  for (int i : {127, 128}) {
    EXPECT_GE(map[i].r, 235) << "entry " << i << " " << colour(map[i]);
    EXPECT_GE(map[i].g, 235) << "entry " << i << " " << colour(map[i]);
    EXPECT_GE(map[i].b, 235) << "entry " << i << " " << colour(map[i]);
  }
  // lighter towards the middle, darker after it, the two sides alike
  for (int i = 0; i < 127; i++)
    EXPECT_GT(lightness(map[i + 1]), lightness(map[i])) << "entry " << i + 1;
  for (int i = 128; i < 255; i++)
    EXPECT_LT(lightness(map[i + 1]), lightness(map[i])) << "entry " << i + 1;
  for (int i = 0; i < 128; i++)
    EXPECT_NEAR(lightness(map[i]), lightness(map[255 - i]), 5)
        << "entries " << i << ", " << 255 - i;
}

TEST(Colormaps, TheMissingColourIsMagenta) {
  EXPECT_EQ(kMissingColour.r, 255);
  EXPECT_EQ(kMissingColour.g, 0);
  EXPECT_EQ(kMissingColour.b, 255);
  EXPECT_EQ(colourIndex(std::nanf("")), kMissingIndex);
  EXPECT_EQ(kMissingIndex, 256);  // just past the 256 entries of every map
}
