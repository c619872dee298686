// FILTERED_FIELD: the field g = Re(IDFT(weights x F)) / (W H) of a field f
// with spectrum F, for the weights mask x filter (PASS_MASK, FREQUENCY_FILTER),
// made again on every mask stroke, filter change or picture edit. A mask need
// not be symmetric (a loaded one): Re(IDFT(w F)) is the inverse of the
// Hermitian spectrum ((w(k) + w(-k)) / 2) F, so the weights are symmetrised
// and the half spectrum goes through FFTW's threaded complex-to-real
// inverse. The weighted half spectrum is written straight into the input of
// an inverse plan of its own (FFTW's inverse overwrites its input, and a
// copy into REAL_FFT::inverse costs a serial pass each way), then one
// pass scales the output into g: both passes over the cores, no allocation
// once the size is set. The plan is made after the spectrum's own, with the
// thread count FFTW's planner then has (the spectrum's). All calls from one
// thread, as for REAL_FFT.
#ifndef FILTERED_FIELD_H
#define FILTERED_FIELD_H

#include <complex>
#include <memory>
#include <vector>

#include "FIELD_2D.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "FREQUENCY_FILTER.h"

class FILTERED_FIELD {
 public:
  using COMPLEX = std::complex<double>;

  FILTERED_FIELD();
  ~FILTERED_FIELD();
  FILTERED_FIELD(const FILTERED_FIELD&) = delete;
  FILTERED_FIELD& operator=(const FILTERED_FIELD&) = delete;

  // Makes g from the spectrum of f (already transformed), the mask and the
  // filter; the mask must have the spectrum's size. The first call of a
  // size makes the buffers and the plan.
  void update(const REAL_FFT& spectrum, const PASS_MASK& mask, const FREQUENCY_FILTER& filter);

  // g of the last update, the field's size.
  const FIELD_2D& filtered() const { return _filtered; }

  // d = f - g, for f the field of the last update's spectrum.
  const FIELD_2D& difference(const FIELD_2D& f);

 private:
  void resize(const REAL_FFT& spectrum);
  void release();

  int _xRes = 0;
  int _yRes = 0;
  COMPLEX* _weighted = nullptr;  // the weighted half spectrum, the plan's input
  double* _inverse = nullptr;    // the plan's output, W * H times g
  struct PLAN;                   // FFTW's inverse plan from _weighted to _inverse
  std::unique_ptr<PLAN> _plan;
  std::vector<float> _filterHalf;  // the filter's weight of every half element
  FREQUENCY_FILTER _tabled;        // the filter _filterHalf holds
  bool _tableValid = false;
  std::vector<int> _cellX, _conjugateX;  // shifted columns of element k and -k
  std::vector<int> _frequencyX;          // signed frequency of column k
  FIELD_2D _filtered;
  FIELD_2D _difference;
};

#endif
