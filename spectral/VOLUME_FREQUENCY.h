// Frequency arithmetic of a volume's half spectrum (REAL_FFT_3D), with cells
// of a given size along each axis (CELL_SIZE; 1 x 1 x 1 by default, which
// gives cycles per cell). For a W x H x D grid of cells dx x dy x dz:
//   element k along x stands for fx = u / (W dx) cycles per unit length,
//   u = signedFrequency(k, W), and likewise fy, fz;
//   its radius is r = sqrt(fx^2 + fy^2 + fz^2);
//   with L = max(W dx, H dy, D dz), the longest side, it goes into shell
//   b = floor(r L + 0.5): with unit cells N = max(W, H, D) and r in cycles
//   per cell, and for a plane (D = 1) the bin of the 2-D radial profile
//   (profileBinOf), by the same operations;
//   shell b has radius b / L and period L / b (infinite for b = 0).
// The derivative along x multiplies element k by 2 pi i dfx, dfx = fx but 0
// for the Nyquist element (k = W / 2 of an even W), whose sign is not
// defined: so a derivative of a real field stays real.
// In every sum over the whole spectrum a stored element stands for itself
// and its conjugate twin, weight 2, but for the planes k = 0 and k = W / 2
// (even W), which are their own twins, weight 1.
#ifndef VOLUME_FREQUENCY_H
#define VOLUME_FREQUENCY_H

#include <string>
#include <vector>

struct CELL_SIZE {
  double x = 1;
  double y = 1;
  double z = 1;
};

// Whether every size is a finite number above 0; false with a message
// naming the axis otherwise.
bool checkCellSize(const CELL_SIZE& cell, std::string& message);

class VOLUME_FREQUENCIES {
 public:
  VOLUME_FREQUENCIES() = default;
  VOLUME_FREQUENCIES(int xRes, int yRes, int zRes, const CELL_SIZE& cell = CELL_SIZE());

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  int zRes() const { return _zRes; }
  int halfWidth() const { return _xRes / 2 + 1; }

  // Signed frequencies in cycles per unit length: k < halfWidth(), l < H, m < D.
  double fx(int k) const { return _fx[static_cast<size_t>(k)]; }
  double fy(int l) const { return _fy[static_cast<size_t>(l)]; }
  double fz(int m) const { return _fz[static_cast<size_t>(m)]; }
  // The same with the Nyquist element's 0: the derivative's.
  double dfx(int k) const { return nyquist(k, _xRes) ? 0.0 : fx(k); }
  double dfy(int l) const { return nyquist(l, _yRes) ? 0.0 : fy(l); }
  double dfz(int m) const { return nyquist(m, _zRes) ? 0.0 : fz(m); }

  // The weight of stored column k in a sum over the whole spectrum: 1 or 2.
  double weight(int k) const { return k == 0 || 2 * k == _xRes ? 1.0 : 2.0; }

  // L, the longest side in units of length.
  double longest() const { return _longest; }
  // The shell of an element whose squared radius is q.
  int shellOf(double q) const;
  int shellOf(int k, int l, int m) const;
  // Shells 0 .. shells() - 1 hold every element.
  int shells() const { return _shells; }
  double shellRadius(int b) const;
  double shellPeriod(int b) const;

 private:
  static bool nyquist(int k, int n) { return 2 * k == n; }

  int _xRes = 0;
  int _yRes = 0;
  int _zRes = 0;
  double _longest = 0;
  int _shells = 0;
  std::vector<double> _fx;
  std::vector<double> _fy;
  std::vector<double> _fz;
};

#endif
