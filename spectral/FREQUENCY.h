// Frequency arithmetic of the explorer's spectra, in the shifted layout the
// field library's real() and imaginary() use: shifted cell x of a row of n
// cells holds DFT element (x + n / 2) mod n, so element 0 sits at cell n / 2
// (the centre for even n, one cell past it for odd n). Element k stands for
// the signed frequency k for k <= n / 2 and k - n above, in cycles per
// picture width (or height).
#ifndef FREQUENCY_H
#define FREQUENCY_H

#include <cmath>

// DFT element held by shifted cell `cell` of a row of n cells.
inline int elementOfShiftedCell(int cell, int n) {
  return (cell + n / 2) % n;
}

// Shifted cell that holds DFT element `element`.
inline int shiftedCellOfElement(int element, int n) {
  return (element + n - n / 2) % n;
}

// Signed frequency of DFT element k of n, in cycles per n cells.
inline int signedFrequency(int k, int n) {
  return k <= n / 2 ? k : k - n;
}

// Element that holds the conjugate frequency -k.
inline int conjugateElement(int k, int n) {
  return k == 0 ? 0 : n - k;
}

// Shifted cell that holds the conjugate of DFT element k.
inline int conjugateCellOf(int k, int n) {
  return shiftedCellOfElement(conjugateElement(k, n), n);
}

// Frequency radius in cycles per pixel of signed frequencies (u, v) of a
// w x h spectrum: sqrt((u / w)^2 + (v / h)^2), in double.
inline double frequencyRadius(int u, int v, int w, int h) {
  const double fu = static_cast<double>(u) / w;
  const double fv = static_cast<double>(v) / h;
  return std::sqrt(fu * fu + fv * fv);
}

#endif
