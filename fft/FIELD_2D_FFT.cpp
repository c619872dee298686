// FIELD_2D_FFT: forward and inverse 2-D transforms over FFTW buffers owned by
// the object, the quadrant shift, the real, imaginary and magnitude fields,
// and the product of two spectra.
#include "FIELD_2D_FFT.h"

#include <cassert>
#include <cmath>
#include <complex>
#include <cstring>

#include "FFTW_WISDOM.h"
#include "HUGE_PAGES.h"

FIELD_2D_FFT::FIELD_2D_FFT()
    : _xRes(-1),
      _yRes(-1),
      _totalCells(0),
      _spatial(nullptr),
      _frequency(nullptr),
      _forwardPlanMade(false),
      _inversePlanMade(false),
      _inversePlan(nullptr) {}

FIELD_2D_FFT::FIELD_2D_FFT(const FIELD_2D& m)
    : _xRes(m.xRes()),
      _yRes(m.yRes()),
      _totalCells(m.xRes() * m.yRes()),
      _spatial(nullptr),
      _frequency(nullptr),
      _forwardPlanMade(false),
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
  _forwardPlan.release();
  if (_spatial != nullptr)
    fftw_free(_spatial);
  if (_frequency != nullptr)
    fftw_free(_frequency);
  _spatial = nullptr;
  _frequency = nullptr;
  _inversePlan = nullptr;
  _forwardPlanMade = false;
  _inversePlanMade = false;
}

// The forward plan works in place in _frequency: the cells go in as real
// doubles, rows padded to xRes / 2 + 1 complex elements, and come out as the
// half spectrum; FFT then fills in the other half. _spatial is first touched
// by an inverse transform, so a forward transform alone never pays for its
// pages. Both plans come from wisdom where there is some, and are estimated
// otherwise.
void FIELD_2D_FFT::makeBuffers() {
  _spatial = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * _totalCells));
  _frequency = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * _totalCells));
  adviseHugePages(_spatial, sizeof(fftw_complex) * _totalCells);
  adviseHugePages(_frequency, sizeof(fftw_complex) * _totalCells);
  importWisdomOnce();
  _forwardPlanMade = _forwardPlan.make(
      _xRes, _yRes, reinterpret_cast<std::complex<double>*>(_frequency), FFTW_ESTIMATE);
}

// FFTW_ESTIMATE leaves the buffers alone while planning, so the frequency data
// already in place survives.
void FIELD_2D_FFT::makeInversePlan() {
  importWisdomOnce();
  _inversePlan = planInverse(_xRes, _yRes, _frequency, _spatial, FFTW_ESTIMATE);
  _inversePlanMade = true;
}

// The transform of real cells is Hermitian: F(u, v) = conj F(-u, -v), indices
// modulo the size. The real-input plan leaves rows of xRes / 2 + 1 elements
// rowStride() apart (never more than xRes); they move out to full rows, last
// row first so that no row is overwritten before it has moved, then the columns past
// xRes / 2 are taken from the mirrored cells, which lie in the part just
// moved.
void FIELD_2D_FFT::completeSpectrum() {
  const int half = _xRes / 2 + 1;
  const int stride = _forwardPlan.rowStride();
  for (int v = _yRes - 1; v >= 1; v--)
    std::memmove(_frequency + static_cast<size_t>(v) * _xRes,
                 _frequency + static_cast<size_t>(v) * stride, sizeof(fftw_complex) * half);
  for (int v = 0; v < _yRes; v++) {
    fftw_complex* row = _frequency + static_cast<size_t>(v) * _xRes;
    const fftw_complex* mirror = _frequency + static_cast<size_t>((_yRes - v) % _yRes) * _xRes;
    for (int u = half; u < _xRes; u++) {
      row[u][0] = mirror[_xRes - u][0];
      row[u][1] = -mirror[_xRes - u][1];
    }
  }
}

// Cell (x, y) of the result is component `part` of element ((x + X/2) mod X,
// (y + Y/2) mod Y), narrowed to float and scaled: the shift and the scaling
// of real() and imaginary() in one pass, giving the same floats.
FIELD_2D FIELD_2D_FFT::shiftedPart(int part, float scale) const {
  FIELD_2D result(_xRes, _yRes);
  const int xHalf = _xRes / 2;
  const int yHalf = _yRes / 2;
  float* cells = result.data();
  for (int y = 0; y < _yRes; y++) {
    const fftw_complex* source = _frequency + static_cast<size_t>((y + yHalf) % _yRes) * _xRes;
    float* target = cells + static_cast<size_t>(y) * _xRes;
    const int wrap = _xRes - xHalf;
    for (int x = 0; x < wrap; x++) target[x] = scale * static_cast<float>(source[x + xHalf][part]);
    for (int x = wrap; x < _xRes; x++)
      target[x] = scale * static_cast<float>(source[x - wrap][part]);
  }
  return result;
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

  double* cells = reinterpret_cast<double*>(_frequency);
  const size_t paddedRow = 2 * static_cast<size_t>(_forwardPlan.rowStride());
  for (int y = 0; y < _yRes; y++) {
    const float* row = m.data() + static_cast<size_t>(y) * _xRes;
    double* target = cells + y * paddedRow;
    for (int x = 0; x < _xRes; x++) target[x] = static_cast<double>(row[x]);
  }
  _forwardPlan.execute();
  completeSpectrum();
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
  return shiftedPart(0, static_cast<float>(1.0 / _totalCells));
}

FIELD_2D FIELD_2D_FFT::imaginary() {
  assert(_forwardPlanMade);
  return shiftedPart(1, static_cast<float>(1.0 / _totalCells));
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
