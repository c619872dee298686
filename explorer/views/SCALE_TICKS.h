// SCALE_TICKS: the marks of a colour bar: round values between its limits
// and where each sits along the bar, so that a bar drawn through a stretch
// shows its values where the colours for them are (a log stretch's marks
// bunch towards the bar's high end, as its colours change fastest low).
#ifndef SCALE_TICKS_H
#define SCALE_TICKS_H

#include <functional>
#include <string>
#include <vector>

#include "PLOT_TICKS.h"  // tickLabel, the marks' labels

// A mark: a value and its place along the bar (0 its low end, 1 its high end).
struct SCALE_TICK {
  double value;
  double position;
};

// About `most` round values (1, 2 or 5 times a power of ten apart) from
// low to high, both ends included where they are round; none unless
// low < high, both finite.
std::vector<double> roundTickValues(double low, double high, int most);

// The marks of the round values from low to high, placed by `position`
// (the place along the bar of a value).
std::vector<SCALE_TICK> scaleTicks(double low, double high, int most,
                                   const std::function<double(double)>& position);

#endif
