// The shell profile: the radially averaged power spectrum of a volume, the
// 3-D form of RADIAL_PROFILE. Every element of the full spectrum F of a
// W x H x D volume goes into its shell (VOLUME_FREQUENCY.h: b = floor(r L +
// 0.5), with unit cells L = N = max(W, H, D) and r = |(u / W, v / H, w / D)|
// cycles per cell); every shell that holds a cell gives the fields of the
// 2-D profile's bins: its radius b / L, its period L / b (infinite for
// b = 0), its number of cells, the mean of |F|^2 / (W H D) over its cells
// (white noise of variance sigma^2 gives sigma^2 past shell 0) and its
// anisotropy 10 log10(var / mean^2) dB by the 2-D profile's rule (missing
// for one cell, a mean of 0 or var <= 1e-6 mean^2).
//
// The half spectrum is read once, over all cores: interior planes of k
// count twice (the element and its conjugate twin) in the cells and the
// powers, the planes k = 0 and k = W / 2 once. Sums in double, counts in 64
// bits. A volume of depth 1 gives the 2-D profile's bins.
#ifndef SHELL_PROFILE_H
#define SHELL_PROFILE_H

#include <vector>

#include "RADIAL_PROFILE.h"
#include "REAL_FFT_3D.h"
#include "VOLUME_FREQUENCY.h"

// Shells in increasing order, only those that hold a cell; radius and
// period in the units of the cell size (cycles per cell and cells with the
// default).
std::vector<PROFILE_BIN> shellProfile(const REAL_FFT_3D& spectrum,
                                      const CELL_SIZE& cell = CELL_SIZE());

// The parts of shellProfile, for a caller that sums the shells of a
// spectrum held elsewhere (over the ranks of a parallel run,
// MPI_SHELL_PROFILER):
// adds the power |c|^2 * scale of a stored element c of weight `weight` into
// its shell's two sums, the weighted powers and squared powers;
inline void addShellPower(const REAL_FFT_3D::COMPLEX& c, double scale, double weight,
                          double* shell) {
  const double p = (c.real() * c.real() + c.imag() * c.imag()) * scale;
  shell[0] += weight * p;
  shell[1] += weight * p * p;
}
// and makes the bins of every shell b that holds a cell from its cells
// (cells[b]) and its two sums (sums[2 b], sums[2 b + 1]).
std::vector<PROFILE_BIN> shellBins(const VOLUME_FREQUENCIES& f, const std::vector<long long>& cells,
                                   const std::vector<double>& sums);

#endif
