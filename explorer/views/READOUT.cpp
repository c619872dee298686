/*
 * Turns a cell of the shifted spectrum into numbers, and numbers into one line of text. The cell
 * is first mapped back to its FFT element, which gives the signed frequency; radius, period and
 * angle follow from that, and magnitude and phase from the coefficient itself.
 */
#include "READOUT.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "FREQUENCY.h"

namespace {
const double kDegreesPerRadian = 57.29577951308232;
}

FREQUENCY_READOUT frequencyReadout(const REAL_FFT& spectrum, int x, int y) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  const int k = elementOfShiftedCell(x, w);
  const int l = elementOfShiftedCell(y, h);
  FREQUENCY_READOUT readout;
  readout.u = signedFrequency(k, w);
  readout.v = signedFrequency(l, h);
  readout.radius = frequencyRadius(readout.u, readout.v, w, h);
  readout.period =
      readout.radius > 0 ? 1.0 / readout.radius : std::numeric_limits<double>::infinity();
  readout.angle =
      std::atan2(static_cast<double>(readout.v) / h, static_cast<double>(readout.u) / w) *
      kDegreesPerRadian;
  if (readout.angle <= -180) {
    readout.angle = 180;
  }
  const REAL_FFT::COMPLEX f = spectrum.at(k, l);
  readout.magnitude = std::abs(f);
  readout.phase = std::atan2(f.imag(), f.real()) * kDegreesPerRadian;
  // atan2 gives -180 for a negative real coefficient whose imaginary part is -0.0, as for -3 - 0i;
  // it is folded to 180 so that the same phase reads alike.
  if (readout.phase <= -180) {
    readout.phase = 180;
  }
  return readout;
}

std::string describeCell(int x, int y, float value) {
  char line[128];
  // Infinite values take this branch too, so the text never shows inf.
  if (!std::isfinite(value)) {
    std::snprintf(line, sizeof(line), "cell (%d, %d) value NaN", x, y);  // a missing cell
    return line;
  }
  std::snprintf(line, sizeof(line), "cell (%d, %d) value %.6g", x, y, value);
  return line;
}

std::string describeFrequency(const FREQUENCY_READOUT& r) {
  char line[256];
  std::snprintf(line, sizeof(line),
                "u %d v %d cycles, radius %.6g cycles/pixel, period %.6g pixels, angle %.2f "
                "degrees, |F| %.6g, phase %.2f degrees",
                r.u, r.v, r.radius, r.period, r.angle, r.magnitude, r.phase);
  return line;
}
