/*
 * Computes radial filter weights and parses the text values that set them. weight() turns periods
 * into cutoffs 1 / period and builds the high and band pass out of lowPassWeight(), the one place
 * where the shapes differ; fill() evaluates it over a whole shifted spectrum in parallel. The
 * parsers write their results only on success, so a caller's settings survive a bad value.
 */
#include "FREQUENCY_FILTER.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FREQUENCY.h"
#include "PARALLEL_ROWS.h"

// Needs fc > 0, which parsePeriod() ensures for parsed values by refusing periods of 0 and below.
// At f = 0 every shape gives 1; at f = fc they give 1 (ideal), exp(-1/2) = 0.61 (Gaussian) and 1/2
// (Butterworth, for every order).
double lowPassWeight(FILTER_SHAPE shape, int order, double fc, double f) {
  switch (shape) {
    case FILTER_SHAPE::IDEAL:
      return f <= fc ? 1.0 : 0.0;
    case FILTER_SHAPE::GAUSSIAN:
      return std::exp(-(f * f) / (2 * fc * fc));
    case FILTER_SHAPE::BUTTERWORTH: {
      // (f / fc)^(2n) by squaring: a slider move tables millions of these
      const double ratio = f / fc;
      double base = ratio * ratio;
      double power = 1.0;
      // Order 5 is binary 101, so base and base^4 are multiplied in, which gives ratio^10. Far
      // above the cutoff the power may overflow to infinity, and the weight then comes out as 0.
      for (int n = order; n > 0; n >>= 1) {
        if (n & 1) {
          power *= base;
        }
        base *= base;
      }
      return 1.0 / (1.0 + power);
    }
  }
  return 1.0;
}

double FREQUENCY_FILTER::weight(double f) const {
  switch (kind) {
    case FILTER_KIND::NONE:
      return 1.0;
    case FILTER_KIND::LOW:
      return lowPassWeight(shape, order, 1.0 / period, f);
    case FILTER_KIND::HIGH:
      // The low pass is 1 at f = 0, so a high pass, and likewise a band pass, takes out the
      // picture's mean.
      return 1.0 - lowPassWeight(shape, order, 1.0 / period, f);
    case FILTER_KIND::BAND:
      // With the ideal shape and the band 4:16 the cutoffs are 0.25 and 0.0625. Period 8 (f =
      // 0.125) gets 1 * (1 - 0) = 1, while period 32 (f = 0.03125) gets 1 * (1 - 1) = 0.
      return lowPassWeight(shape, order, 1.0 / bandShort, f) *
             (1.0 - lowPassWeight(shape, order, 1.0 / bandLong, f));
  }
  return 1.0;
}

void FREQUENCY_FILTER::fill(int w, int h, FIELD_2D& out) const {
  if (out.xRes() != w || out.yRes() != h) {
    out.resizeAndWipe(w, h);
  }
  std::vector<int> u(w);
  for (int x = 0; x < w; x++) {
    u[x] = signedFrequency(elementOfShiftedCell(x, w), w);
  }
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const int v = signedFrequency(elementOfShiftedCell(y, h), h);
      float* row = out.data() + static_cast<long long>(y) * w;
      for (int x = 0; x < w; x++) {
        row[x] = static_cast<float>(weight(frequencyRadius(u[x], v, w, h)));
      }
    }
  });
}

// Compares only the fields that weight() reads for this kind and shape, so a leftover order or
// period does not make two filters differ. FILTERED_FIELD::update() keeps its table while this
// holds, so a new field that affects the weight must be compared here too.
bool FREQUENCY_FILTER::operator==(const FREQUENCY_FILTER& other) const {
  if (kind != other.kind) {
    return false;
  }
  if (kind == FILTER_KIND::NONE) {
    return true;
  }
  if (shape != other.shape || (shape == FILTER_SHAPE::BUTTERWORTH && order != other.order)) {
    return false;
  }
  if (kind == FILTER_KIND::BAND) {
    return bandShort == other.bandShort && bandLong == other.bandLong;
  }
  return period == other.period;
}

const char* shapeName(FILTER_SHAPE shape) {
  switch (shape) {
    case FILTER_SHAPE::IDEAL:
      return "ideal";
    case FILTER_SHAPE::GAUSSIAN:
      return "gaussian";
    case FILTER_SHAPE::BUTTERWORTH:
      return "butterworth";
  }
  return "?";
}

const char* kindName(FILTER_KIND kind) {
  switch (kind) {
    case FILTER_KIND::NONE:
      return "none";
    case FILTER_KIND::LOW:
      return "low";
    case FILTER_KIND::HIGH:
      return "high";
    case FILTER_KIND::BAND:
      return "band";
  }
  return "?";
}

namespace {

// The whole of `text` as a finite double.
bool wholeNumber(const std::string& text, double& value) {
  // strtod skips leading white space by itself, so " 8" has to be turned away beforehand.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // An end before the last character means trailing text, as in "8px"; errno catches overflow such
  // as "1e999"; isfinite refuses the words inf and nan, which strtod accepts.
  return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

}  // namespace

bool parsePeriod(const std::string& option, const std::string& text, double& period,
                 std::string& error) {
  double value = 0;
  if (!wholeNumber(text, value) || !(value > 0)) {
    error = option + ": '" + text + "' is not a period in pixels (a positive number)";
    return false;
  }
  period = value;
  return true;
}

bool parseBand(const std::string& option, const std::string& text, double& shortPeriod,
               double& longPeriod, std::string& error) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    error = option + ": '" + text + "' is not a band P1:P2 of two periods in pixels";
    return false;
  }
  double first = 0, second = 0;
  std::string part;
  // The split is at the first colon, so "4:8:16" fails on its second part "8:16", and ":8" on its
  // empty first part. The inner message goes to `part` and is then extended with the whole band.
  if (!parsePeriod(option, text.substr(0, colon), first, part) ||
      !parsePeriod(option, text.substr(colon + 1), second, part)) {
    error = part + " in the band '" + text + "'";
    return false;
  }
  if (!(first < second)) {
    error = option + ": '" + text +
            "': the first period must be below the second (P1:P2 keeps periods from P1 to P2)";
    return false;
  }
  shortPeriod = first;
  longPeriod = second;
  return true;
}

bool parseShape(const std::string& text, FILTER_SHAPE& shape, int& order, std::string& error) {
  if (text == "ideal") {
    shape = FILTER_SHAPE::IDEAL;
    return true;
  }
  if (text == "gaussian") {
    shape = FILTER_SHAPE::GAUSSIAN;
    return true;
  }
  if (text == "butterworth") {
    shape = FILTER_SHAPE::BUTTERWORTH;
    order = 2;
    return true;
  }
  const std::string prefix = "butterworth:";
  if (text.compare(0, prefix.size(), prefix) == 0) {
    const std::string digits = text.substr(prefix.size());
    // Three digits at most keep atoi far from overflow, and the digit test refuses signs, points
    // and spaces. "100" passes here but fails the range check below.
    bool ok = !digits.empty() && digits.size() <= 3;
    for (char c : digits) {
      ok = ok && c >= '0' && c <= '9';
    }
    const int n = ok ? std::atoi(digits.c_str()) : 0;
    if (!ok || n < kLowestButterworthOrder || n > kHighestButterworthOrder) {
      error = "--shape: '" + text + "': the Butterworth order must be a whole number from " +
              std::to_string(kLowestButterworthOrder) + " to " +
              std::to_string(kHighestButterworthOrder);
      return false;
    }
    shape = FILTER_SHAPE::BUTTERWORTH;
    order = n;
    return true;
  }
  error = "--shape: unknown shape '" + text + "' (ideal, gaussian, butterworth or butterworth:N)";
  return false;
}
