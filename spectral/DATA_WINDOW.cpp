/*
 * Turns the text of a window into a kind and parameter, computes its weights along one axis, and
 * applies them to a field after taking off the mean. parseDataWindow fills a DATA_WINDOW, and its
 * weights(n) gives one factor per point. windowedField gets one set for the columns and one for
 * the rows and hands both to centredAndWeighted, which works row by row on the shared thread pool.
 * centredField takes the same path with factors of 1, so the mean is removed identically in both.
 */
#include "DATA_WINDOW.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PARALLEL_ROWS.h"

namespace {

const double kPi = 3.14159265358979323846;

// Digits with at most one point and an optional sign: no exponent, no
// "inf" or "nan", no hexadecimal, which strtod would all take.
bool isDecimal(const std::string& text) {
  // Accepts "5.", ".5" and "+3"; refuses "", "-" and "." because no digit was seen, and "1e3" at
  // the letter.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    i++;
  }
  bool digits = false;
  bool point = false;
  for (; i < text.size(); i++) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// m is the length of one taper. With count = 9 and a = 0.5, m = 2: points 0 and 1 weigh 0 and 0.5,
// points 2 to 6 weigh 1, and point 7 mirrors to 1. With a = 0, m is 0 and n < m never holds, so
// nothing is divided by zero and each weight is 1.
double tukeyWeight(int n, int count, double a) {
  const double m = a * (count - 1) / 2;
  if (n > count - 1 - m) {
    n = count - 1 - n;  // mirrored
  }
  return n < m ? 0.5 - 0.5 * std::cos(kPi * n / m) : 1.0;
}

}  // namespace

std::string DATA_WINDOW::name() const {
  char text[64];
  switch (kind) {
    case WINDOW_KIND::HANN:
      return "hann";
    case WINDOW_KIND::BLACKMAN:
      return "blackman";
    case WINDOW_KIND::TUKEY:
      // %g keeps six significant digits: 0.5 gives "tukey:0.5", but 0.1234567 is shortened to
      // "tukey:0.123457".
      std::snprintf(text, sizeof text, "tukey:%g", parameter);
      return text;
    case WINDOW_KIND::KAISER:
      std::snprintf(text, sizeof text, "kaiser:%g", parameter);
      return text;
  }
  return "";
}

// Sums the power series, getting each term from the one before so that no factorial is formed. For
// x = 2, q is 1 and the sum runs 1, 2, 2.25, 2.2778 towards 2.2796.
double besselI0(double x) {
  const double q = x * x / 4;
  double term = 1;
  double sum = 1;
  // term k = (x/2)^(2k) / (k!)^2; past k > x / 2 the terms shrink, and the
  // loop stops once one no longer changes the sum.
  for (int k = 1; k < 1000; k++) {
    term *= q / (static_cast<double>(k) * k);
    const double next = sum + term;
    if (next == sum) {
      break;
    }
    sum = next;
  }
  return sum;
}

std::vector<double> DATA_WINDOW::weights(int n) const {
  assert(n >= 1);
  std::vector<double> w(n, 1.0);
  // A single point would make last 0 and the formulas below 0 / 0, so it keeps the weight 1.
  if (n == 1) {
    return w;
  }
  const double last = n - 1;
  // Computed once for all points. It makes the centre weight 1, and a parameter of 0 gives 1
  // throughout.
  const double kaiserScale = kind == WINDOW_KIND::KAISER ? 1 / besselI0(parameter) : 1;
  for (int i = 0; i < n; i++) {
    switch (kind) {
      case WINDOW_KIND::HANN:
        w[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / last);
        break;
      case WINDOW_KIND::BLACKMAN:
        w[i] = 0.42 - 0.5 * std::cos(2 * kPi * i / last) + 0.08 * std::cos(4 * kPi * i / last);
        break;
      case WINDOW_KIND::TUKEY:
        w[i] = tukeyWeight(i, n, parameter);
        break;
      case WINDOW_KIND::KAISER: {
        // Runs from -1 to 1: for n = 5 it is -1, -0.5, 0, 0.5, 1. The root is therefore 0 at the
        // ends, where the weight is 1 / I0(B), and 1 in the middle.
        const double t = 2 * i / last - 1;
        // 1 - t^2 can come out a hair below 0 at the ends
        const double root = std::sqrt(std::fmax(0.0, 1 - t * t));
        w[i] = besselI0(parameter * root) * kaiserScale;
        break;
      }
    }
  }
  return w;
}

// window is assigned only on success and message only on failure, so a refused text leaves the
// caller's window as it was.
bool parseDataWindow(const std::string& text, DATA_WINDOW& window, std::string& message) {
  const size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  // Remembered apart from the parameter text so that "tukey:" is refused for its empty number,
  // while "tukey" takes the default.
  const bool hasParameter = colon != std::string::npos;
  const std::string parameter = hasParameter ? text.substr(colon + 1) : "";
  const std::string quoted = "\"" + text + "\"";
  DATA_WINDOW parsed;
  double low = 0, high = 0;
  const char* letter = "";
  if (kind == "hann" || kind == "blackman") {
    if (hasParameter) {
      message = "window " + quoted + ": " + kind + " takes no parameter";
      return false;
    }
    parsed.kind = kind == "hann" ? WINDOW_KIND::HANN : WINDOW_KIND::BLACKMAN;
    window = parsed;
    return true;
  } else if (kind == "tukey") {
    parsed.kind = WINDOW_KIND::TUKEY;
    parsed.parameter = DATA_WINDOW::kDefaultTukey;
    high = 1;
    letter = "A";
  } else if (kind == "kaiser") {
    parsed.kind = WINDOW_KIND::KAISER;
    parsed.parameter = DATA_WINDOW::kDefaultKaiser;
    high = 100;
    letter = "B";
  } else {
    message = "unknown window " + quoted + " (hann, blackman, tukey[:A] or kaiser[:B])";
    return false;
  }
  if (hasParameter) {
    if (!isDecimal(parameter)) {
      message =
          "window " + quoted + ": " + letter + " \"" + parameter + "\" is not a decimal number";
      return false;
    }
    const double value = std::strtod(parameter.c_str(), nullptr);
    // A run of digits too large for a double becomes infinity in strtod and is refused here.
    if (!(value >= low && value <= high)) {
      char range[64];
      std::snprintf(range, sizeof range, " must lie in [%g, %g]", low, high);
      message = "window " + quoted + ": " + letter + " = " + parameter + range;
      return false;
    }
    // "-0" passes the range test, as -0 >= 0 holds; without the addition name() would print
    // "tukey:-0".
    parsed.parameter = value + 0.0;  // -0 is 0
  }
  window = parsed;
  return true;
}

namespace {

// (f - mean f) across(x) down(y)
void centredAndWeighted(const FIELD_2D& f, const std::vector<double>& across,
                        const std::vector<double>& down, std::vector<double>& out) {
  // across needs one factor per column and down one per row. Two passes are needed, because the
  // mean must be known before any cell can be written.
  const int w = f.xRes();
  const int h = f.yRes();
  out.resize(static_cast<size_t>(w) * h);
  if (w == 0 || h == 0) {
    return;
  }
  // row sums in parallel, added in row order so the mean does not depend on
  // the number of threads
  std::vector<double> rowSums(h);
  PARALLEL_ROWS& pool = PARALLEL_ROWS::shared();
  pool.run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* row = f.data() + static_cast<long long>(y) * w;
      double sum = 0;
      for (int x = 0; x < w; x++) {
        sum += row[x];
      }
      // Each thread writes the entries of its own rows and no others, so the sums need no lock.
      rowSums[y] = sum;
    }
  });
  double total = 0;
  for (double s : rowSums) {
    total += s;
  }
  const double mean = total / (static_cast<double>(w) * h);
  pool.run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* row = f.data() + static_cast<long long>(y) * w;
      double* target = out.data() + static_cast<long long>(y) * w;
      for (int x = 0; x < w; x++) {
        target[x] = (row[x] - mean) * across[x] * down[y];
      }
    }
  });
}

}  // namespace

void windowedField(const FIELD_2D& f, const DATA_WINDOW& window, std::vector<double>& out) {
  // weights requires n >= 1, so an empty field has to be dealt with before it is called.
  if (f.xRes() == 0 || f.yRes() == 0) {
    out.clear();
    return;
  }
  centredAndWeighted(f, window.weights(f.xRes()), window.weights(f.yRes()), out);
}

void centredField(const FIELD_2D& f, std::vector<double>& out) {
  centredAndWeighted(f, std::vector<double>(f.xRes(), 1.0), std::vector<double>(f.yRes(), 1.0),
                     out);
}
