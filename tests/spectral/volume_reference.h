// Independent references for the volume and vector-field tests: the naive
// 3-D DFT and its inverse, written from the definition, lopsided volumes,
// and volume sizes as test parameters.
#ifndef VOLUME_REFERENCE_H
#define VOLUME_REFERENCE_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_3D.h"
#include "VOLUME_FREQUENCY.h"

namespace volume_reference {

using COMPLEX = std::complex<double>;

// exp(-2 pi i (k x / W + l y / H + m z / D)) summed over the cells, or with
// sign +1 the same sum of exp(+...), divided by nothing: element (k, l, m)
// at k + W * (l + H * m), as the cells lie.
inline std::vector<COMPLEX> naiveDFT3(const std::vector<COMPLEX>& cells, int w, int h, int d,
                                      int sign) {
  std::vector<COMPLEX> out(cells.size());
  for (int m = 0; m < d; m++) {
    for (int l = 0; l < h; l++) {
      for (int k = 0; k < w; k++) {
        COMPLEX sum = 0;
        for (int z = 0; z < d; z++) {
          for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
              // the phase in whole turns, reduced before the angle is taken
              const long long turns = static_cast<long long>(k) * x * h * d +
                                      static_cast<long long>(l) * y * w * d +
                                      static_cast<long long>(m) * z * w * h;
              const long long n = static_cast<long long>(w) * h * d;
              const double angle = sign * 2 * M_PI * static_cast<double>(turns % n) / n;
              sum += cells[x + w * (y + h * z)] * COMPLEX(std::cos(angle), std::sin(angle));
            }
          }
        }
        out[k + w * (l + h * m)] = sum;
      }
    }
  }
  return out;
}

inline std::vector<COMPLEX> naiveDFT3(const FIELD_3D& f) {
  std::vector<COMPLEX> cells(static_cast<size_t>(f.totalCells()));
  for (size_t i = 0; i < cells.size(); i++) {
    cells[i] = f[static_cast<long long>(i)];
  }
  return naiveDFT3(cells, f.xRes(), f.yRes(), f.zRes(), -1);
}

// The inverse DFT divided by W H D.
inline std::vector<COMPLEX> naiveInverse3(const std::vector<COMPLEX>& spectrum, int w, int h,
                                          int d) {
  std::vector<COMPLEX> out = naiveDFT3(spectrum, w, h, d, +1);
  for (COMPLEX& c : out) {
    c /= static_cast<double>(w) * h * d;
  }
  return out;
}

// Deterministic pseudo-random cells in [-1, 1), different for every seed,
// with a slope along each axis of its own size so that no two axes look
// alike.
inline FIELD_3D lopsidedVolume(int w, int h, int d, unsigned seed) {
  FIELD_3D f(w, h, d);
  unsigned state = seed * 2654435761u + 12345u;
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        state = state * 1664525u + 1013904223u;
        const double noise = (state >> 8) / 16777216.0 * 2 - 1;
        f(x, y, z) = static_cast<float>(noise + 0.3 * x / w - 0.5 * y / h + 0.7 * z / d);
      }
    }
  }
  return f;
}

// Signed frequency of element k of n: k up to n / 2, k - n above.
inline int signedOf(int k, int n) {
  return 2 * k <= n ? k : k - n;
}

// The longest side of a w x h x d grid of cells of `cell`.
inline double longestSide(int w, int h, int d, const CELL_SIZE& cell) {
  return std::max({w * cell.x, h * cell.y, d * cell.z});
}

// The shell of element (k, l, m) of a w x h x d spectrum: floor(r L + 0.5),
// r the radius of (u / (w dx), v / (h dy), w / (d dz)), L the longest side.
inline size_t shellOf(int k, int l, int m, int w, int h, int d, const CELL_SIZE& cell) {
  const double fx = signedOf(k, w) / (w * cell.x);
  const double fy = signedOf(l, h) / (h * cell.y);
  const double fz = signedOf(m, d) / (d * cell.z);
  const double r = std::sqrt(fx * fx + fy * fy + fz * fz);
  return static_cast<size_t>(std::floor(r * longestSide(w, h, d, cell) + 0.5));
}

// Calls visit(k, l, m, i, shells[b]) for every element (k, l, m) of a
// w x h x d spectrum, i = k + w (l + h m) its index and b its shell, with
// `shells` grown to hold b.
template <typename SHELL, typename VISIT>
void overShells(int w, int h, int d, const CELL_SIZE& cell, std::vector<SHELL>& shells,
                const VISIT& visit) {
  for (int m = 0; m < d; m++) {
    for (int l = 0; l < h; l++) {
      for (int k = 0; k < w; k++) {
        const size_t b = shellOf(k, l, m, w, h, d, cell);
        if (b >= shells.size()) {
          shells.resize(b + 1);
        }
        visit(k, l, m, k + static_cast<size_t>(w) * (l + static_cast<size_t>(h) * m), shells[b]);
      }
    }
  }
}

}  // namespace volume_reference

inline void PrintTo(const CELL_SIZE& c, std::ostream* os) {
  *os << "cells " << c.x << " x " << c.y << " x " << c.z;
}

struct Volume {
  int x;
  int y;
  int z;
};

inline void PrintTo(const Volume& v, std::ostream* os) {
  *os << v.x << "x" << v.y << "x" << v.z;
}

inline std::string volumeName(const testing::TestParamInfo<Volume>& info) {
  return std::to_string(info.param.x) + "x" + std::to_string(info.param.y) + "x" +
         std::to_string(info.param.z);
}

#endif
