/*
 * Turns a field's raw values into display values between 0 and 1 in two steps: an interval sets
 * the low and high limits, then a stretch bends each cell's place between them. displayScale
 * drives both: it checks the stretch, lets displayLimits check the interval and find the limits,
 * then runs scaleCells with either a map of the position, picked by withStretch, or a histogram
 * equaliser fed the cell value itself. One table ties the kinds of stretch to their names and
 * default parameters. Results reach the caller's field and limits only once every check has
 * passed.
 */
#include "DISPLAY_SCALE.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "HISTOGRAM_EQUALISATION.h"
#include "PARALLEL_ROWS.h"
#include "VALUE_ORDER.h"

// Relies on the default member values of DISPLAY_INTERVAL, whose kind is MINMAX.
DISPLAY_INTERVAL DISPLAY_INTERVAL::minMax() {
  return DISPLAY_INTERVAL();
}

// The factories store what they are given; a value out of range is refused only when checkInterval
// runs, which displayLimits does first.
DISPLAY_INTERVAL DISPLAY_INTERVAL::percentileOf(double percentile) {
  DISPLAY_INTERVAL interval;
  interval.kind = INTERVAL_KIND::PERCENTILE;
  interval.percentile = percentile;
  return interval;
}

DISPLAY_INTERVAL DISPLAY_INTERVAL::limits(double low, double high) {
  DISPLAY_INTERVAL interval;
  interval.kind = INTERVAL_KIND::LIMITS;
  interval.low = low;
  interval.high = high;
  return interval;
}

DISPLAY_INTERVAL DISPLAY_INTERVAL::zscaleOf(const ZSCALE_SETTINGS& settings) {
  DISPLAY_INTERVAL interval;
  interval.kind = INTERVAL_KIND::ZSCALE;
  interval.zscale = settings;
  return interval;
}

namespace {

// Rows are found by kind, not by position, so their order shows only in parseStretch's message.
// NaN in a also makes stretchTakesParameter answer false.
const struct {
  STRETCH_KIND kind;
  const char* name;
  double a;  // default; NaN for none
} kStretches[] = {
    {STRETCH_KIND::LINEAR, "linear", NAN}, {STRETCH_KIND::SQRT, "sqrt", NAN},
    {STRETCH_KIND::SQUARE, "square", NAN}, {STRETCH_KIND::LOG, "log", 1000.0},
    {STRETCH_KIND::ASINH, "asinh", 0.1},   {STRETCH_KIND::SINH, "sinh", 1.0 / 3.0},
    {STRETCH_KIND::HISTEQ, "histeq", NAN},
};

std::string numberText(double value) {
  // Seventeen significant digits tell any two doubles apart, so a refused value very near a bound
  // is not printed as the bound itself.
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

bool parseStretch(const std::string& name, STRETCH_KIND& kind, std::string& message) {
  std::string names;
  for (const auto& s : kStretches) {
    if (name == s.name) {
      kind = s.kind;
      return true;
    }
    // The list grows while the search runs, so it is complete just when no row has matched, which
    // is when the message needs it. kind is then left untouched.
    names += names.empty() ? "" : ", ";
    names += s.name;
  }
  message = "unknown stretch \"" + name + "\": the stretches are " + names;
  return false;
}

const char* stretchName(STRETCH_KIND kind) {
  for (const auto& s : kStretches) {
    if (s.kind == kind) {
      return s.name;
    }
  }
  return "?";
}

double defaultStretchParameter(STRETCH_KIND kind) {
  for (const auto& s : kStretches) {
    if (s.kind == kind) {
      return s.a;
    }
  }
  return NAN;
}

bool stretchTakesParameter(STRETCH_KIND kind) {
  return !std::isnan(defaultStretchParameter(kind));
}

bool checkInterval(const DISPLAY_INTERVAL& interval, std::string& message) {
  switch (interval.kind) {
    case INTERVAL_KIND::PERCENTILE:
      // Written as a negated acceptance so that NaN, for which both comparisons are false, is
      // refused too.
      if (!(interval.percentile > 0 && interval.percentile <= 100)) {
        message =
            "the percentile kept must lie in (0, 100], not " + numberText(interval.percentile);
        return false;
      }
      return true;
    case INTERVAL_KIND::LIMITS:
      if (!(std::isfinite(interval.low) && std::isfinite(interval.high))) {
        message = "the limits must be finite numbers, not " + numberText(interval.low) + " and " +
                  numberText(interval.high);
        return false;
      }
      // Equal limits are refused when given, though limits found from the cells may be equal.
      if (!(interval.low < interval.high)) {
        message = "the low limit must lie below the high one, not " + numberText(interval.low) +
                  " and " + numberText(interval.high);
        return false;
      }
      return true;
    case INTERVAL_KIND::ZSCALE:
      return checkZscale(interval.zscale, message);
    case INTERVAL_KIND::MINMAX:
      return true;
  }
  return true;
}

bool checkStretch(const DISPLAY_STRETCH& stretch, std::string& message) {
  const std::string name = stretchName(stretch.kind);
  const double a = stretch.a;
  // NaN passes for any kind because withStretch puts the default in its place. A number set on a
  // stretch without a parameter is refused in the default case below.
  if (std::isnan(a)) {
    return true;
  }
  switch (stretch.kind) {
    case STRETCH_KIND::LOG:
      // This range has no upper bound, so infinity needs its own test; for asinh and sinh the
      // bound a <= 1 already shuts it out.
      if (!(std::isfinite(a) && a > 0)) {
        message = "the log stretch's a must be a finite number above 0, not " + numberText(a);
        return false;
      }
      return true;
    case STRETCH_KIND::ASINH:
    case STRETCH_KIND::SINH:
      if (!(a > 0 && a <= 1)) {
        message = "the " + name + " stretch's a must lie in (0, 1], not " + numberText(a);
        return false;
      }
      return true;
    default:
      message = "the " + name + " stretch takes no parameter a";
      return false;
  }
}

namespace {

// np.percentile's "linear" value at `percent` of the n finite cells, from
// the sorted cells at the ranks it reads.
struct PERCENTILE_RANKS {
  long long previous = 0;
  long long next = 0;
  // How far the wanted value lies from the cell at previous towards the cell at next, in [0, 1).
  double gamma = 0;
};

PERCENTILE_RANKS percentileRanks(double percent, long long n) {
  PERCENTILE_RANKS r;
  // Ranks run from 0 to n - 1. With 11 cells, 5 % gives index 0.5, so ranks 0 and 1 with gamma
  // 0.5.
  const double index = static_cast<double>(n - 1) * (percent / 100);
  // The top rank has no next cell, so both ranks become n - 1 and gamma stays 0. A single cell
  // ends here too: its index is 0, and rank 1 would not exist.
  if (index >= static_cast<double>(n - 1)) {
    r.previous = r.next = n - 1;
    return r;
  }
  r.previous = static_cast<long long>(std::floor(index));
  r.next = r.previous + 1;
  r.gamma = index - static_cast<double>(r.previous);
  return r;
}

// NumPy's _lerp.
double lerp(double a, double b, double t) {
  // Starting from the nearer end gives exactly a at t = 0 and exactly b at t = 1.
  const double difference = b - a;
  return t >= 0.5 ? b - difference * (1 - t) : a + difference * t;
}

bool percentileLimits(const FIELD_2D& field, double percentile, DISPLAY_LIMITS& limits,
                      std::string& message) {
  const FINITE_COUNTS counts(field);
  const long long n = counts.finite();
  if (n == 0) {
    message = "the field has no finite cell";
    return false;
  }
  // The part cut is split evenly: keeping 90 % reads the percentiles 5 and 95.
  const double lower = (100 - percentile) * 0.5;
  const double upper = 100 - lower;
  const PERCENTILE_RANKS low = percentileRanks(lower, n);
  const PERCENTILE_RANKS high = percentileRanks(upper, n);
  // The values are used by position, so they must come back in the order asked, repeats included:
  // a field with one finite cell asks for rank 0 four times.
  const std::vector<float> v =
      counts.valuesAtRanks(field, {low.previous, low.next, high.previous, high.next});
  limits.low = lerp(v[0], v[1], low.gamma);
  limits.high = lerp(v[2], v[3], high.gamma);
  return true;
}

// The stretches of x but histeq, their constants worked out once.
struct LINEAR_MAP {
  double operator()(double x) const { return x; }
};
struct SQRT_MAP {
  double operator()(double x) const { return std::sqrt(x); }
};
struct SQUARE_MAP {
  double operator()(double x) const { return x * x; }
};
struct LOG_MAP {
  double a, denominator;
  explicit LOG_MAP(double a) : a(a), denominator(std::log(a + 1.0)) {}
  double operator()(double x) const { return std::log(x * a + 1.0) / denominator; }
};
// A smaller a lifts the low values more. With a = 0.1, x = 0.1 gives asinh(1) / asinh(10), about
// 0.29.
struct ASINH_MAP {
  double a, denominator;
  explicit ASINH_MAP(double a) : a(a), denominator(std::asinh(1.0 / a)) {}
  double operator()(double x) const { return std::asinh(x / a) / denominator; }
};
// Bends the other way from asinh: with a = 1/3, x = 1/3 gives sinh(1) / sinh(3), about 0.12.
struct SINH_MAP {
  double a, denominator;
  explicit SINH_MAP(double a) : a(a), denominator(std::sinh(1.0 / a)) {}
  double operator()(double x) const { return std::sinh(x / a) / denominator; }
};

// use(map) with the map of the stretch (linear for histeq).
template <typename USE>
double withStretch(const DISPLAY_STRETCH& stretch, USE use) {
  // a is not checked again here, and the maps divide by it or take its logarithm, so a caller must
  // pass a stretch that checkStretch accepts.
  const double a = std::isnan(stretch.a) ? defaultStretchParameter(stretch.kind) : stretch.a;
  // Each map is a type of its own, so the choice is made once per call and the loop over the cells
  // holds no switch.
  switch (stretch.kind) {
    case STRETCH_KIND::SQRT:
      return use(SQRT_MAP());
    case STRETCH_KIND::SQUARE:
      return use(SQUARE_MAP());
    case STRETCH_KIND::LOG:
      return use(LOG_MAP(a));
    case STRETCH_KIND::ASINH:
      return use(ASINH_MAP(a));
    case STRETCH_KIND::SINH:
      return use(SINH_MAP(a));
    default:
      return use(LINEAR_MAP());
  }
}

// Every cell through map(v, x), x its place in the interval, NaN cells NaN.
template <typename MAP>
void scaleCells(const FIELD_2D& field, const DISPLAY_LIMITS& limits, FIELD_2D& out, MAP map) {
  // out must already have the field's size. Each band of rows writes its own cells, so the bands
  // need no lock.
  const int w = field.xRes();
  PARALLEL_ROWS::shared().run(field.yRes(), [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* in = field.data() + static_cast<long long>(y) * w;
      float* to = out.data() + static_cast<long long>(y) * w;
      for (int x = 0; x < w; x++) {
        const float v = in[x];
        // map receives both the value and its position because histeq works from the first and the
        // other stretches from the second. Under limits 10 and 50 a cell of 30 has position 0.5,
        // which sqrt turns into about 0.71.
        to[x] = std::isnan(v) ? v : static_cast<float>(map(v, intervalPosition(v, limits)));
      }
    }
  });
}

}  // namespace

bool displayLimits(const FIELD_2D& field, const DISPLAY_INTERVAL& interval, DISPLAY_LIMITS& limits,
                   std::string& message) {
  if (!checkInterval(interval, message)) {
    return false;
  }
  switch (interval.kind) {
    case INTERVAL_KIND::PERCENTILE:
      return percentileLimits(field, interval.percentile, limits, message);
    case INTERVAL_KIND::ZSCALE: {
      const std::vector<float> samples = zscaleSamples(field, interval.zscale.samples);
      // Leaves the switch for the shared message at the end, as the empty range below does.
      if (samples.empty()) {
        break;
      }
      zscaleLimits(samples, interval.zscale, limits.low, limits.high);
      return true;
    }
    case INTERVAL_KIND::MINMAX:
    case INTERVAL_KIND::LIMITS: {
      // Given limits do not depend on the cells, but the range is still taken so that a field
      // without a finite cell fails for this kind too.
      const FINITE_RANGE range = finiteRange(field);
      if (range.count == 0) {
        break;
      }
      limits.low = interval.kind == INTERVAL_KIND::LIMITS ? interval.low : range.minimum;
      limits.high = interval.kind == INTERVAL_KIND::LIMITS ? interval.high : range.maximum;
      return true;
    }
  }
  message = "the field has no finite cell";
  return false;
}

double stretchOf(const DISPLAY_STRETCH& stretch, double x) {
  return withStretch(stretch, [x](const auto& map) { return map(x); });
}

bool displayScale(const FIELD_2D& field, const DISPLAY_INTERVAL& interval,
                  const DISPLAY_STRETCH& stretch, FIELD_2D& out, DISPLAY_LIMITS& limits,
                  std::string& message) {
  if (!checkStretch(stretch, message)) {
    return false;
  }
  // Found into a local, so that a failure leaves the caller's limits alone.
  DISPLAY_LIMITS found;
  if (!displayLimits(field, interval, found, message)) {
    return false;
  }
  // scaleCells writes every cell, NaN ones included, so the new field needs no starting values.
  // Scaling into a separate field also lets out be the same object as field.
  FIELD_2D scaled = FIELD_2D::unwiped(field.xRes(), field.yRes());
  if (stretch.kind == STRETCH_KIND::HISTEQ) {
    // Built once from the whole field before the parallel pass, then shared by its bands through a
    // reference.
    const HISTOGRAM_EQUALISER equalise(field, found);
    scaleCells(field, found, scaled, [&equalise](float v, double) { return equalise(v); });
  } else {
    withStretch(stretch, [&](const auto& map) {
      scaleCells(field, found, scaled, [&map](float, double x) { return map(x); });
      // withStretch returns a double for stretchOf's sake; here the value is unused.
      return 0.0;
    });
  }
  out = std::move(scaled);
  limits = found;
  return true;
}
