// make_wave_field FILE [W H]: writes a wide field of waves as a .npy file
// (20000 x 4000 unless a size is given), docs/explorer.md's picture of a field
// larger than a renderer's largest texture: a fine grating of period 2.5
// cells across the whole field (which a picture sampled every few cells
// turns into false stripes), wave packets of other directions and periods
// here and there, and a slow swell. Its spectrum has isolated peaks, which
// stay visible at any zoom only when the view keeps the largest value.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FIELD_2D.h"
#include "OUTPUT_FILES.h"
#include "SCIENTIFIC_FORMATS.h"

namespace {

const double kPi = 3.14159265358979323846;

struct PACKET {
  double x, y;     // centre, as a share of the width and height
  double radius;   // cells
  double period;   // cells
  double degrees;  // direction of the crests' travel
  double strength;
};

const PACKET kPackets[] = {
    {0.12, 0.30, 900, 14, 30, 0.8},  {0.31, 0.72, 700, 9, 120, 0.7},
    {0.50, 0.45, 1200, 22, 75, 0.9}, {0.68, 0.25, 800, 6, 160, 0.6},
    {0.85, 0.65, 1000, 11, 10, 0.8},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::printf(" usage: make_wave_field FILE.npy [W H]\n");
    return 2;
  }
  const int w = argc == 4 ? std::atoi(argv[2]) : 20000;
  const int h = argc == 4 ? std::atoi(argv[3]) : 4000;
  if (w <= 0 || h <= 0 || w > 40000 || h > 40000) {
    std::printf(" make_wave_field: the size must be from 1 to 40000 each way\n");
    return 2;
  }
  FIELD_2D field(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double value =
          0.25 * std::cos(2 * kPi * x / 2.5) + 0.3 * std::sin(2 * kPi * (x / 5000.0 + y / 3000.0));
      for (const PACKET& p : kPackets) {
        const double dx = x - p.x * w;
        const double dy = y - p.y * h;
        const double envelope = std::exp(-(dx * dx + dy * dy) / (2 * p.radius * p.radius));
        if (envelope > 1e-4) {
          const double a = p.degrees * kPi / 180;
          value += p.strength * envelope *
                   std::cos(2 * kPi * (dx * std::cos(a) + dy * std::sin(a)) / p.period);
        }
      }
      field(x, y) = static_cast<float>(value);
    }
  }
  DATA_FILE_KIND kind;
  if (!dataFileKindOf(argv[1], kind)) {
    std::printf(" make_wave_field: %s must end in .npy, .tif or .fits\n", argv[1]);
    return 2;
  }
  OUTPUT_BATCH batch;
  std::string error;
  if (!batch.add(
          argv[1],
          [&](FILE* file, std::string& reason) { return writeDataFile(file, kind, field, reason); },
          error) ||
      !batch.commit(error)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  return 0;
}
