#include "SHELL_PROFILE.h"

#include <cmath>
#include <limits>

#include "SHELL_PASS.h"

std::vector<PROFILE_BIN> shellProfile(const REAL_FFT_3D& spectrum, const CELL_SIZE& cell) {
  std::vector<PROFILE_BIN> out;
  if (spectrum.xRes() <= 0) {
    return out;
  }
  const VOLUME_FREQUENCIES f(spectrum.xRes(), spectrum.yRes(), spectrum.zRes(), cell);
  const double scale = 1.0 / static_cast<double>(spectrum.cells());
  const REAL_FFT_3D::COMPLEX* half = spectrum.half();
  // per shell: the weighted powers and squared powers
  const SHELL_SUMS<2> sums =
      shellSums<2>(f, [&](long long index, int, int, int, double weight, double* shell) {
        const REAL_FFT_3D::COMPLEX c = half[index];
        const double p = (c.real() * c.real() + c.imag() * c.imag()) * scale;
        shell[0] += weight * p;
        shell[1] += weight * p * p;
      });
  for (int b = 0; b < f.shells(); b++) {
    const long long cells = sums.cells[static_cast<size_t>(b)];
    if (cells == 0) {
      continue;
    }
    const double mean = sums.sums[2 * static_cast<size_t>(b)] / static_cast<double>(cells);
    const double variance = std::fmax(
        0.0, sums.sums[2 * static_cast<size_t>(b) + 1] / static_cast<double>(cells) - mean * mean);
    PROFILE_BIN bin;
    bin.bin = b;
    bin.radius = f.shellRadius(b);
    bin.period = f.shellPeriod(b);
    bin.cells = cells;
    bin.meanPower = mean;
    bin.hasAnisotropy = cells > 1 && mean != 0 && variance > 1e-6 * mean * mean;
    bin.anisotropyDb = bin.hasAnisotropy ? 10 * std::log10(variance / (mean * mean))
                                         : std::numeric_limits<double>::quiet_NaN();
    out.push_back(bin);
  }
  return out;
}
