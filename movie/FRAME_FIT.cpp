// Copying or letterboxing a frame into the recording's frame size.
#include "FRAME_FIT.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

void fitFrame(const unsigned char* topRow, int width, int height, std::ptrdiff_t rowStride,
              unsigned char* target, int targetWidth, int targetHeight) {
  assert(width > 0 && height > 0 && targetWidth > 0 && targetHeight > 0);
  const size_t targetRow = 3 * static_cast<size_t>(targetWidth);
  if (width == targetWidth && height == targetHeight) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(target + static_cast<size_t>(y) * targetRow, topRow + y * rowStride, targetRow);
    }
    return;
  }
  // The scale is the smaller of the two ratios; in integers, the fitted
  // width is targetWidth unless the height would then overflow.
  int fittedWidth = targetWidth;
  int fittedHeight = static_cast<int>(static_cast<int64_t>(height) * targetWidth / width);
  if (fittedHeight > targetHeight) {
    fittedHeight = targetHeight;
    fittedWidth = static_cast<int>(static_cast<int64_t>(width) * targetHeight / height);
  }
  fittedWidth = std::max(1, fittedWidth);
  fittedHeight = std::max(1, fittedHeight);
  const int left = (targetWidth - fittedWidth) / 2;
  const int top = (targetHeight - fittedHeight) / 2;

  // Each target pixel takes the source pixel its centre falls in.
  std::vector<int> sourceColumn(static_cast<size_t>(fittedWidth));
  for (int x = 0; x < fittedWidth; ++x) {
    sourceColumn[static_cast<size_t>(x)] =
        static_cast<int>((2 * static_cast<int64_t>(x) + 1) * width / (2 * fittedWidth));
  }
  std::memset(target, 0, targetRow * static_cast<size_t>(targetHeight));
  for (int y = 0; y < fittedHeight; ++y) {
    const int sourceY =
        static_cast<int>((2 * static_cast<int64_t>(y) + 1) * height / (2 * fittedHeight));
    const unsigned char* source = topRow + sourceY * rowStride;
    unsigned char* out = target + static_cast<size_t>(top + y) * targetRow + 3 * left;
    for (int x = 0; x < fittedWidth; ++x) {
      const unsigned char* pixel = source + 3 * sourceColumn[static_cast<size_t>(x)];
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out += 3;
    }
  }
}
