/*
 * Advances two coupled fields on a grid whose edges wrap around. The constructor fills the current
 * pair, and each step reads that pair alone, writes the next pair and then trades the two, so no
 * cell sees a neighbour already updated in the same step.
 */
#include "GRAY_SCOTT.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Sets u and v over the square of side `side` centred near (cx, cy).
void seedPatch(FIELD_2D& u, FIELD_2D& v, int cx, int cy, int side) {
  for (int y = cy - side / 2; y < cy - side / 2 + side; y++) {
    for (int x = cx - side / 2; x < cx - side / 2 + side; x++) {
      // The remainder of a negative number is not positive in C++, hence the second addition: x =
      // -1 on 256 columns gives 255.
      const int wx = ((x % u.xRes()) + u.xRes()) % u.xRes();
      const int wy = ((y % u.yRes()) + u.yRes()) % u.yRes();
      u(wx, wy) = 0.5f;
      v(wx, wy) = 0.25f;
    }
  }
}

}  // namespace

GRAY_SCOTT::GRAY_SCOTT(int xRes, int yRes, const GRAY_SCOTT_PARAMETERS& parameters)
    : _parameters(parameters),
      _u(xRes, yRes),
      _v(xRes, yRes),
      _nextU(xRes, yRes),
      _nextV(xRes, yRes) {
  _u = 1.0f;
  _v = 0.0f;
  // A 256 x 256 grid gets patches of side 32, 48 and 17.
  const int side = std::max(2, std::min(xRes, yRes) / 8);
  seedPatch(_u, _v, xRes / 3, yRes / 4, side);
  seedPatch(_u, _v, 2 * xRes / 3, 3 * yRes / 5, side + side / 2);
  seedPatch(_u, _v, xRes / 5, 4 * yRes / 5, side / 2 + 1);
  // A fixed linear congruential sequence: the same noise on every run.
  uint32_t state = 12345;
  for (int i = 0; i < _v.totalCells(); i++) {
    state = state * 1664525u + 1013904223u;
    // Noise goes only where v is already positive, inside the patches. The shift leaves 24 bits,
    // which a float holds exactly.
    _v[i] += 0.02f * float(state >> 8) / float(1u << 24) * (_v[i] > 0 ? 1.0f : 0.0f);
  }
}

void GRAY_SCOTT::step() {
  const int w = _u.xRes();
  const int h = _u.yRes();
  const double F = _parameters.feed;
  const double k = _parameters.kill;
  for (int y = 0; y < h; y++) {
    const int up = (y + 1) % h;
    const int down = (y + h - 1) % h;
    for (int x = 0; x < w; x++) {
      const int right = (x + 1) % w;
      const int left = (x + w - 1) % w;
      const double u = _u(x, y);
      const double v = _v(x, y);
      const double lapU = _u(left, y) + _u(right, y) + _u(x, down) + _u(x, up) - 4 * u;
      const double lapV = _v(left, y) + _v(right, y) + _v(x, down) + _v(x, up) - 4 * v;
      const double uvv = u * v * v;
      _nextU(x, y) = float(u + _parameters.diffusionU * lapU - uvv + F * (1 - u));
      _nextV(x, y) = float(v + _parameters.diffusionV * lapV + uvv - (F + k) * v);
    }
  }
  std::swap(_u, _nextU);
  std::swap(_v, _nextV);
}
