// Data windows: the tapers that take the edge jump out of a spectrum.
// DATA_WINDOW names one (hann, blackman, tukey:A, kaiser:B), parses it
// from its text form and gives its weights w_N(n), n = 0 .. N - 1 (1 for
// N = 1); windowedField() makes f_w(x, y) = (f(x, y) - mean f) w_W(x) w_H(y)
// in double, the field whose transform the explorer shows under a window.
#ifndef DATA_WINDOW_H
#define DATA_WINDOW_H

#include <string>
#include <vector>

#include "FIELD_2D.h"

enum class WINDOW_KIND { HANN, BLACKMAN, TUKEY, KAISER };

struct DATA_WINDOW {
  WINDOW_KIND kind = WINDOW_KIND::HANN;
  // tukey: the tapered fraction A in [0, 1]; kaiser: B in [0, 100]; unused
  // by hann and blackman (kept 0 there, so equal windows compare equal).
  double parameter = 0;

  static constexpr double kDefaultTukey = 0.5;
  static constexpr double kDefaultKaiser = 8;

  bool operator==(const DATA_WINDOW& o) const { return kind == o.kind && parameter == o.parameter; }
  bool operator!=(const DATA_WINDOW& o) const { return !(*this == o); }

  // "hann", "blackman", "tukey:0.5", "kaiser:8" (the parameter in %g).
  std::string name() const;

  // The n weights w(0) .. w(n - 1); n >= 1.
  std::vector<double> weights(int n) const;
};

// Parses "hann", "blackman", "tukey", "tukey:A", "kaiser" or "kaiser:B", A and
// B decimal numbers (digits with an optional point and sign, no exponent),
// 0 <= A <= 1, 0 <= B <= 100. On failure returns false with a one-line
// message that quotes the text and names what is wrong, and leaves `window`
// alone.
bool parseDataWindow(const std::string& text, DATA_WINDOW& window, std::string& message);

// The modified Bessel function of the first kind of order 0, by its power
// series sum ((x / 2)^k / k!)^2 (every term positive, so no cancellation).
double besselI0(double x);

// f_w = (f - mean f) w_W(x) w_H(y) into out (W * H doubles, row by row, cell
// (x, y) at x + y * W); the mean is taken in double.
void windowedField(const FIELD_2D& f, const DATA_WINDOW& window, std::vector<double>& out);

// f - mean f, as windowedField with every weight 1.
void centredField(const FIELD_2D& f, std::vector<double>& out);

#endif
