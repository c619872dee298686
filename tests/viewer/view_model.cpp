// The expected-window model of the viewer tests.
#include "view_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Predicts the grey of each pixel in an 850 by 850 window from a Picture and a View, and counts
// where a grabbed image departs from it. A picture comes from a decoded image and may first be
// rescaled or turned into one part of its spectrum. countMismatches then walks the window and asks
// expectedGrey about each pixel, which uses cellAlong once per axis to find the cell and the
// distance to its edge. Pictures store the top row first while world y grows upwards, so rows are
// flipped between the two.
const int kWindow = 850;

// Which cell of `count` along an axis of length `side` the world coordinate
// falls in, and how far, in pixels, it is from the nearest cell edge.
bool cellAlong(double world, double side, int count, double pixelsPerUnit, int& cell,
               double& edgeDistance) {
  // For example, world 0.3 on a side of 1 with 8 cells and 850 pixels per unit gives 2.4: cell 2,
  // and 0.4 / 8 * 850 = 42.5 pixels from its edge.
  const double cells = world / side * count;
  // The upper bound is exclusive, which keeps the cell below count. On false neither output is
  // set.
  if (cells < 0 || cells >= count)
    return false;
  cell = static_cast<int>(std::floor(cells));
  const double fraction = cells - cell;
  edgeDistance = std::min(fraction, 1.0 - fraction) * side / count * pixelsPerUnit;
  return true;
}

int toByte(float value) {
  // Spectrum cells can be negative; clamping makes them black.
  const float clamped = std::min(1.0f, std::max(0.0f, value));
  return static_cast<int>(std::lround(clamped * 255.0f));
}

}  // namespace

Picture pictureFromImage(const harness::Image& image) {
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.value.resize(static_cast<size_t>(image.width * image.height));
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) picture.at(x, y) = image.pixel(x, y)[0] / 255.0f;
  return picture;
}

Picture normalizedPicture(const Picture& picture) {
  Picture result = picture;
  // Reads the first cell, so the picture must not be empty.
  float low = picture.value[0];
  float high = 0.0f;
  for (float v : picture.value) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  for (float& v : result.value) v = (v - low) / (high - low);
  return result;
}

Picture spectrumPicture(const Picture& picture, bool imaginary) {
  const int n = picture.width;
  Picture result = picture;
  // field row y is picture row n - 1 - y
  auto cell = [&](int x, int y) { return static_cast<double>(picture.at(x, n - 1 - y)); };
  const double pi = std::acos(-1.0);
  for (int v = 0; v < n; v++) {
    for (int u = 0; u < n; u++) {
      double re = 0, im = 0;
      for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
          // Dropping whole turns leaves sine and cosine unchanged and keeps the angle small.
          const double angle = -2.0 * pi * ((u * x + v * y) % n) / n;
          re += cell(x, y) * std::cos(angle);
          im += cell(x, y) * std::sin(angle);
        }
      }
      // shifted: frequency (u, v) lands on cell (u + n/2, v + n/2) mod n
      const int x = (u + n / 2) % n;
      const int y = (v + n / 2) % n;
      // A constant picture of 0.4 sums to 0.4 * n * n, so its centre cell becomes 0.4 again.
      result.at(x, n - 1 - y) = static_cast<float>((imaginary ? im : re) / (n * n));
    }
  }
  return result;
}

bool expectedGrey(const Picture& picture, const View& view, int x, int y, int& grey,
                  double margin) {
  const double pixelsPerUnit = kWindow / view.zoom;
  // The half pixel samples the pixel's centre.
  const double worldX = view.cx - view.zoom * 0.5 + view.zoom * (x + 0.5) / kWindow;
  const double worldY = view.cy + view.zoom * 0.5 - view.zoom * (y + 0.5) / kWindow;
  // The quad's shape comes from the view, not the picture, so a 16 by 8 picture in a 400 by 400
  // view is stretched over the unit square.
  const double w = view.xRes < view.yRes ? static_cast<double>(view.xRes) / view.yRes : 1.0;
  const double h = view.yRes < view.xRes ? static_cast<double>(view.yRes) / view.xRes : 1.0;

  int column, rowFromBottom;
  double xEdge, yEdge;
  const bool insideX = cellAlong(worldX, w, picture.width, pixelsPerUnit, column, xEdge);
  const bool insideY = cellAlong(worldY, h, picture.height, pixelsPerUnit, rowFromBottom, yEdge);
  if (!insideX || !insideY) {
    // outside the quad: background, unless right at its border
    const double dx = std::min(std::fabs(worldX), std::fabs(worldX - w)) * pixelsPerUnit;
    const double dy = std::min(std::fabs(worldY), std::fabs(worldY - h)) * pixelsPerUnit;
    // Being near one border line counts only level with the quad or at a corner.
    if ((insideY && dx < margin) || (insideX && dy < margin) || (dx < margin && dy < margin))
      return false;
    grey = toByte(kBackground);
    return true;
  }
  if (xEdge < margin || yEdge < margin)
    return false;
  grey = toByte(picture.at(column, picture.height - 1 - rowFromBottom));
  return true;
}

int countMismatches(const harness::Image& image, const Picture& picture, const View& view,
                    std::string& first, int tolerance) {
  // Pixels are read only once the size is known to match; otherwise the whole window counts as
  // wrong.
  if (image.width != kWindow || image.height != kWindow) {
    first = "window is " + std::to_string(image.width) + "x" + std::to_string(image.height);
    return kWindow * kWindow;
  }
  int bad = 0;
  for (int y = 0; y < kWindow; y++) {
    for (int x = 0; x < kWindow; x++) {
      int grey;
      if (!expectedGrey(picture, view, x, y, grey))
        continue;
      const uint8_t* p = image.pixel(x, y);
      if (std::abs(p[0] - grey) > tolerance || std::abs(p[1] - grey) > tolerance ||
          std::abs(p[2] - grey) > tolerance) {
        if (bad == 0)
          first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                  std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                  ", expected grey " + std::to_string(grey);
        bad++;
      }
    }
  }
  return bad;
}
