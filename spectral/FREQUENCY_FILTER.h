// FREQUENCY_FILTER: the explorer's radial filters of a spectrum. A low pass,
// high pass or band pass, ideal, Gaussian or Butterworth of order n, with
// cutoffs given as periods in pixels (fc = 1 / P cycles per pixel). The weight
// of a frequency radius f (cycles per pixel, FREQUENCY.h):
//   low pass   ideal 1 where f <= fc, else 0; Gaussian exp(-f^2 / (2 fc^2));
//              Butterworth 1 / (1 + (f / fc)^(2n))
//   high pass  1 - the low pass of the same shape and period
//   band pass  P1:P2 with P1 < P2: the low pass at P1 times the high pass at
//              P2, which keeps periods between P1 and P2 pixels (the low pass
//              at P1 keeps f <= 1 / P1, periods of P1 and more; the high pass
//              at P2 keeps f >= 1 / P2, periods of P2 and less)
//   none       1 everywhere
// Also the parsers of the command-line values, each returning false with a
// message naming the value on error.
#ifndef FREQUENCY_FILTER_H
#define FREQUENCY_FILTER_H

#include <string>

#include "FIELD_2D.h"

enum class FILTER_KIND { NONE, LOW, HIGH, BAND };
enum class FILTER_SHAPE { IDEAL, GAUSSIAN, BUTTERWORTH };

// Butterworth orders the parser and the filter accept.
const int kLowestButterworthOrder = 1;
const int kHighestButterworthOrder = 64;

struct FREQUENCY_FILTER {
  FILTER_KIND kind = FILTER_KIND::NONE;
  FILTER_SHAPE shape = FILTER_SHAPE::GAUSSIAN;
  int order = 2;         // Butterworth only
  double period = 8;     // low and high pass, pixels per cycle
  double bandShort = 4;  // band pass P1, the shortest period kept
  double bandLong = 16;  // band pass P2 > P1, the longest period kept

  // Weight of frequency radius f, cycles per pixel, in [0, 1].
  double weight(double f) const;

  // The weights of every cell of a w x h spectrum in the shifted layout
  // (cell (x, y) holds element (elementOfShiftedCell(x, w), ...)); out is
  // resized to w x h.
  void fill(int w, int h, FIELD_2D& out) const;

  // Whether every weight is 1 (kind NONE).
  bool passesAll() const { return kind == FILTER_KIND::NONE; }

  bool operator==(const FREQUENCY_FILTER& other) const;
  bool operator!=(const FREQUENCY_FILTER& other) const { return !(*this == other); }
};

// The low pass of shape `shape` (order for Butterworth) at cutoff fc,
// cycles per pixel, at radius f.
double lowPassWeight(FILTER_SHAPE shape, int order, double fc, double f);

// "ideal", "gaussian", "butterworth"; "none", "low", "high", "band".
const char* shapeName(FILTER_SHAPE shape);
const char* kindName(FILTER_KIND kind);

// A period in pixels: a finite number above 0 ("8", "2.5"). `option` names
// the value in the message ("--lowpass").
bool parsePeriod(const std::string& option, const std::string& text, double& period,
                 std::string& error);

// A band "P1:P2" of two periods with P1 < P2.
bool parseBand(const std::string& option, const std::string& text, double& shortPeriod,
               double& longPeriod, std::string& error);

// "ideal", "gaussian", "butterworth" or "butterworth:N" with N an integer
// from kLowestButterworthOrder to kHighestButterworthOrder; `order` is set to
// N, or to 2 for a plain "butterworth", and left alone for the other shapes.
bool parseShape(const std::string& text, FILTER_SHAPE& shape, int& order, std::string& error);

#endif
