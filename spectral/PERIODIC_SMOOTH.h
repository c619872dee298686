// PERIODIC_SMOOTH: Moisan's periodic plus smooth decomposition f = p + s of
// a W x H field. s is smooth and carries the jumps between opposite edges
// that the DFT would read as one period; p = f - s is periodic, and its
// spectrum has no edge cross.
//
// With the boundary field v = v1 + v2,
//   v1(x, 0) = f(x, H - 1) - f(x, 0),  v1(x, H - 1) = f(x, 0) - f(x, H - 1),
//   v2(0, y) = f(W - 1, y) - f(0, y),  v2(W - 1, y) = f(0, y) - f(W - 1, y),
// 0 elsewhere (added where they meet), the DFT of s is
//   S(k, l) = V(k, l) / (2 cos(2 pi k / W) + 2 cos(2 pi l / H) - 4), S(0, 0) = 0,
// so s has mean 0 and its periodic 5-point Laplacian is v. The denominator
// is computed as -4 (sin^2(pi k / W) + sin^2(pi l / H)), the same number
// without the cancellation of 2 cos - 2 at low frequencies; it is 0 only at
// (0, 0) for every W, H >= 1 (W = 1 or H = 1 included, where v is 0 along
// that axis), so (0, 0) is the one element set apart.
//
// One forward and one inverse FFTW transform (REAL_FFT, all cores) per
// decomposition; buffers and plans are kept while the size stays.
#ifndef PERIODIC_SMOOTH_H
#define PERIODIC_SMOOTH_H

#include <vector>

#include "FIELD_2D.h"
#include "REAL_FFT.h"

class PERIODIC_SMOOTH {
 public:
  // Decomposes f (cells as doubles); periodic() and smooth() then hold p
  // and s, W * H doubles row by row (cell (x, y) at x + y * W).
  void decompose(const FIELD_2D& f);

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  const std::vector<double>& periodic() const { return _periodic; }
  const std::vector<double>& smooth() const { return _smooth; }
  // The boundary field v of the last decomposition.
  const std::vector<double>& boundary() const { return _boundary; }

  // p and s as single-precision fields, for the views.
  FIELD_2D periodicField() const { return toField(_periodic); }
  FIELD_2D smoothField() const { return toField(_smooth); }

 private:
  void resize(int xRes, int yRes);
  FIELD_2D toField(const std::vector<double>& cells) const;

  int _xRes = 0;
  int _yRes = 0;
  REAL_FFT _spectrum;
  std::vector<double> _boundary;  // v; 0 away from the edges, kept between calls
  std::vector<REAL_FFT::COMPLEX> _smoothHalf;
  std::vector<double> _sineX;  // sin^2(pi k / W), k = 0 .. W / 2
  std::vector<double> _sineY;  // sin^2(pi l / H), l = 0 .. H - 1
  std::vector<double> _smooth;
  std::vector<double> _periodic;
};

#endif
