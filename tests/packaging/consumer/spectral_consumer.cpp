// A user of the installed spectral library: the radial power profile and the
// periodic plus smooth decomposition of a 7 x 5 field whose cells all differ
// (no symmetry hides a flip or a transpose), printed as "name indices value"
// lines for the test to hold against numpy's answers.
#include <cstdio>

#include <fieldviewer/FIELD_2D.h>
#include <fieldviewer/PERIODIC_SMOOTH.h>
#include <fieldviewer/RADIAL_PROFILE.h>
#include <fieldviewer/REAL_FFT.h>

int main() {
  const int w = 7, h = 5;
  FIELD_2D f(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) = static_cast<float>((37 * x + 11 * y * y + 5 * x * y) % 256) / 255.0f;
    }
  }
  REAL_FFT spectrum;
  spectrum.forward(f);
  for (const PROFILE_BIN& bin : radialProfile(spectrum)) {
    std::printf("bin %d cells %lld power %.9g\n", bin.bin, bin.cells, bin.meanPower);
  }
  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(f);
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x += 3) {
      std::printf("smooth %d %d %.9g\n", x, y, decomposition.smooth()[y * w + x]);
      std::printf("periodic %d %d %.9g\n", x, y, decomposition.periodic()[y * w + x]);
    }
  }
}
