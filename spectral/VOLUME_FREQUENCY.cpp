/*
 * Tabulates the signed frequencies of the three axes once, at construction, so that a radius or
 * shell lookup is three table reads and a little arithmetic. The constructor fills the tables and
 * _longest before it counts the shells, because shellOf reads both.
 */
#include "VOLUME_FREQUENCY.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "FREQUENCY.h"

bool checkCellSize(const CELL_SIZE& cell, std::string& message) {
  const struct {
    double size;
    const char* axis;
  } sizes[] = {{cell.x, "x"}, {cell.y, "y"}, {cell.z, "z"}};
  for (const auto& s : sizes) {
    // The axes are tested in the order x, y, z, and the first bad one is named. isfinite turns
    // away NaN and infinity, the comparison zero and negative sizes.
    if (!(std::isfinite(s.size) && s.size > 0)) {
      message = std::string("the cell size along ") + s.axis +
                " must be a finite number above 0, not " + std::to_string(s.size);
      return false;
    }
  }
  return true;
}

namespace {

// u / (n size) for every element k of `count`, u its signed frequency: the
// operations of frequencyRadius's u / w when size is 1.
std::vector<double> frequencies(int count, int n, double size) {
  std::vector<double> out(static_cast<size_t>(count));
  // With n = 8 and size 0.5 the side is 4 units long, so signed frequency 3 becomes 0.75 cycles
  // per unit.
  const double length = n * size;
  for (int k = 0; k < count; k++) {
    out[static_cast<size_t>(k)] = static_cast<double>(signedFrequency(k, n)) / length;
  }
  return out;
}

}  // namespace

VOLUME_FREQUENCIES::VOLUME_FREQUENCIES(int xRes, int yRes, int zRes, const CELL_SIZE& cell)
    : _xRes(xRes), _yRes(yRes), _zRes(zRes) {
  // The cell sizes must already satisfy checkCellSize: a size of 0 would divide by zero in
  // frequencies.
  assert(xRes > 0 && yRes > 0 && zRes > 0);
  _fx = frequencies(halfWidth(), xRes, cell.x);
  _fy = frequencies(yRes, yRes, cell.y);
  _fz = frequencies(zRes, zRes, cell.z);
  _longest = std::max({xRes * cell.x, yRes * cell.y, zRes * cell.z});
  // the corner of largest |u|, |v|, |w| lies farthest out
  _shells = shellOf(xRes / 2, yRes / 2, zRes / 2) + 1;
}

int VOLUME_FREQUENCIES::shellOf(double q) const {
  // Adding 0.5 before the floor rounds to the nearest shell: with _longest = 8 and q = 0.09 the
  // radius is 0.3, and 2.4 + 0.5 = 2.9 gives shell 2.
  return static_cast<int>(std::floor(std::sqrt(q) * _longest + 0.5));
}

int VOLUME_FREQUENCIES::shellOf(int k, int l, int m) const {
  const double x = fx(k), y = fy(l), z = fz(m);
  return shellOf(x * x + y * y + z * z);
}

double VOLUME_FREQUENCIES::shellRadius(int b) const {
  return b / _longest;
}

double VOLUME_FREQUENCIES::shellPeriod(int b) const {
  return b == 0 ? std::numeric_limits<double>::infinity() : _longest / b;
}
