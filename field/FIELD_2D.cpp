// FIELD_2D storage and arithmetic: construction, copy and assignment, the
// element-wise operators against scalars and fields, whole-field statistics,
// normalisation and the checker test pattern. File formats live in the
// FIELD_2D_*.cpp files beside this one.
#include "FIELD_2D.h"

#include <algorithm>

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>

#include "BIG_BLOCKS.h"
#include "HUGE_PAGES.h"

namespace {

// True when width * height is a cell count a signed 32-bit int can hold.
bool cellCountFits(int xRes, int yRes) {
  const int64_t cells = static_cast<int64_t>(xRes) * static_cast<int64_t>(yRes);
  return xRes >= 0 && yRes >= 0 && cells <= INT_MAX;
}

}  // namespace

FIELD_2D::FIELD_2D() : _xRes(0), _yRes(0), _totalCells(0), _data(nullptr) {}

FIELD_2D::FIELD_2D(const int& xRes, const int& yRes)
    : _xRes(xRes), _yRes(yRes), _totalCells(0), _data(nullptr) {
  assert(cellCountFits(xRes, yRes));
  _totalCells = _xRes * _yRes;
  _data = new float[_totalCells];
  adviseHugePages(_data, sizeof(float) * _totalCells);
  clear();
}

FIELD_2D FIELD_2D::unwiped(int xRes, int yRes) {
  assert(cellCountFits(xRes, yRes));
  const size_t cells = static_cast<size_t>(xRes) * static_cast<size_t>(yRes);
  float* data = new float[cells];
  adviseHugePages(data, sizeof(float) * cells);
  FIELD_2D field;
  field.adopt(data, xRes, yRes);
  return field;
}

FIELD_2D::FIELD_2D(const FIELD_2D& m)
    : _xRes(m._xRes), _yRes(m._yRes), _totalCells(m._totalCells), _data(nullptr) {
  if (m._data == nullptr)
    return;
  _data = new float[_totalCells];
  adviseHugePages(_data, sizeof(float) * _totalCells);
  std::copy(m._data, m._data + _totalCells, _data);
}

FIELD_2D::FIELD_2D(FIELD_2D&& m) noexcept
    : _xRes(m._xRes), _yRes(m._yRes), _totalCells(m._totalCells), _data(m._data) {
  m._xRes = 0;
  m._yRes = 0;
  m._totalCells = 0;
  m._data = nullptr;
}

FIELD_2D::~FIELD_2D() {
  delete[] _data;
}

void FIELD_2D::adopt(float* data, int xRes, int yRes) {
  delete[] _data;
  _data = data;
  _xRes = xRes;
  _yRes = yRes;
  _totalCells = xRes * yRes;
}

void FIELD_2D::clear() {
  fillBlock(_data, static_cast<size_t>(_totalCells), 0.0f);
}

void FIELD_2D::resizeAndWipe(int xRes, int yRes) {
  if (xRes == _xRes && yRes == _yRes && _data != nullptr) {
    clear();
    return;
  }
  assert(cellCountFits(xRes, yRes));
  delete[] _data;
  _xRes = xRes;
  _yRes = yRes;
  _totalCells = _xRes * _yRes;
  _data = new float[_totalCells];
  adviseHugePages(_data, sizeof(float) * _totalCells);
  clear();
}

void FIELD_2D::normalize() {
  if (_totalCells == 0)
    return;
  // The extremes over eight interleaved runs, then over the runs: each step
  // is the compare-and-take of one run, which the compiler turns into vector
  // instructions. Minimum and maximum do not depend on the order the cells
  // are visited in, NaN cells are passed over as before, and a NaN in cell 0
  // still carries through.
  const int lanes = 8;
  float lowest[lanes];
  float highest[lanes];
  for (int k = 0; k < lanes; k++) {
    lowest[k] = _data[0];
    highest[k] = 0.0f;
  }
  int i = 0;
  for (; i + lanes <= _totalCells; i += lanes)
    for (int k = 0; k < lanes; k++) {
      const float value = _data[i + k];
      lowest[k] = value < lowest[k] ? value : lowest[k];
      highest[k] = value > highest[k] ? value : highest[k];
    }
  for (; i < _totalCells; i++) {
    lowest[0] = _data[i] < lowest[0] ? _data[i] : lowest[0];
    highest[0] = _data[i] > highest[0] ? _data[i] : highest[0];
  }
  float minFound = lowest[0];
  float maxFound = highest[0];
  for (int k = 1; k < lanes; k++) {
    if (lowest[k] < minFound)
      minFound = lowest[k];
    if (highest[k] > maxFound)
      maxFound = highest[k];
  }
  // Equal extremes leave no range to stretch; every cell becomes 0 rather
  // than infinity or NaN.
  if (!(maxFound > minFound)) {
    clear();
    return;
  }
  const float scale = 1.0f / (maxFound - minFound);
  for (int i = 0; i < _totalCells; i++) _data[i] = (_data[i] - minFound) * scale;
}

FIELD_2D& FIELD_2D::abs() {
  for (int i = 0; i < _totalCells; i++) _data[i] = std::fabs(_data[i]);
  return *this;
}

float FIELD_2D::sum() {
  float total = 0.0f;
  for (int i = 0; i < _totalCells; i++) total += _data[i];
  return total;
}

void FIELD_2D::log(float base) {
  const float reciprocal = 1.0f / std::log(base);
  for (int i = 0; i < _totalCells; i++) _data[i] = std::log(_data[i]) * reciprocal;
}

float FIELD_2D::min() {
  assert(_xRes > 0);
  assert(_yRes > 0);
  float minFound = _data[0];
  for (int i = 1; i < _xRes * _yRes; i++)
    if (_data[i] < minFound)
      minFound = _data[i];
  return minFound;
}

float FIELD_2D::max() {
  assert(_xRes > 0);
  assert(_yRes > 0);
  float maxFound = _data[0];
  for (int i = 1; i < _xRes * _yRes; i++)
    if (_data[i] > maxFound)
      maxFound = _data[i];
  return maxFound;
}

void FIELD_2D::setToCheckerboard(int xChecks, int yChecks) {
  if (_xRes <= 0 || _yRes <= 0)
    return;
  // A check must be at least one cell wide and high.
  assert(xChecks > 0 && xChecks <= _xRes);
  assert(yChecks > 0 && yChecks <= _yRes);
  const int xWidth = _xRes / xChecks;
  const int yHeight = _yRes / yChecks;
  for (int y = 0; y < _yRes; y++) {
    const int checkY = y / yHeight;
    for (int x = 0; x < _xRes; x++) {
      const int checkX = x / xWidth;
      if (checkX % 2 == checkY % 2)
        (*this)(x, y) = 1.0f;
    }
  }
}

FIELD_2D& FIELD_2D::operator=(const float& alpha) {
  fillBlock(_data, static_cast<size_t>(_totalCells), alpha);
  return *this;
}

FIELD_2D& FIELD_2D::operator*=(const float& alpha) {
  for (int i = 0; i < _totalCells; i++) _data[i] = alpha * _data[i];
  return *this;
}

FIELD_2D& FIELD_2D::operator/=(const float& alpha) {
  for (int i = 0; i < _totalCells; i++) _data[i] = _data[i] / alpha;
  return *this;
}

FIELD_2D& FIELD_2D::operator+=(const float& alpha) {
  for (int i = 0; i < _totalCells; i++) _data[i] = alpha + _data[i];
  return *this;
}

FIELD_2D& FIELD_2D::operator-=(const FIELD_2D& input) {
  assert(input.xRes() == _xRes);
  assert(input.yRes() == _yRes);
  for (int i = 0; i < _totalCells; i++) _data[i] -= input._data[i];
  return *this;
}

FIELD_2D& FIELD_2D::operator+=(const FIELD_2D& input) {
  assert(input.xRes() == _xRes);
  assert(input.yRes() == _yRes);
  for (int i = 0; i < _totalCells; i++) _data[i] += input._data[i];
  return *this;
}

FIELD_2D& FIELD_2D::operator*=(const FIELD_2D& input) {
  assert(input.xRes() == _xRes);
  assert(input.yRes() == _yRes);
  for (int i = 0; i < _totalCells; i++) _data[i] *= input._data[i];
  return *this;
}

FIELD_2D& FIELD_2D::operator/=(const FIELD_2D& input) {
  assert(input.xRes() == _xRes);
  assert(input.yRes() == _yRes);
  for (int i = 0; i < _totalCells; i++) {
    // NaN fails the comparison and so gives 0 as well.
    if (std::fabs(static_cast<double>(input._data[i])) > 1e-6)
      _data[i] = _data[i] / input._data[i];
    else
      _data[i] = 0.0f;
  }
  return *this;
}

FIELD_2D& FIELD_2D::operator=(const FIELD_2D& input) {
  // Self-assignment must not wipe the cells it is about to copy.
  if (&input == this)
    return *this;
  // a field of the same size is overwritten as it is, without wiping first
  if (input._xRes != _xRes || input._yRes != _yRes || _data == nullptr)
    resizeAndWipe(input._xRes, input._yRes);
  std::copy(input._data, input._data + _totalCells, _data);
  return *this;
}

FIELD_2D& FIELD_2D::operator=(FIELD_2D&& input) noexcept {
  if (&input == this)
    return *this;
  delete[] _data;
  _xRes = input._xRes;
  _yRes = input._yRes;
  _totalCells = input._totalCells;
  _data = input._data;
  input._xRes = 0;
  input._yRes = 0;
  input._totalCells = 0;
  input._data = nullptr;
  return *this;
}

FIELD_2D operator*(const FIELD_2D& A, const float alpha) {
  FIELD_2D final(A);
  final *= alpha;
  return final;
}

FIELD_2D operator*(const float alpha, const FIELD_2D& A) {
  FIELD_2D final(A);
  final *= alpha;
  return final;
}

FIELD_2D operator/(const FIELD_2D& A, const float alpha) {
  FIELD_2D final(A);
  final /= alpha;
  return final;
}

FIELD_2D operator+(const FIELD_2D& A, const float alpha) {
  FIELD_2D final(A);
  final += alpha;
  return final;
}

FIELD_2D operator+(const float alpha, const FIELD_2D& A) {
  FIELD_2D final(A);
  final += alpha;
  return final;
}

FIELD_2D operator+(const FIELD_2D& A, const FIELD_2D& B) {
  FIELD_2D final(A);
  final += B;
  return final;
}

FIELD_2D operator-(const FIELD_2D& A, const FIELD_2D& B) {
  FIELD_2D final(A);
  final -= B;
  return final;
}
