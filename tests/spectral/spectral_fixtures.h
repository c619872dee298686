// What the spectral tests and the explorer's view tests share: the naive
// weighted inverse of a field's DFT, the mask's weight of a DFT element, and
// a mask of lopsided weights loaded from a file as a user's is, a
// lopsided field on a slope (its opposite edges differ), and the test of
// two profiles being the same to the last bit.
#ifndef SPECTRAL_FIXTURES_H
#define SPECTRAL_FIXTURES_H

#include <cmath>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "PASS_MASK.h"
#include "RADIAL_PROFILE.h"
#include "fft_reference.h"
#include "filter_reference.h"
#include "temp_dir.h"

// The naive DFT of f times the element weights `weight(k, l)`, inverted
// naively: the complex result, before its real part is taken.
template <typename WEIGHT>
std::vector<reference::COMPLEX> weightedInverse(const FIELD_2D& f, WEIGHT weight) {
  const int w = f.xRes();
  const int h = f.yRes();
  std::vector<reference::COMPLEX> spectrum = naiveDFT(f);
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      spectrum[l * w + k] *= weight(k, l);
    }
  }
  return reference::naiveInverse(spectrum, w, h);
}

// The mask's weight of element (k, l): the cell that holds it.
inline double maskWeight(const PASS_MASK& mask, int k, int l) {
  return mask.weights()(shiftedPosition(k, mask.xRes()), shiftedPosition(l, mask.yRes()));
}

// Lopsided weights (not symmetric about the centre), saved as a mask PNG in
// `folder` and loaded; false with the message when either step fails.
inline bool loadLopsidedMask(int w, int h, TempDir& folder, PASS_MASK& mask, std::string& error) {
  const std::string file = folder.file("mask.png");
  mask = PASS_MASK(w, h);
  return PASS_MASK::save(lopsidedField(w, h, 23), file, error) && mask.load(file, error);
}

inline FIELD_2D slopedField(int w, int h, unsigned seed) {
  FIELD_2D f = lopsidedField(w, h, seed);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) += 1.0f * x / w + 0.6f * y / h;
    }
  }
  return f;
}

// Every field of every bin equal (a missing anisotropy NaN in both).
inline bool sameBins(const std::vector<PROFILE_BIN>& a, const std::vector<PROFILE_BIN>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); i++) {
    const bool sameAnisotropy =
        a[i].hasAnisotropy ? a[i].anisotropyDb == b[i].anisotropyDb : std::isnan(b[i].anisotropyDb);
    if (a[i].bin != b[i].bin || a[i].cells != b[i].cells || a[i].radius != b[i].radius ||
        a[i].period != b[i].period || a[i].meanPower != b[i].meanPower ||
        a[i].hasAnisotropy != b[i].hasAnisotropy || !sameAnisotropy) {
      return false;
    }
  }
  return true;
}

#endif
