#include "VECTOR_SPECTRUM.h"

#include <cassert>
#include <cmath>
#include <string>

#include "SHELL_PASS.h"

namespace {
const double kTwoPi = 6.28318530717958647692;
}

void VECTOR_SPECTRUM::forward(const VECTOR_FIELD& u, const CELL_SIZE& cell) {
  std::string message;
  assert(VECTOR_FIELD::fits(u.components(), u.xRes(), u.yRes(), u.zRes(), message));
  assert(checkCellSize(cell, message));
  (void)message;
  if (static_cast<int>(_spectra.size()) != u.components()) {
    _spectra.clear();
    _spectra.resize(static_cast<size_t>(u.components()));
  }
  for (int i = 0; i < u.components(); i++) {
    _spectra[static_cast<size_t>(i)].forward(u[i]);
  }
  _cell = cell;
  _frequencies = VOLUME_FREQUENCIES(u.xRes(), u.yRes(), u.zRes(), cell);
  const VOLUME_FREQUENCIES& f = _frequencies;
  _waves[0].resize(static_cast<size_t>(f.halfWidth()));
  for (int k = 0; k < f.halfWidth(); k++) {
    _waves[0][static_cast<size_t>(k)] = kTwoPi * f.dfx(k);
  }
  _waves[1].resize(static_cast<size_t>(f.yRes()));
  for (int l = 0; l < f.yRes(); l++) {
    _waves[1][static_cast<size_t>(l)] = kTwoPi * f.dfy(l);
  }
  _waves[2].resize(static_cast<size_t>(f.zRes()));
  for (int m = 0; m < f.zRes(); m++) {
    _waves[2][static_cast<size_t>(m)] = kTwoPi * f.dfz(m);
  }
}

void VECTOR_SPECTRUM::inverse(const COMPLEX* half, double* out) {
  assert(!_spectra.empty());
  _spectra[0].inverse(half, out);
}

void compressivePart(const VECTOR_SPECTRUM::COMPLEX* u, const double k[3], int count,
                     VECTOR_SPECTRUM::COMPLEX* out) {
  VECTOR_SPECTRUM::COMPLEX along = 0;
  double square = 0;
  for (int a = 0; a < count; a++) {
    along += k[a] * u[a];
    square += k[a] * k[a];
  }
  for (int a = 0; a < count; a++) {
    out[a] = square > 0 ? along * (k[a] / square) : 0.0;
  }
}

std::vector<ENERGY_BIN> energySpectrum(const VECTOR_SPECTRUM& spectrum) {
  std::vector<ENERGY_BIN> out;
  const int count = spectrum.components();
  if (count == 0) {
    return out;
  }
  const VOLUME_FREQUENCIES& f = spectrum.frequencies();
  const double m = static_cast<double>(spectrum.cells());
  const double scale = 0.5 / (m * m);
  const REAL_FFT_3D::COMPLEX* halves[3] = {};
  for (int a = 0; a < count; a++) {
    halves[a] = spectrum.component(a).half();
  }
  // per shell: the energy, its solenoidal and its compressive part
  const SHELL_SUMS<3> sums =
      shellSums<3>(f, [&](long long index, int k, int l, int m, double weight, double* shell) {
        VECTOR_SPECTRUM::COMPLEX u[3], compressive[3];
        double k3[3];
        for (int a = 0; a < count; a++) {
          u[a] = halves[a][index];
        }
        spectrum.waveVector(k, l, m, k3);
        compressivePart(u, k3, count, compressive);
        double energy = 0, solenoidal = 0, along = 0;
        for (int a = 0; a < count; a++) {
          energy += std::norm(u[a]);
          solenoidal += std::norm(u[a] - compressive[a]);
          along += std::norm(compressive[a]);
        }
        shell[0] += weight * scale * energy;
        shell[1] += weight * scale * solenoidal;
        shell[2] += weight * scale * along;
      });
  for (int b = 0; b < f.shells(); b++) {
    const long long cells = sums.cells[static_cast<size_t>(b)];
    if (cells == 0) {
      continue;
    }
    ENERGY_BIN bin;
    bin.bin = b;
    bin.radius = f.shellRadius(b);
    bin.period = f.shellPeriod(b);
    bin.cells = cells;
    bin.energy = sums.sums[3 * static_cast<size_t>(b)];
    bin.solenoidal = sums.sums[3 * static_cast<size_t>(b) + 1];
    bin.compressive = sums.sums[3 * static_cast<size_t>(b) + 2];
    out.push_back(bin);
  }
  return out;
}
