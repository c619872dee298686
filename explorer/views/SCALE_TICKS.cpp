/*
 * Picks a step of 1, 2 or 5 times a power of ten, lists its multiples within the limits, and has
 * the caller's function place each on the bar.
 */
#include "SCALE_TICKS.h"

#include <cmath>
#include <cstdio>

std::vector<double> roundTickValues(double low, double high, int most) {
  std::vector<double> values;
  if (!(std::isfinite(low) && std::isfinite(high) && low < high) || most < 2) {
    return values;
  }
  const double rough = (high - low) / (most - 1);
  // From 0 to 10 with most 6, rough is 2 and power 1, so step is 2 and six values come out; a
  // rough of 7 finds no factor and keeps step 10.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (power * factor >= rough) {
      step = power * factor;
      break;
    }
  }
  // counted in steps, not summed, so that 0 comes out as 0 and not 1e-17
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  for (double k = first; k <= last; k++) {
    const double value = k * step;
    // ceil can give -0.0; the comparison turns it into plain 0.
    values.push_back(value == 0 ? 0.0 : value);
  }
  return values;
}

std::vector<SCALE_TICK> scaleTicks(double low, double high, int most,
                                   const std::function<double(double)>& position) {
  std::vector<SCALE_TICK> ticks;
  for (double value : roundTickValues(low, high, most)) {
    ticks.push_back({value, position(value)});
  }
  return ticks;
}
