// PLOT_TICKS: where the explorer's plots put their ticks. On a log axis the
// powers of ten, with 2 and 5 times them between when few decades are
// shown, or every few decades when many are; on a linear axis steps of 1, 2
// or 5 times a power of ten. Both give the values within [low, high] in
// increasing order, at most about `room` of them.
#ifndef PLOT_TICKS_H
#define PLOT_TICKS_H

#include <string>
#include <vector>

std::vector<double> logTicks(double low, double high, int room);
std::vector<double> linearTicks(double low, double high, int room);

// A tick's label: the value to 4 significant digits, so that
// 0.30000000000000004 reads 0.3, with -0 shown as 0.
std::string tickLabel(double value);

// A log axis: where a value lies along it, 0 at `low` and 1 at `high`.
struct LOG_AXIS {
  double low = 1;
  double high = 10;
  double at(double value) const;
  double valueAt(double t) const;
};

#endif
