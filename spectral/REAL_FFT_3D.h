// REAL_FFT_3D: the unnormalised 3-D DFT of a real W x H x D volume, kept as
// its half spectrum: elements k = 0 .. W / 2 along x, every l along y and m
// along z (the others follow from F(k, l, m) = conj F(-k, -l, -m)), with
// FFTW's real-to-complex forward and complex-to-real inverse transforms over
// all cores. Plans are estimated once per size and kept (FFTW takes a
// better plan from wisdom where the process has imported some); all calls
// come from one thread, as with REAL_FFT.
//
// Layout: element (k, l, m) is half()[(m * H + l) * halfWidth() + k], as
// FIELD_3D lays out cell (x, y, z); k, l and m stand for the signed
// frequencies signedFrequency(k, W), ... (FREQUENCY.h).
//
// Both transforms take one of two paths (measured in bench/bench_volume.cpp):
// FFTW's own threaded 3-D plan, or the volume split by hand into 2-D
// transforms of its planes over the cores (one FFTW thread each) and 1-D
// transforms along z, a block of adjacent columns at a time gathered into a
// contiguous buffer. The split is taken wherever each core gets a plane: it
// was 3 to 7 times faster at 256^3 and 512^3, and 243 x 211 x 199 took FFTW's
// threaded plan 11 to 25 s against 40 to 80 ms. See splitFrom.
//
// FFTW stays inside: the plans and buffers are a private implementation.
#ifndef REAL_FFT_3D_H
#define REAL_FFT_3D_H

#include <complex>
#include <memory>

#include "FIELD_3D.h"
#include "FREQUENCY.h"

class REAL_FFT_3D {
 public:
  using COMPLEX = std::complex<double>;

  REAL_FFT_3D();
  ~REAL_FFT_3D();
  REAL_FFT_3D(REAL_FFT_3D&& other) noexcept;
  REAL_FFT_3D& operator=(REAL_FFT_3D&& other) noexcept;
  REAL_FFT_3D(const REAL_FFT_3D&) = delete;
  REAL_FFT_3D& operator=(const REAL_FFT_3D&) = delete;

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  int zRes() const { return _zRes; }
  int halfWidth() const { return _xRes / 2 + 1; }
  long long halfCells() const { return static_cast<long long>(halfWidth()) * _yRes * _zRes; }
  long long cells() const { return static_cast<long long>(_xRes) * _yRes * _zRes; }

  // Transforms the cells of f. A new size gets new buffers and plans.
  void forward(const FIELD_3D& f);
  // Transforms W x H x D doubles (or floats) laid out as FIELD_3D lays out
  // its cells (the input is left as it was).
  void forward(const double* cells, int xRes, int yRes, int zRes);
  void forward(const float* cells, int xRes, int yRes, int zRes);

  // The half spectrum of the last forward transform.
  const COMPLEX* half() const { return _half; }

  // Element (k, l, m) of the full spectrum, 0 <= k < W, 0 <= l < H, 0 <= m < D.
  COMPLEX at(int k, int l, int m) const {
    if (k < halfWidth()) {
      return _half[index(k, l, m)];
    }
    return std::conj(_half[index(conjugateElement(k, _xRes), conjugateElement(l, _yRes),
                                 conjugateElement(m, _zRes))]);
  }
  long long index(int k, int l, int m) const {
    return (static_cast<long long>(m) * _yRes + l) * halfWidth() + k;
  }

  // The real inverse DFT of a half spectrum of this size, divided by
  // W * H * D, into out (W * H * D doubles). `half` is left as it was. As
  // for REAL_FFT, it must be the half of a Hermitian spectrum: FFTW reads
  // the planes k = 0 and k = W / 2 as if they were.
  void inverse(const COMPLEX* half, double* out);

  // Transforms planned from now on of at least `cells` cells and at least
  // `planes` planes (0: as many as the threads of PARALLEL_ROWS::shared(),
  // and at least 2) take the split path (tests make small ones take it).
  static void splitFrom(long long cells, int planes = 0);
  static long long splitFrom();
  static int splitPlanes();
  // Whether this object's forward transform takes the split path.
  bool split() const;

 private:
  struct IMPL;
  void resize(int xRes, int yRes, int zRes);
  // The forward transform of the cells that row(r, padded) puts into the
  // first W doubles of `padded`, for each y-z row r = y + H * z.
  template <typename ROW>
  void forwardRows(const ROW& row);

  int _xRes = 0;
  int _yRes = 0;
  int _zRes = 0;
  COMPLEX* _half = nullptr;  // owned by the implementation
  std::unique_ptr<IMPL> _impl;
};

#endif
