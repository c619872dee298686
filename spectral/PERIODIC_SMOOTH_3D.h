// PERIODIC_SMOOTH_3D: Moisan's periodic plus smooth decomposition f = p + s
// of a W x H x D volume, PERIODIC_SMOOTH's along three axes. The boundary
// field v = v1 + v2 + v3 holds the jumps between opposite faces,
//   v1(x, y, 0) = f(x, y, D - 1) - f(x, y, 0),  v1(x, y, D - 1) = -v1(x, y, 0),
// and likewise v2 on the faces y = 0, H - 1 and v3 on x = 0, W - 1, 0 inside
// (added where faces meet); the DFT of s is
//   S(k, l, m) = V / (2 cos(2 pi k / W) + 2 cos(2 pi l / H) + 2 cos(2 pi m / D) - 6),
// S(0, 0, 0) = 0, so s has mean 0 and its periodic 7-point Laplacian is v,
// and p = f - s is periodic: its spectrum has no cross of the faces' jumps.
// The denominator is computed as -4 (sin^2(pi k / W) + sin^2(pi l / H) +
// sin^2(pi m / D)), the same number without the cancellation at low
// frequencies; it is 0 at (0, 0, 0) alone.
//
// One forward and one inverse transform (REAL_FFT_3D, all cores) per
// decomposition; buffers and plans are kept while the size stays.
#ifndef PERIODIC_SMOOTH_3D_H
#define PERIODIC_SMOOTH_3D_H

#include <vector>

#include "FIELD_3D.h"
#include "REAL_FFT_3D.h"

class PERIODIC_SMOOTH_3D {
 public:
  // Decomposes f; periodic(), smooth() and boundary() then hold p, s and v,
  // W * H * D doubles laid out as FIELD_3D's cells.
  void decompose(const FIELD_3D& f);

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  int zRes() const { return _zRes; }
  const std::vector<double>& periodic() const { return _periodic; }
  const std::vector<double>& smooth() const { return _smooth; }
  const std::vector<double>& boundary() const { return _boundary; }

 private:
  void resize(int xRes, int yRes, int zRes);

  int _xRes = 0;
  int _yRes = 0;
  int _zRes = 0;
  REAL_FFT_3D _spectrum;
  std::vector<double> _boundary;
  std::vector<REAL_FFT_3D::COMPLEX> _smoothHalf;
  // sin^2(pi k / n) of every element of each axis (x: the stored half)
  std::vector<double> _sines[3];
  std::vector<double> _smooth;
  std::vector<double> _periodic;
};

#endif
