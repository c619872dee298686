// What the explorer says about the cell under the pointer. Over the picture:
// the cell and its value ("NaN" for a missing cell: NaN or infinite). Over
// the spectrum (shifted layout, FREQUENCY.h): the signed frequency (u, v) in
// cycles per picture width and height, the radius in cycles per pixel, the
// period in pixels per cycle (infinite at 0), the angle of (u / W, v / H) in
// degrees (0 along +x, counter-clockwise, in (-180, 180]), the magnitude |F|
// and the phase in degrees.
#ifndef READOUT_H
#define READOUT_H

#include <string>

#include "REAL_FFT.h"

struct FREQUENCY_READOUT {
  int u = 0;
  int v = 0;
  double radius = 0;
  double period = 0;  // infinity at (0, 0)
  double angle = 0;
  double magnitude = 0;
  double phase = 0;
};

// The readout of shifted cell (x, y) of the spectrum.
FREQUENCY_READOUT frequencyReadout(const REAL_FFT& spectrum, int x, int y);

// One line each, as the panel and the console show them.
std::string describeCell(int x, int y, float value);
std::string describeFrequency(const FREQUENCY_READOUT& readout);

#endif
