/*
 * Parses, prints, steps through and applies the stretch and limits of a space view. Text becomes a
 * scale through the two parse functions, and the two text functions write it back in the form they
 * accept. applySpaceScale takes the limits into the view's 0 to 1 units, has displayScale compute
 * the stretched cells, takes the limits found back to field values and places the colour bar's
 * marks. The stretch list at the top gives parsing, the name listing and the key cycle one shared
 * order.
 */
#include "SPACE_SCALE.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "NUMBER_TEXT.h"
#include "PARALLEL_ROWS.h"
#include "VALUE_ORDER.h"
#include "VIEW_TABLE.h"

namespace {

const std::vector<STRETCH_KIND> kStretches = {STRETCH_KIND::LINEAR, STRETCH_KIND::LOG,
                                              STRETCH_KIND::SQRT, STRETCH_KIND::ASINH,
                                              STRETCH_KIND::HISTEQ};

// The limits the limits key steps through, after own.
const double kCycledPercentiles[] = {99.5, 99};

// Marks on a colour bar of the panel's width.
const int kTicks = 6;

// A finite number that is the whole text.
bool number(const std::string& text, double& value) {
  // strtod skips leading blanks, so they are refused here to make the number the whole text. Texts
  // such as inf or nan parse but fail isfinite below, and value may be overwritten even when the
  // result is false.
  if (text.empty() || text.size() > 40 || std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

// The marks of a histeq bar: the share of the finite cells at or below the
// view value the equalisation gives a mark's place (to a cell), counted in
// one pass for all the marks rather than by a second sort of the cells.
std::vector<SCALE_TICK> equalisedTicks(const FIELD_2D& values, const DISPLAY_LIMITS& fieldLimits) {
  const FINITE_RANGE extremes = finiteRange(values);
  std::vector<SCALE_TICK> ticks =
      scaleTicks(fieldLimits.low, fieldLimits.high, kTicks, [](double) { return 0.0; });
  // the view value of each mark: its place between the limits, taken
  // between the least and the greatest cell as the equalisation takes it
  std::vector<float> at;
  for (const SCALE_TICK& tick : ticks) {
    const double x = intervalPosition(tick.value, fieldLimits);
    // Narrowing to the cells' own float type lets a mark at the greatest cell compare equal to it
    // despite rounding in the double sum.
    at.push_back(static_cast<float>(extremes.minimum + x * (extremes.maximum - extremes.minimum)));
  }
  std::vector<long long> counts(at.size(), 0);
  std::mutex mutex;
  PARALLEL_ROWS::shared().run(values.yRes(), [&](int first, int end) {
    // Each band counts into its own vector and takes the lock once to add it, so threads don't
    // contend for every cell. The sums are of integers, so the order in which bands finish doesn't
    // change them.
    std::vector<long long> band(at.size(), 0);
    const float* cells = values.data() + static_cast<long long>(first) * values.xRes();
    const long long count = static_cast<long long>(end - first) * values.xRes();
    for (long long i = 0; i < count; i++) {
      if (std::isfinite(cells[i])) {
        for (size_t k = 0; k < at.size(); k++) {
          band[k] += cells[i] <= at[k] ? 1 : 0;
        }
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t k = 0; k < at.size(); k++) {
      counts[k] += band[k];
    }
  });
  const long long n = extremes.count;
  for (size_t k = 0; k < ticks.size(); k++) {
    // A single least cell goes to 0 and the greatest to 1: with 5 cells, a count of 3 gives 2 / 4
    // = 0.5. A mark below every cell has count 0 and would get a negative place, hence the max; n
    // of 1 would divide by zero.
    ticks[k].position =
        n > 1 ? std::max(0.0, static_cast<double>(counts[k] - 1) / static_cast<double>(n - 1))
              : 0.0;
  }
  return ticks;
}

}  // namespace

// The interval is compared only where it has effect: not at all under own limits, and its numbers
// only for the kind that uses them. A leftover percentile or limit therefore can't make two
// equivalent scales differ. nextSpaceLimits finds its place in the cycle with this comparison.
bool SPACE_SCALE::operator==(const SPACE_SCALE& other) const {
  if (stretch != other.stretch || ownLimits != other.ownLimits) {
    return false;
  }
  if (ownLimits) {
    return true;
  }
  const DISPLAY_INTERVAL& a = interval;
  const DISPLAY_INTERVAL& b = other.interval;
  return a.kind == b.kind &&
         (a.kind != INTERVAL_KIND::PERCENTILE || a.percentile == b.percentile) &&
         (a.kind != INTERVAL_KIND::LIMITS || (a.low == b.low && a.high == b.high));
}

std::string spaceStretchNames() {
  std::string names;
  for (STRETCH_KIND kind : kStretches) {
    names += names.empty() ? "" : ", ";
    names += stretchName(kind);
  }
  return names;
}

std::string spaceLimitsNames() {
  return "own, minmax, P% (the middle P % of the finite cells, as 99.5%), zscale, LOW:HIGH";
}

bool parseSpaceStretch(const std::string& name, STRETCH_KIND& stretch, std::string& message) {
  for (STRETCH_KIND kind : kStretches) {
    if (name == stretchName(kind)) {
      stretch = kind;
      return true;
    }
  }
  message = "unknown scale '" + name + "' (scales: " + spaceStretchNames() + ")";
  return false;
}

bool parseSpaceLimits(const std::string& text, SPACE_SCALE& scale, std::string& message) {
  // The work goes into a copy that is assigned only at the end, so each early error return leaves
  // the caller's scale alone.
  SPACE_SCALE parsed = scale;
  parsed.ownLimits = false;
  if (text == "own") {
    parsed.ownLimits = true;
    parsed.interval = DISPLAY_INTERVAL();
  } else if (text == "minmax") {
    parsed.interval = DISPLAY_INTERVAL::minMax();
  } else if (text == "zscale") {
    parsed.interval = DISPLAY_INTERVAL::zscaleOf();
  } else if (!text.empty() && text.back() == '%') {
    // The percent test comes before the colon test, so 1:2% is taken as a percentage and refused
    // because 1:2 is not a number.
    double percent = 0;
    if (!number(text.substr(0, text.size() - 1), percent) || !(percent > 0) || percent > 100) {
      message = "limits '" + text +
                "': a percentage keeps the middle P % of the finite cells, P above 0 and at "
                "most 100";
      return false;
    }
    parsed.interval = DISPLAY_INTERVAL::percentileOf(percent);
  } else if (text.find(':') != std::string::npos) {
    // Splits at the first colon; a second one, as in 1:2:3, stays in the right part, which number
    // then refuses.
    const size_t colon = text.find(':');
    double low = 0, high = 0;
    if (!number(text.substr(0, colon), low) || !number(text.substr(colon + 1), high)) {
      message = "limits '" + text + "': LOW:HIGH takes two finite numbers";
      return false;
    }
    if (!(low < high)) {
      message = "limits '" + text + "': LOW must be below HIGH";
      return false;
    }
    parsed.interval = DISPLAY_INTERVAL::limits(low, high);
  } else {
    message = "unknown limits '" + text + "' (limits: " + spaceLimitsNames() + ")";
    return false;
  }
  scale = parsed;
  return true;
}

std::string spaceStretchText(const SPACE_SCALE& scale) {
  return stretchName(scale.stretch);
}

std::string spaceLimitsText(const SPACE_SCALE& scale) {
  if (scale.ownLimits) {
    return "own";
  }
  switch (scale.interval.kind) {
    case INTERVAL_KIND::MINMAX:
      return "minmax";
    case INTERVAL_KIND::ZSCALE:
      return "zscale";
    case INTERVAL_KIND::PERCENTILE:
      return exactNumberText(scale.interval.percentile) + "%";
    case INTERVAL_KIND::LIMITS:
      return exactNumberText(scale.interval.low) + ":" + exactNumberText(scale.interval.high);
  }
  return "own";
}

const std::vector<STRETCH_KIND>& spaceStretches() {
  return kStretches;
}

SPACE_SCALE nextSpaceStretch(SPACE_SCALE scale) {
  const int count = static_cast<int>(kStretches.size());
  int at = 0;
  while (at < count && kStretches[at] != scale.stretch) {
    at++;
  }
  // The remainder wraps the end: histeq at index 4 gives 5 % 5 = 0, which is linear.
  scale.stretch = kStretches[(at + 1) % count];
  return scale;
}

SPACE_SCALE nextSpaceLimits(SPACE_SCALE scale) {
  // own, minmax, the percentiles, zscale, own
  std::vector<DISPLAY_INTERVAL> cycle = {DISPLAY_INTERVAL::minMax()};
  for (double percent : kCycledPercentiles) {
    cycle.push_back(DISPLAY_INTERVAL::percentileOf(percent));
  }
  cycle.push_back(DISPLAY_INTERVAL::zscaleOf());
  if (scale.ownLimits) {
    scale.ownLimits = false;
    scale.interval = cycle.front();
    return scale;
  }
  // The last entry is left out of the search because nothing follows it in the list: zscale, like
  // limits outside the cycle such as 95%, matches nothing and falls through to own. Only the
  // interval is swapped in the copy, so the comparison can't fail on the stretch.
  for (size_t i = 0; i + 1 < cycle.size(); i++) {
    SPACE_SCALE at = scale;
    at.interval = cycle[i];
    if (at == scale) {
      scale.interval = cycle[i + 1];
      return scale;
    }
  }
  scale.ownLimits = true;
  scale.interval = DISPLAY_INTERVAL();
  return scale;
}

bool viewTakesScale(VIEW view) {
  return !viewInfo(view).spectrumSide;
}

bool applySpaceScale(const SPACE_SCALE& scale, FIELD_2D& values, VIEW_RANGE& range,
                     std::vector<SCALE_TICK>& ticks, std::string& message) {
  const double span = range.high - range.low;
  // the field's value of a view value, and back
  const auto fieldValue = [&](double v) { return range.low + v * span; };
  DISPLAY_INTERVAL interval = scale.interval;
  if (scale.ownLimits) {
    interval = DISPLAY_INTERVAL::limits(0, 1);  // the view's own values are in [0, 1]
  } else if (interval.kind == INTERVAL_KIND::LIMITS) {
    // Written as a negation so that a NaN span is refused as well.
    if (!(span > 0)) {
      message = "the view is of one value: it has no room for limits of its values";
      return false;
    }
    // A range of 10 to 30 with limits 15:25 gives 5 / 20 = 0.25 and 15 / 20 = 0.75.
    interval.low = (scale.interval.low - range.low) / span;
    interval.high = (scale.interval.high - range.low) / span;
  }
  DISPLAY_STRETCH stretch;
  stretch.kind = scale.stretch;
  FIELD_2D scaled;
  DISPLAY_LIMITS limits;
  // The result goes to a separate field, so a failure here leaves values, range and ticks
  // unchanged.
  if (!displayScale(values, interval, stretch, scaled, limits, message)) {
    return false;
  }
  // Own and explicit limits are taken as given, without a trip through view units and its
  // rounding; the others are converted from what displayScale found. Both ends must be computed
  // before range is overwritten, since fieldValue reads range.low by reference.
  const double low = scale.ownLimits                          ? range.low
                     : interval.kind == INTERVAL_KIND::LIMITS ? scale.interval.low
                                                              : fieldValue(limits.low);
  const double high = scale.ownLimits                          ? range.high
                      : interval.kind == INTERVAL_KIND::LIMITS ? scale.interval.high
                                                               : fieldValue(limits.high);
  const DISPLAY_LIMITS fieldLimits{low, high};
  if (scale.stretch != STRETCH_KIND::HISTEQ) {
    // a value's place along the bar: its stretched place between the limits
    ticks = scaleTicks(low, high, kTicks, [stretch, fieldLimits](double value) {
      return stretchOf(stretch, intervalPosition(value, fieldLimits));
    });
  } else {
    // These marks count the unscaled cells, so this must run before values is replaced.
    ticks = equalisedTicks(values, fieldLimits);
  }
  values = std::move(scaled);
  range.low = low;
  range.high = high;
  return true;
}
