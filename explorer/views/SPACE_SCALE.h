// SPACE_SCALE: the display scale of the space views (picture, filtered,
// difference, windowed, periodic, smooth): a stretch and the limits it
// runs between, as astropy.visualization has them (DISPLAY_SCALE.h, whose
// numbers these are). The spectrum views keep their own scales.
//
// A space view's values v in [0, 1] stand for the field's values low + v
// (high - low) of its range (VIEW_MAPS.h); the scale works on those values,
// which the interval and the stretches see as the field's own (each of
// minmax, percentile, zscale and histeq moves with the field's values
// under a map a + b v, b > 0). Explicit limits are the field's values and
// are taken into the view's units.
//
// Limits: "own" (the view's own range, as the explorer always showed it:
// a raw field's minimum to maximum, a picture file's 0 to 1, a signed
// view's -max |d| to max |d|), "minmax", "P%" (the middle P % of the
// finite cells, 0 < P <= 100), "zscale" (astropy's ZScaleInterval with its
// defaults) or "LOW:HIGH" (finite, LOW < HIGH). Stretches: linear, log
// (a = 1000), sqrt, asinh (a = 0.1), histeq. linear with own limits is no
// scale at all: the view's very values.
#ifndef SPACE_SCALE_H
#define SPACE_SCALE_H

#include <string>
#include <vector>

#include "DISPLAY_SCALE.h"
#include "FIELD_2D.h"
#include "SCALE_TICKS.h"
#include "VIEW.h"
#include "VIEW_MAPS.h"

struct SPACE_SCALE {
  STRETCH_KIND stretch = STRETCH_KIND::LINEAR;
  bool ownLimits = true;
  DISPLAY_INTERVAL interval;  // without ownLimits; LIMITS in the field's values

  bool isDefault() const { return stretch == STRETCH_KIND::LINEAR && ownLimits; }
  bool operator==(const SPACE_SCALE& other) const;
  bool operator!=(const SPACE_SCALE& other) const { return !(*this == other); }
};

// "linear", "log", "sqrt", "asinh", "histeq"; false with a message listing
// them for any other name.
bool parseSpaceStretch(const std::string& name, STRETCH_KIND& stretch, std::string& message);
// The limits' text as above into `scale` (its stretch untouched); false
// with a message, `scale` as it was, for a wrong one.
bool parseSpaceLimits(const std::string& text, SPACE_SCALE& scale, std::string& message);
// The names as parse takes them: "asinh", "99.5%", "-1:2.5" (numbers in
// their shortest exact text), "own".
std::string spaceStretchText(const SPACE_SCALE& scale);
std::string spaceLimitsText(const SPACE_SCALE& scale);
// The stretches in the keys' order: linear, log, sqrt, asinh, histeq.
const std::vector<STRETCH_KIND>& spaceStretches();
// "linear, log, sqrt, asinh, histeq" and "own, minmax, P% (as 99.5%), ..."
std::string spaceStretchNames();
std::string spaceLimitsNames();

// The next stretch (linear, log, sqrt, asinh, histeq, linear) and the next
// limits (own, minmax, 99.5%, 99%, zscale, own; other limits go to own).
SPACE_SCALE nextSpaceStretch(SPACE_SCALE scale);
SPACE_SCALE nextSpaceLimits(SPACE_SCALE scale);

// Whether a view is drawn through the scale: the space views but the
// spectrogram's side.
bool viewTakesScale(VIEW view);

// The view's values (in [0, 1], NaN missing) through the scale, `range`
// made the limits found (in the field's values) and `ticks` the colour
// bar's marks: true when done; false with a message, the values and range
// as they were, when the scale cannot be applied (no finite cell; explicit
// limits on a view of one value, whose range has no width to take them in).
bool applySpaceScale(const SPACE_SCALE& scale, FIELD_2D& values, VIEW_RANGE& range,
                     std::vector<SCALE_TICK>& ticks, std::string& message);

#endif
