// FIELD_2D_FFT: the complex two-dimensional DFT of a FIELD_2D, computed with
// FFTW in double precision. The object owns a spatial and a frequency buffer
// and the forward and inverse plans over them, made once and reused. It hands
// back real part, imaginary part (both scaled by 1/N) and magnitude (not
// scaled) as new quadrant-shifted fields, transforms back into a field or from
// such a shifted real/imaginary pair, and multiplies two spectra.
//
// Cell (x, y) of a field is element y * xRes + x of either buffer; the plans
// run over height (slowest) by width (fastest), so the frequency buffer holds
// F(u, v) at v * xRes + u for horizontal frequency u and vertical frequency v.
// The forward transform takes the cells as real input, computes half the
// spectrum (FORWARD_PLAN_2D) and fills in the rest by its Hermitian symmetry:
// the same spectrum to rounding as the complex transform, at half the work.
// Plans are estimated, or taken from FFTW wisdom (FFTW_WISDOM.h).
#ifndef FIELD_2D_FFT_H
#define FIELD_2D_FFT_H

#include <fftw3.h>

#include "FIELD_2D.h"
#include "FORWARD_PLAN_2D.h"

class FIELD_2D_FFT {
 public:
  FIELD_2D_FFT();
  explicit FIELD_2D_FFT(const FIELD_2D& m);
  ~FIELD_2D_FFT();

  // sole owner of its buffers and plans
  FIELD_2D_FFT(const FIELD_2D_FFT&) = delete;
  FIELD_2D_FFT& operator=(const FIELD_2D_FFT&) = delete;

  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }

  // Forward transform of m, unnormalised. A field of another size than the
  // last one gets new buffers and plans.
  void FFT(const FIELD_2D& m);

  // Inverse transform of the frequency buffer, scaled by 1/N, into m (same size).
  void inverseFFT(FIELD_2D& m);

  // Inverse transform of a spectrum given as real() and imaginary() hand it
  // out; the arguments are left unchanged. Exact for even sizes.
  FIELD_2D inverseFFT(const FIELD_2D& real, const FIELD_2D& imaginary);

  // Quadrant shift in place: new cell (x, y) = old ((x + X/2) mod X, (y + Y/2) mod Y).
  static void shift(FIELD_2D& f);

  FIELD_2D real();
  FIELD_2D imaginary();
  FIELD_2D abs();

  // Element-wise complex product of the two spectra (a circular convolution in space).
  FIELD_2D_FFT& operator*=(const FIELD_2D_FFT& m);

 private:
  void makeBuffers();
  void makeInversePlan();
  void completeSpectrum();
  FIELD_2D shiftedPart(int part, float scale) const;
  void release();
  void readInverse(FIELD_2D& m) const;

  int _xRes;
  int _yRes;
  int _totalCells;
  fftw_complex* _spatial;
  fftw_complex* _frequency;
  bool _forwardPlanMade;
  FORWARD_PLAN_2D _forwardPlan;
  bool _inversePlanMade;
  fftw_plan _inversePlan;
};

#endif
