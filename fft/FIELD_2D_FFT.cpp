// FIELD_2D_FFT: forward and inverse 2-D transforms over FFTW buffers owned by
// the object, the quadrant shift, the real, imaginary and magnitude fields,
// and the product of two spectra.
#include "FIELD_2D_FFT.h"

#include <cassert>
#include <cmath>

FIELD_2D_FFT::FIELD_2D_FFT()
    : _xRes(-1),
      _yRes(-1),
      _totalCells(0),
      _spatial(nullptr),
      _frequency(nullptr),
      _forwardPlanMade(false),
      _forwardPlan(nullptr),
      _inversePlanMade(false),
      _inversePlan(nullptr) {}

FIELD_2D_FFT::FIELD_2D_FFT(const FIELD_2D& m)
    : _xRes(m.xRes()),
      _yRes(m.yRes()),
      _totalCells(m.xRes() * m.yRes()),
      _spatial(nullptr),
      _frequency(nullptr),
      _forwardPlanMade(false),
      _forwardPlan(nullptr),
      _inversePlanMade(false),
      _inversePlan(nullptr) {
  FFT(m);
}

FIELD_2D_FFT::~FIELD_2D_FFT() {
  release();
}

void FIELD_2D_FFT::release() {
  if (_inversePlanMade)
    fftw_destroy_plan(_inversePlan);
  if (_forwardPlanMade)
    fftw_destroy_plan(_forwardPlan);
  if (_spatial != nullptr)
    fftw_free(_spatial);
  if (_frequency != nullptr)
    fftw_free(_frequency);
  _spatial = nullptr;
  _frequency = nullptr;
  _forwardPlan = nullptr;
  _inversePlan = nullptr;
  _forwardPlanMade = false;
  _inversePlanMade = false;
}

// FFTW takes the slowest extent first: rows (height), then columns (width),
// matching the row-by-row layout of the field.
void FIELD_2D_FFT::makeBuffers() {
  _spatial = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * _totalCells));
  _frequency = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * _totalCells));
  _forwardPlan = fftw_plan_dft_2d(_yRes, _xRes, _spatial, _frequency, FFTW_FORWARD, FFTW_ESTIMATE);
  _forwardPlanMade = true;
}

// FFTW_ESTIMATE leaves the buffers alone while planning, so the frequency data
// already in place survives.
void FIELD_2D_FFT::makeInversePlan() {
  _inversePlan = fftw_plan_dft_2d(_yRes, _xRes, _frequency, _spatial, FFTW_BACKWARD, FFTW_ESTIMATE);
  _inversePlanMade = true;
}

void FIELD_2D_FFT::readInverse(FIELD_2D& m) const {
  fftw_execute(_inversePlan);
  for (int i = 0; i < _totalCells; i++) m[i] = static_cast<float>(_spatial[i][0]);
  m *= static_cast<float>(1.0 / _totalCells);
}

void FIELD_2D_FFT::FFT(const FIELD_2D& m) {
  assert(m.xRes() > 0 && m.yRes() > 0);
  if (_forwardPlanMade && (m.xRes() != _xRes || m.yRes() != _yRes))
    release();

  _xRes = m.xRes();
  _yRes = m.yRes();
  _totalCells = _xRes * _yRes;
  if (!_forwardPlanMade)
    makeBuffers();

  for (int i = 0; i < _totalCells; i++) {
    _spatial[i][0] = static_cast<double>(m[i]);
    _spatial[i][1] = 0.0;
  }
  fftw_execute(_forwardPlan);
}

void FIELD_2D_FFT::inverseFFT(FIELD_2D& m) {
  assert(_forwardPlanMade);
  assert(m.xRes() == _xRes);
  assert(m.yRes() == _yRes);
  if (!_inversePlanMade) {
    assert(_spatial);
    assert(_frequency);
    makeInversePlan();
  }
  readInverse(m);
}

FIELD_2D FIELD_2D_FFT::inverseFFT(const FIELD_2D& real, const FIELD_2D& imaginary) {
  assert(_forwardPlanMade);
  assert(real.xRes() == _xRes);
  assert(real.yRes() == _yRes);
  assert(imaginary.xRes() == _xRes);
  assert(imaginary.yRes() == _yRes);

  FIELD_2D realShifted(real);
  FIELD_2D imaginaryShifted(imaginary);
  shift(realShifted);
  shift(imaginaryShifted);

  // undo the 1/N that real() and imaginary() applied
  const float n = static_cast<float>(_totalCells);
  for (int i = 0; i < _totalCells; i++) {
    _frequency[i][0] = static_cast<double>(realShifted[i] * n);
    _frequency[i][1] = static_cast<double>(imaginaryShifted[i] * n);
  }

  FIELD_2D result(_xRes, _yRes);
  if (!_inversePlanMade) {
    assert(_spatial);
    assert(_frequency);
    makeInversePlan();
  }
  readInverse(result);
  return result;
}

void FIELD_2D_FFT::shift(FIELD_2D& f) {
  const int xRes = f.xRes();
  const int yRes = f.yRes();
  const int xHalf = xRes / 2;
  const int yHalf = yRes / 2;
  FIELD_2D temp(xRes, yRes);

  for (int y = 0; y < yRes; y++) {
    for (int x = xHalf; x < xRes; x++) temp(x - xHalf, y) = f(x, y);
    for (int x = 0; x < xHalf; x++) temp(x + xRes - xHalf, y) = f(x, y);
  }
  for (int y = yHalf; y < yRes; y++)
    for (int x = 0; x < xRes; x++) f(x, y - yHalf) = temp(x, y);
  for (int y = 0; y < yHalf; y++)
    for (int x = 0; x < xRes; x++) f(x, y + yRes - yHalf) = temp(x, y);
}

FIELD_2D FIELD_2D_FFT::real() {
  assert(_forwardPlanMade);
  FIELD_2D result(_xRes, _yRes);
  for (int i = 0; i < _totalCells; i++) result[i] = static_cast<float>(_frequency[i][0]);
  shift(result);
  result *= static_cast<float>(1.0 / _totalCells);
  return result;
}

FIELD_2D FIELD_2D_FFT::imaginary() {
  assert(_forwardPlanMade);
  FIELD_2D result(_xRes, _yRes);
  for (int i = 0; i < _totalCells; i++) result[i] = static_cast<float>(_frequency[i][1]);
  shift(result);
  result *= static_cast<float>(1.0 / _totalCells);
  return result;
}

FIELD_2D FIELD_2D_FFT::abs() {
  assert(_forwardPlanMade);
  FIELD_2D result(_xRes, _yRes);
  for (int i = 0; i < _totalCells; i++) {
    const double re = _frequency[i][0];
    const double im = _frequency[i][1];
    result[i] = static_cast<float>(std::sqrt(re * re + im * im));
  }
  shift(result);
  return result;
}

FIELD_2D_FFT& FIELD_2D_FFT::operator*=(const FIELD_2D_FFT& m) {
  assert(_forwardPlanMade);
  assert(m.xRes() == this->xRes());
  assert(m.yRes() == this->yRes());
  for (int i = 0; i < _totalCells; i++) {
    const double a = _frequency[i][0];
    const double b = _frequency[i][1];
    const double c = m._frequency[i][0];
    const double d = m._frequency[i][1];
    _frequency[i][0] = c * a - d * b;
    _frequency[i][1] = b * c + a * d;
  }
  return *this;
}
