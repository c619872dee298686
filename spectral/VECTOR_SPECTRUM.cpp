/*
 * Transforms the components of a vector field and sums their energy by shell. The forward
 * transform also tabulates the derivative's wave numbers per axis; the energy pass looks them up
 * for each stored element, splits the element along its wave vector and adds three energies to its
 * shell. The shell sums then become bins. The steps are free functions that keep no state, so sums
 * gathered elsewhere can go through the same arithmetic.
 */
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
  // The transform objects are kept while the component count stays the same, and all replaced when
  // it changes.
  if (static_cast<int>(_spectra.size()) != u.components()) {
    _spectra.clear();
    _spectra.resize(static_cast<size_t>(u.components()));
  }
  for (int i = 0; i < u.components(); i++) {
    _spectra[static_cast<size_t>(i)].forward(u[i]);
  }
  _cell = cell;
  // Must be set before the wave tables below, which are derived from it.
  _frequencies = VOLUME_FREQUENCIES(u.xRes(), u.yRes(), u.zRes(), cell);
  for (int axis = 0; axis < 3; axis++) {
    _waves[axis] = derivativeWaves(_frequencies, axis);
  }
}

std::vector<double> derivativeWaves(const VOLUME_FREQUENCIES& f, int axis) {
  assert(axis >= 0 && axis < 3);
  const int count = axis == 0 ? f.halfWidth() : axis == 1 ? f.yRes() : f.zRes();
  std::vector<double> out(static_cast<size_t>(count));
  for (int k = 0; k < count; k++) {
    const double d = axis == 0 ? f.dfx(k) : axis == 1 ? f.dfy(k) : f.dfz(k);
    out[static_cast<size_t>(k)] = kTwoPi * d;
  }
  return out;
}

void VECTOR_SPECTRUM::inverse(const COMPLEX* half, double* out) {
  assert(!_spectra.empty());
  // All components have the same extents, so the first one's transform serves for any half
  // spectrum of this size.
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
    // For k = (3, 4) and U = (1, 2), along is 11 and square 25, giving (1.32, 1.76); the rest,
    // (-0.32, 0.24), is perpendicular to k. The test avoids 0 / 0 where k is 0.
    out[a] = square > 0 ? along * (k[a] / square) : 0.0;
  }
}

std::vector<ENERGY_BIN> energySpectrum(const VECTOR_SPECTRUM& spectrum) {
  std::vector<ENERGY_BIN> out;
  const int count = spectrum.components();
  if (count == 0) {
    // Before a forward transform there are no cells, and the scale would divide by zero.
    return out;
  }
  const VOLUME_FREQUENCIES& f = spectrum.frequencies();
  const double scale = energyScale(spectrum.cells());
  const REAL_FFT_3D::COMPLEX* halves[3] = {};
  for (int a = 0; a < count; a++) {
    halves[a] = spectrum.component(a).half();
  }
  const SHELL_SUMS<3> sums =
      shellSums<3>(f, [&](long long index, int k, int l, int m, double weight, double* shell) {
        VECTOR_SPECTRUM::COMPLEX u[3];
        double k3[3];
        for (int a = 0; a < count; a++) {
          u[a] = halves[a][index];
        }
        spectrum.waveVector(k, l, m, k3);
        // The weight goes in with the scale, so one stored element also accounts for its unstored
        // mirror.
        addElementEnergy(u, k3, count, weight * scale, shell);
      });
  return energyBins(f, sums.cells, sums.sums);
}

double energyScale(long long cells) {
  // Squared in double, since M * M can pass 64 bits: 2^33 cells give 2^66.
  const double m = static_cast<double>(cells);
  return 0.5 / (m * m);
}

void addElementEnergy(const VECTOR_SPECTRUM::COMPLEX* u, const double k[3], int count,
                      double weightedScale, double* shell) {
  VECTOR_SPECTRUM::COMPLEX compressive[3];
  compressivePart(u, k, count, compressive);
  double energy = 0, solenoidal = 0, along = 0;
  for (int a = 0; a < count; a++) {
    energy += std::norm(u[a]);
    // Summed from the difference itself, not as energy minus compressive, so rounding can't make
    // it negative.
    solenoidal += std::norm(u[a] - compressive[a]);
    along += std::norm(compressive[a]);
  }
  shell[0] += weightedScale * energy;
  shell[1] += weightedScale * solenoidal;
  shell[2] += weightedScale * along;
}

std::vector<ENERGY_BIN> energyBins(const VOLUME_FREQUENCIES& f, const std::vector<long long>& cells,
                                   const std::vector<double>& sums) {
  std::vector<ENERGY_BIN> out;
  for (int b = 0; b < f.shells(); b++) {
    const long long count = cells[static_cast<size_t>(b)];
    // Shells without cells are left out, so a bin's place in the result may differ from its
    // number: cells 1, 0, 4 give bins 0 and 2.
    if (count == 0) {
      continue;
    }
    ENERGY_BIN bin;
    bin.bin = b;
    bin.radius = f.shellRadius(b);
    bin.period = f.shellPeriod(b);
    bin.cells = count;
    bin.energy = sums[3 * static_cast<size_t>(b)];
    bin.solenoidal = sums[3 * static_cast<size_t>(b) + 1];
    bin.compressive = sums[3 * static_cast<size_t>(b) + 2];
    out.push_back(bin);
  }
  return out;
}
