/*
 * Turns a transformed volume into radial power bins: shellProfile has the shell pass gather every
 * shell's weighted cell count, powers and squared powers, and shellBins reduces these to a mean
 * and an anisotropy per shell.
 */
#include "SHELL_PROFILE.h"

#include <cmath>
#include <limits>

#include "SHELL_PASS.h"

std::vector<PROFILE_BIN> shellProfile(const REAL_FFT_3D& spectrum, const CELL_SIZE& cell) {
  // Nothing has been transformed yet, so there are no cells to divide by.
  if (spectrum.xRes() <= 0) {
    return {};
  }
  const VOLUME_FREQUENCIES f(spectrum.xRes(), spectrum.yRes(), spectrum.zRes(), cell);
  const double scale = 1.0 / static_cast<double>(spectrum.cells());
  const REAL_FFT_3D::COMPLEX* half = spectrum.half();
  const SHELL_SUMS<2> sums =
      shellSums<2>(f, [&](long long index, int, int, int, double weight, double* shell) {
        addShellPower(half[index], scale, weight, shell);
      });
  return shellBins(f, sums.cells, sums.sums);
}

std::vector<PROFILE_BIN> shellBins(const VOLUME_FREQUENCIES& f, const std::vector<long long>& cells,
                                   const std::vector<double>& sums) {
  std::vector<PROFILE_BIN> out;
  for (int b = 0; b < f.shells(); b++) {
    const long long count = cells[static_cast<size_t>(b)];
    if (count == 0) {
      continue;
    }
    const double mean = sums[2 * static_cast<size_t>(b)] / static_cast<double>(count);
    // Mean square less squared mean, held at 0 where rounding takes it below. Two cells of powers
    // 1 and 3 sum to 4 and 10: mean 2, variance 10 / 2 - 4 = 1, anisotropy 10 log10(1 / 4), about
    // -6 dB.
    const double variance = std::fmax(
        0.0, sums[2 * static_cast<size_t>(b) + 1] / static_cast<double>(count) - mean * mean);
    PROFILE_BIN bin;
    bin.bin = b;
    bin.radius = f.shellRadius(b);
    bin.period = f.shellPeriod(b);
    bin.cells = count;
    bin.meanPower = mean;
    bin.hasAnisotropy = count > 1 && mean != 0 && variance > 1e-6 * mean * mean;
    bin.anisotropyDb = bin.hasAnisotropy ? 10 * std::log10(variance / (mean * mean))
                                         : std::numeric_limits<double>::quiet_NaN();
    out.push_back(bin);
  }
  return out;
}
