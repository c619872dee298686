// SHELL_PASS: one pass over every stored element of a volume's half
// spectrum, over the cores, that puts each into its shell (VOLUME_FREQUENCY.h)
// and adds what a caller makes of it into that shell's sums. The elements'
// weights (1 or 2, for the element and its conjugate twin) are the caller's
// to apply; the pass counts the cells of every shell with them, in 64 bits.
//
// The rows are cut into a fixed number of bands, whatever the number of
// threads, each summed on its own and the bands added in order: the sums do
// not depend on the machine.
#ifndef SHELL_PASS_H
#define SHELL_PASS_H

#include <algorithm>
#include <vector>

#include "PARALLEL_ROWS.h"
#include "VOLUME_FREQUENCY.h"

template <int VALUES>
struct SHELL_SUMS {
  std::vector<long long> cells;  // per shell
  std::vector<double> sums;      // VALUES per shell, shell b's at VALUES * b
};

// add(index, k, l, m, weight, sums) adds element (k, l, m), at `index` of the
// half spectrum, into `sums`, the VALUES sums of its shell.
template <int VALUES, typename ADD>
SHELL_SUMS<VALUES> shellSums(const VOLUME_FREQUENCIES& f, const ADD& add) {
  const int shells = f.shells();
  const int h = f.yRes();
  const int rows = h * f.zRes();
  const int width = f.halfWidth();
  const int bands = std::min(rows, 64);
  std::vector<SHELL_SUMS<VALUES>> parts(static_cast<size_t>(bands));
  std::vector<double> squares(static_cast<size_t>(width));
  for (int k = 0; k < width; k++) {
    squares[static_cast<size_t>(k)] = f.fx(k) * f.fx(k);
  }
  PARALLEL_ROWS::shared().runChunks(bands, 1, [&](int firstBand, int endBand) {
    for (int band = firstBand; band < endBand; band++) {
      SHELL_SUMS<VALUES>& part = parts[static_cast<size_t>(band)];
      part.cells.assign(static_cast<size_t>(shells), 0);
      part.sums.assign(static_cast<size_t>(shells) * VALUES, 0.0);
      const int first = static_cast<int>(static_cast<long long>(rows) * band / bands);
      const int end = static_cast<int>(static_cast<long long>(rows) * (band + 1) / bands);
      for (int row = first; row < end; row++) {
        const int l = row % h, m = row / h;
        const double y = f.fy(l), z = f.fz(m);
        const double y2 = y * y, z2 = z * z;
        for (int k = 0; k < width; k++) {
          // (fx^2 + fy^2) + fz^2, as shellOf(k, l, m) adds them
          const int b = f.shellOf(squares[static_cast<size_t>(k)] + y2 + z2);
          const double weight = f.weight(k);
          part.cells[static_cast<size_t>(b)] += static_cast<long long>(weight);
          add(static_cast<long long>(row) * width + k, k, l, m, weight,
              part.sums.data() + static_cast<size_t>(VALUES) * b);
        }
      }
    }
  });
  SHELL_SUMS<VALUES> total;
  total.cells.assign(static_cast<size_t>(shells), 0);
  total.sums.assign(static_cast<size_t>(shells) * VALUES, 0.0);
  for (const SHELL_SUMS<VALUES>& part : parts) {
    for (size_t b = 0; b < total.cells.size(); b++) {
      total.cells[b] += part.cells[b];
    }
    for (size_t i = 0; i < total.sums.size(); i++) {
      total.sums[i] += part.sums[i];
    }
  }
  return total;
}

#endif
