// fitFrame: one RGB frame copied into a frame of a fixed size. A frame of that
// size is copied as it is; one of another size is scaled (nearest pixel) to
// the largest size that fits with its proportions kept, centred, and the
// margins left are black, so that nothing of it is cut off or distorted.
#pragma once

#include <cstddef>

// Source row y starts at topRow + y * rowStride (negative for bottom-up
// pixels); the target is targetWidth * targetHeight tightly packed top-down
// RGB pixels.
void fitFrame(const unsigned char* topRow, int width, int height, std::ptrdiff_t rowStride,
              unsigned char* target, int targetWidth, int targetHeight);
