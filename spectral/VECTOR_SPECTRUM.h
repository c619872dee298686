// VECTOR_SPECTRUM: the transforms of the components of a vector field
// (VECTOR_FIELD: (u, v) on a plane, (u, v, w) on a volume), each a
// REAL_FFT_3D, with the cell size its frequencies are measured in; and the
// kinetic energy spectrum made from them.
//
// The energy of a shell (VOLUME_FREQUENCY.h) of a grid of M cells is the sum
// over its cells of (1/2) sum_i |U_i|^2 / M^2, U_i the unnormalised DFT of
// component i: by Parseval the shells add up to the mean kinetic energy
// (1/2) <|u|^2> over the cells. Its parts come from the Helmholtz split of
// each element along its wave vector k (the derivative's, VOLUME_FREQUENCY.h:
// a Nyquist element's component of k is 0):
//   compressive  (k . U) k / |k|^2, curl-free;
//   solenoidal   U - the compressive part, divergence-free;
// elements whose k is 0 (the mean flow, and the elements that are Nyquist
// along every axis they vary along) are solenoidal: they carry neither
// divergence nor vorticity. The two parts of a shell add up to its energy,
// to rounding. Interior planes of k count twice, k = 0 and k = W / 2 once,
// in the cells and in the energies; sums in double, counts in 64 bits.
#ifndef VECTOR_SPECTRUM_H
#define VECTOR_SPECTRUM_H

#include <vector>

#include "REAL_FFT_3D.h"
#include "VECTOR_FIELD.h"
#include "VOLUME_FREQUENCY.h"

class VECTOR_SPECTRUM {
 public:
  using COMPLEX = REAL_FFT_3D::COMPLEX;

  // Transforms every component of u (VECTOR_FIELD::fits must hold), its
  // frequencies measured with `cell` (checkCellSize must hold).
  void forward(const VECTOR_FIELD& u, const CELL_SIZE& cell = CELL_SIZE());

  int components() const { return static_cast<int>(_spectra.size()); }
  int xRes() const { return _frequencies.xRes(); }
  int yRes() const { return _frequencies.yRes(); }
  int zRes() const { return _frequencies.zRes(); }
  long long cells() const { return _spectra.empty() ? 0 : _spectra[0].cells(); }
  const REAL_FFT_3D& component(int i) const { return _spectra[static_cast<size_t>(i)]; }
  const VOLUME_FREQUENCIES& frequencies() const { return _frequencies; }
  const CELL_SIZE& cellSize() const { return _cell; }

  // The inverse transform of a half spectrum of this size into out (cells()
  // doubles), as REAL_FFT_3D::inverse.
  void inverse(const COMPLEX* half, double* out);

  // The derivative's wave vector of stored element (k, l, m),
  // 2 pi (dfx, dfy, dfz) radians per unit length (dfz 0 on a plane).
  void waveVector(int k, int l, int m, double vector[3]) const {
    vector[0] = _waves[0][static_cast<size_t>(k)];
    vector[1] = _waves[1][static_cast<size_t>(l)];
    vector[2] = _waves[2][static_cast<size_t>(m)];
  }

 private:
  std::vector<REAL_FFT_3D> _spectra;
  std::vector<double> _waves[3];  // along x (the stored half), y, z
  VOLUME_FREQUENCIES _frequencies;
  CELL_SIZE _cell;
};

struct ENERGY_BIN {
  int bin = 0;
  double radius = 0;  // cycles per unit length of the cell size
  double period = 0;  // units of length; +infinity for bin 0
  long long cells = 0;
  double energy = 0;
  double solenoidal = 0;
  double compressive = 0;
};

// Shells in increasing order, only those that hold a cell.
std::vector<ENERGY_BIN> energySpectrum(const VECTOR_SPECTRUM& spectrum);

// The compressive part (k . U) k / |k|^2 of an element of `count`
// components U and wave vector k into out; 0 where k is 0.
void compressivePart(const VECTOR_SPECTRUM::COMPLEX* u, const double k[3], int count,
                     VECTOR_SPECTRUM::COMPLEX* out);

// The parts of energySpectrum, for a caller that sums the shells of
// spectra held elsewhere (over the ranks of a parallel run,
// MPI_SHELL_PROFILER):
// the derivative's wave numbers 2 pi df along `axis` (0: the stored half's
// k, 1: l, 2: m), as waveVector gives them;
std::vector<double> derivativeWaves(const VOLUME_FREQUENCIES& f, int axis);
// 1 / (2 M^2) for a grid of M cells;
double energyScale(long long cells);
// adds the energy of a stored element of `count` components u and wave
// vector k, times weightedScale (its weight times energyScale), and its
// solenoidal and compressive parts into its shell's three sums;
void addElementEnergy(const VECTOR_SPECTRUM::COMPLEX* u, const double k[3], int count,
                      double weightedScale, double* shell);
// and makes the bins of every shell b that holds a cell from its cells
// (cells[b]) and its three sums (sums[3 b] .. sums[3 b + 2]).
std::vector<ENERGY_BIN> energyBins(const VOLUME_FREQUENCIES& f, const std::vector<long long>& cells,
                                   const std::vector<double>& sums);

#endif
