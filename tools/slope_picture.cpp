/*
 * Fills a field of the asked size with a rising ramp plus eight round bumps and dents whose edges
 * fade smoothly.
 */
#include "slope_picture.h"

#include <cmath>

FIELD_2D softShapesOnASlope(int w, int h) {
  struct DISC {
    double x, y, radius, height;
  };
  const DISC discs[] = {{60, 50, 30, 0.35},  {170, 120, 45, 0.25}, {200, 40, 18, -0.2},
                        {90, 150, 25, 0.3},  {130, 80, 12, -0.25}, {30, 120, 16, 0.2},
                        {230, 170, 14, 0.3}, {150, 20, 10, 0.15}};
  // the discs are placed on a 256 x 192 picture and scaled to the size asked
  const double sx = w / 256.0;
  const double sy = h / 192.0;
  FIELD_2D f(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double value = 0.1 + 0.45 * x / w + 0.3 * y / h;
      for (const DISC& d : discs) {
        const double r = std::hypot((x - d.x * sx) / sx, (y - d.y * sy) / sy);
        // The tanh term brings the bracket from about 2 at a disc's middle to 0 far outside, so
        // the disc adds its whole height there and half at r equal to radius.
        value += d.height * 0.5 * (1 - std::tanh((r - d.radius) / 1.5));
      }
      f(x, y) = static_cast<float>(value);
    }
  }
  return f;
}
