// FORWARD_PLAN_2D: the forward transform of FIELD_2D_FFT, the 2-D DFT of real
// cells into the half spectrum, done in place in the frequency buffer by two
// kinds of FFTW plans: one over the rows (real input, rows padded to
// a little more than xRes / 2 + 1 complex elements), then one over the columns, taken eight
// adjacent columns at a time through a small contiguous buffer. Estimated
// plans walk the columns of a large picture with a stride that defeats the
// caches; in blocks of eight they run two to three times faster, and give
// the same DFT to rounding. The buffers are std::complex<double>, the same
// bytes as FFTW's complex type, and the plans opaque handles of FFTW's
// plans (PLAN), so that this header does not need FFTW's; the layout is
// that of the FFTW types they stand for, and FIELD_2D_FFT, which holds one,
// keeps its layout.
#ifndef FORWARD_PLAN_2D_H
#define FORWARD_PLAN_2D_H

#include <complex>

class FORWARD_PLAN_2D {
 public:
  FORWARD_PLAN_2D() = default;
  ~FORWARD_PLAN_2D() { release(); }
  FORWARD_PLAN_2D(const FORWARD_PLAN_2D&) = delete;
  FORWARD_PLAN_2D& operator=(const FORWARD_PLAN_2D&) = delete;

  // Plans the transform of an xRes by yRes field over `frequency` (a buffer
  // of xRes * yRes complex elements from FFTW's allocator) with the FFTW
  // planner flags given. False, with nothing held, when FFTW makes no plan
  // (as with FFTW_WISDOM_ONLY and no wisdom for it).
  bool make(int xRes, int yRes, std::complex<double>* frequency, unsigned flags);

  bool made() const { return _rows != nullptr; }

  // Complex elements from one row of the half spectrum to the next: xRes / 2
  // + 1 and a few more for wide pictures, so that the rows do not fall on
  // the same cache sets when the columns are gathered. Never above xRes.
  int rowStride() const { return _stride; }

  // The cells, as doubles in rows of 2 * rowStride() at the front of the
  // frequency buffer, become the half spectrum: yRes rows of xRes / 2 + 1
  // elements rowStride() apart, row v holding frequencies (u, v) for u up to
  // xRes / 2.
  void execute();

  void release();

 private:
  static constexpr int kBlock = 8;

  // An FFTW plan, never defined here: FORWARD_PLAN_2D.cpp converts.
  struct PLAN;

  int _yRes = 0;
  int _half = 0;
  int _stride = 0;
  std::complex<double>* _frequency = nullptr;
  std::complex<double>* _block = nullptr;  // yRes rows of kBlock elements
  PLAN* _rows = nullptr;
  PLAN* _columns = nullptr;
};

#endif
