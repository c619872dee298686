// make_bunny: draws the project's bundled start-up picture, a 400 by 400
// rabbit, and writes it as an 8-bit grey PNG. Usage: make_bunny OUTPUT.png
#include <cstdio>

#include "FIELD_2D.h"
#include "bunny_scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_bunny OUTPUT.png\n");
    return 1;
  }
  FIELD_2D field(bunnySize, bunnySize);
  drawBunny(field);
  field.writePNG(argv[1]);
  return 0;
}
