/*
 * Chooses tick values for log and linear axes, writes their labels, and maps values to and from
 * positions along a log axis. Both tick functions return an empty list for limits they cannot use,
 * and both allow a tiny tolerance at the ends so that rounding does not drop a tick lying on a
 * limit.
 */
#include "PLOT_TICKS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::vector<double> logTicks(double low, double high, int room) {
  std::vector<double> ticks;
  // The negated comparisons also turn away NaN, which fails every ordered comparison.
  if (!(low > 0) || !(high >= low) || !std::isfinite(high) || room < 1) {
    return ticks;
  }
  const int first = static_cast<int>(std::floor(std::log10(low) + 1e-9));
  const int last = static_cast<int>(std::ceil(std::log10(high) - 1e-9));
  const int decades = last - first + 1;
  // 1, 2, 5 in each decade while they fit, else every `stride`-th decade
  const bool subdivide = 3 * decades <= room;
  // Rounded up so that the ticks fit: 20 decades in a room of 6 give a stride of 4.
  const int stride = subdivide ? 1 : std::max(1, (decades + room - 1) / room);
  for (int e = first; e <= last; e++) {
    // Keeps exponents that are multiples of the stride, negative ones included, so ticks stay on
    // the same decades when the limits move.
    if (((e % stride) + stride) % stride != 0) {
      continue;
    }
    for (double m : {1.0, 2.0, 5.0}) {
      if (m != 1.0 && !subdivide) {
        continue;
      }
      const double value = m * std::pow(10.0, e);
      if (value >= low * (1 - 1e-12) && value <= high * (1 + 1e-12)) {
        ticks.push_back(value);
      }
    }
  }
  return ticks;
}

std::vector<double> linearTicks(double low, double high, int room) {
  std::vector<double> ticks;
  if (!std::isfinite(low) || !std::isfinite(high) || !(high >= low) || room < 1) {
    return ticks;
  }
  const double span = std::fmax(high - low, 1e-300);
  const double raw = span / room;
  // For 0 to 7 with a room of 5, raw is 1.4 and power 1, so the step becomes 2 and the ticks 0, 2,
  // 4 and 6.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= raw) {
      break;
    }
  }
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k++) {
    ticks.push_back(k * step + 0.0);  // + 0.0: no -0 from a k of -0
  }
  return ticks;
}

std::string tickLabel(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.4g", value == 0 ? 0.0 : value);
  return text;
}

double LOG_AXIS::at(double value) const {
  // Needs low and high above 0 and different; from 1 to 100, the value 10 lies at 0.5.
  return (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low));
}

double LOG_AXIS::valueAt(double t) const {
  return std::pow(10.0, std::log10(low) + t * (std::log10(high) - std::log10(low)));
}
