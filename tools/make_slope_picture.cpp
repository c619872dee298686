// make_slope_picture FILE [W H]: writes softShapesOnASlope as a raw field
// file (FIELD_2D::write), 256 x 192 unless a size is given.
#include <cstdio>
#include <cstdlib>

#include "slope_picture.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::printf(" usage: make_slope_picture FILE [W H]\n");
    return 2;
  }
  const int w = argc == 4 ? std::atoi(argv[2]) : 256;
  const int h = argc == 4 ? std::atoi(argv[3]) : 192;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    std::printf(" make_slope_picture: the size must be from 1 to 8192 each way\n");
    return 2;
  }
  softShapesOnASlope(w, h).write(argv[1]);
  return 0;
}
