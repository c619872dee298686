/*
 * Changes session settings from name and value pairs, and writes a session's settings as the text
 * of an address fragment. applySettings() copies the session into a plan, lets planSetting()
 * change the plan one name at a time, checks the names against each other, and only then runs the
 * commands for what differs. A refusal on the way therefore leaves the session as it was, even if
 * the plan was half changed. fragmentSettings() and sessionFragment() are the two directions of
 * the fragment, and what one leaves out, defaultScaleUnlessGiven() fills in for the other.
 */
#include "WEB_SETTINGS.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "EXPLORER_COMMANDS.h"
#include "NUMBER_TEXT.h"
#include "SCALE_COMMANDS.h"
#include "SESSION_MESSAGES.h"
#include "STACK_COMMANDS.h"
#include "VIEW_TABLE.h"
#include "WEB_FIT.h"
#include "WEB_PERCENT.h"

namespace {

// What a `set` will change, worked out from the session before anything is.
struct PLAN {
  VIEW space, spectrum;
  bool mapGiven;
  COLORMAP map;
  SPACE_SCALE scale;
  FREQUENCY_FILTER filter;
  ANALYSIS analysis;
  double brush;
  float paint;
  double fps;
  bool playing;
  int frame;
  PROFILE_FIT_SETTINGS fit;

  // Starting from the session's present values means that a name not given keeps its value and
  // shows no difference when the plan is applied.
  explicit PLAN(const EXPLORER_SESSION& s)
      : space(s.spaceView),
        spectrum(s.spectrumView),
        mapGiven(s.mapGiven),
        map(s.map),
        scale(s.scale),
        filter(s.model.filter()),
        analysis(s.model.analysis()),
        brush(s.brushRadius),
        paint(s.paintValue),
        fps(s.framesPerSecond),
        playing(s.playing),
        frame(s.model.frame()),
        fit(s.profileFit) {}
};

// Takes the text only if the whole of it is one finite number: 1e2 gives 100, while 12x, nan and
// 1e999, which overflows to infinity, are refused. value may be written even when the answer is
// false.
bool number(const std::string& text, double& value) {
  if (text.empty() || text.size() > 32) {
    return false;
  }
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

bool onOff(const std::string& name, const std::string& value, bool& on, std::string& message) {
  if (value != "on" && value != "off") {
    message = name + " takes on or off, not '" + value + "'";
    return false;
  }
  on = value == "on";
  return true;
}

bool planView(const std::string& name, const std::string& value, const EXPLORER_SESSION& session,
              PLAN& plan, std::string& message) {
  const bool spectrum = name == "spectrum";
  VIEW view;
  // The name is looked up first, as view holds nothing until that succeeds. A real view of the
  // other pane is refused with the same message as an unknown one.
  if (!viewFromName(value, view) || viewInfo(view).spectrumSide != spectrum) {
    message = "unknown view '" + value + "' for " + name +
              " (views of that pane: " + viewNamesOfSide(spectrum) + ")";
    return false;
  }
  if (view == VIEW::SPECTROGRAM && frameCount(session) == 1) {
    message = "a single picture has no spectrogram";
    return false;
  }
  (spectrum ? plan.spectrum : plan.space) = view;
  return true;
}

// One name; `filterKinds` and `windowGiven` keep what the others of the same
// `set` said, for the checks between them.
bool planSetting(const std::string& name, const std::string& value, const EXPLORER_SESSION& session,
                 PLAN& plan, int& filterKinds, int& periodicSmooth, bool& windowGiven,
                 std::string& message) {
  double v = 0;
  bool fitName = false;
  // The profile fit's names are tried first. fitName tells whether the name was one of them: if so
  // its result is final, good or bad, and otherwise the name goes on to the tests below.
  const bool fitPlanned = planFitSetting(name, value, plan.fit, fitName, message);
  if (fitName) {
    return fitPlanned;
  }
  if (name == "space" || name == "spectrum") {
    return planView(name, value, session, plan, message);
  }
  if (name == "colormap") {
    if (value == "own") {
      // Only the flag changes; the map last chosen stays in the plan.
      plan.mapGiven = false;
      return true;
    }
    if (!colormapFromName(value, plan.map)) {
      message = "unknown colour map '" + value + "' (maps: own, " + colormapNames() + ")";
      return false;
    }
    plan.mapGiven = true;
    return true;
  }
  if (name == "scale") {
    return parseSpaceStretch(value, plan.scale.stretch, message);
  }
  if (name == "limits") {
    return parseSpaceLimits(value, plan.scale, message);
  }
  if (name == "lowpass" || name == "highpass" || name == "bandpass" || name == "nofilter") {
    // Only counted here, because the names come in any order; applySettings() refuses more than
    // one after the last is read.
    filterKinds++;
    if (name == "nofilter") {
      plan.filter.kind = FILTER_KIND::NONE;
      return true;
    }
    if (name == "bandpass") {
      plan.filter.kind = FILTER_KIND::BAND;
      return parseBand(name, value, plan.filter.bandShort, plan.filter.bandLong, message);
    }
    plan.filter.kind = name == "lowpass" ? FILTER_KIND::LOW : FILTER_KIND::HIGH;
    return parsePeriod(name, value, plan.filter.period, message);
  }
  if (name == "shape") {
    // Touches the shape and order alone, so it works before or after the filter's own name, and a
    // new period given without a shape keeps the session's shape.
    return parseShape(value, plan.filter.shape, plan.filter.order, message);
  }
  if (name == "window") {
    // Noted for none as well: a window named in any way settles the analysis, and
    // periodic-smooth=off must then not replace it.
    windowGiven = true;
    if (value == "none") {
      plan.analysis = ANALYSIS::none();
      return true;
    }
    DATA_WINDOW window;
    if (!parseDataWindow(value, window, message)) {
      return false;
    }
    plan.analysis = ANALYSIS::windowed(window);
    return true;
  }
  if (name == "periodic-smooth") {
    bool on = false;
    if (!onOff(name, value, on, message)) {
      return false;
    }
    // Kept aside and not put into the plan, because its effect depends on a window that may come
    // later in the same set.
    periodicSmooth = on ? 1 : 0;
    return true;
  }
  if (name == "brush" || name == "paint" || name == "fps") {
    const bool ok = number(value, v);
    // Both ends of each range are allowed, so a brush of 0.5 or 200 passes. Text that is no number
    // fails all three tests and ends in the same message as a value out of range.
    if (name == "brush" && ok && v >= 0.5 && v <= 200) {
      plan.brush = v;
    } else if (name == "paint" && ok && v >= 0 && v <= 1) {
      plan.paint = static_cast<float>(v);
    } else if (name == "fps" && ok && v >= kLowestFramesPerSecond && v <= kHighestFramesPerSecond) {
      plan.fps = v;
    } else {
      message = name == "brush"   ? "brush takes a radius from 0.5 to 200 cells"
                : name == "paint" ? "paint takes a value from 0 to 1"
                                  : "fps takes a number of frames a second from 0.1 to 1000";
      message += ", not '" + value + "'";
      return false;
    }
    return true;
  }
  if (name == "playing") {
    if (!onOff(name, value, plan.playing, message)) {
      return false;
    }
    // Only turning playback on needs a stack; playing=off is accepted for a single picture.
    if (plan.playing && !session.stack) {
      message = "a single picture: there are no frames to play";
      return false;
    }
    return true;
  }
  if (name == "frame") {
    const int frames = frameCount(session);
    // With 10 frames, 9 and 3.0 pass while 10, -1 and 2.5 are refused. The range check also
    // ensures that the cast below fits an int.
    if (!number(value, v) || v != std::floor(v) || v < 0 || v >= frames) {
      message =
          "frame takes a frame from 0 to " + std::to_string(frames - 1) + ", not '" + value + "'";
      return false;
    }
    plan.frame = static_cast<int>(v);
    return true;
  }
  message =
      name == "mask-file" ? "mask-file is not accepted from a page" : "unknown name '" + name + "'";
  return false;
}

// The shortest text that reads back as p, so that a fragment applied again
// changes nothing.
std::string period(double p) {
  return exactNumberText(p);
}

}  // namespace

bool applySettings(EXPLORER_SESSION& session, const SETTINGS& settings, std::string& message) {
  PLAN plan(session);
  int filterKinds = 0;
  int periodicSmooth = -1;  // not given
  bool windowGiven = false;
  std::set<std::string> seen;
  for (const auto& [name, value] : settings) {
    // A repeated name is refused even with the same value, so the order of the settings cannot
    // decide which one wins.
    if (!seen.insert(name).second) {
      message = name + " given twice";
      return false;
    }
    if (!planSetting(name, value, session, plan, filterKinds, periodicSmooth, windowGiven,
                     message)) {
      return false;
    }
  }
  if (filterKinds > 1) {
    message = "only one of lowpass, highpass, bandpass and nofilter can be given";
    return false;
  }
  // With window=none and periodic-smooth=on the smoothing is put on; with a real window and on,
  // the set is refused; with a window and off, the window stands. Off without a window clears the
  // analysis only if it was the smoothing, so a window already in the session survives.
  if (periodicSmooth == 1) {
    if (windowGiven && plan.analysis.kind != ANALYSIS_KIND::NONE) {
      message = "periodic-smooth and a window cannot both be on";
      return false;
    }
    plan.analysis = ANALYSIS::periodicSmooth();
  } else if (periodicSmooth == 0 && !windowGiven &&
             plan.analysis.kind == ANALYSIS_KIND::PERIODIC_SMOOTH) {
    plan.analysis = ANALYSIS::none();
  }

  // From here on nothing is refused. The comparisons keep a set that repeats present values from
  // running these commands again.
  if (plan.space != session.spaceView) {
    setSpaceView(session, plan.space);
  }
  if (plan.spectrum != session.spectrumView) {
    setSpectrumView(session, plan.spectrum);
  }
  // A different map counts only while a map is given; with own on both sides there is nothing to
  // change.
  if (plan.mapGiven != session.mapGiven || (plan.mapGiven && plan.map != session.map)) {
    setColormap(session, plan.mapGiven, plan.map);
  }
  if (plan.scale != session.scale) {
    setSpaceScale(session, plan.scale);
  }
  if (plan.filter != session.model.filter()) {
    setFilter(session, plan.filter);
  }
  if (plan.analysis != session.model.analysis()) {
    setAnalysis(session, plan.analysis);
  }
  if (plan.brush != session.brushRadius) {
    setBrushRadius(session, plan.brush);
  }
  if (plan.paint != session.paintValue) {
    setPaintValue(session, plan.paint);
  }
  setFramesPerSecond(session, plan.fps);
  if (plan.frame != session.model.frame()) {
    showFrame(session, plan.frame);
  }
  // Playback is toggled, not set, so this may run only when the two differ. It compares with the
  // session as showFrame left it, so the planned state is what counts in the end.
  if (plan.playing != session.playing) {
    togglePlayback(session);
  }
  applyFitSettings(session, plan.fit);
  return true;
}

namespace {

// The names taken from a fragment. brush, paint, fps and playing are not among them, so a link
// that carries them has them skipped without an error.
const char* const kFragmentNames[] = {
    "space", "spectrum", "colormap",        "lowpass", "highpass", "bandpass", "nofilter",
    "shape", "window",   "periodic-smooth", "frame",   "scale",    "limits"};

// The limits' text in a fragment: its '%' escaped (the only character of
// it a fragment does not hold as it is).
std::string limitsInFragment(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // A text of 5% becomes 5%25, which percentDecoded turns back into 5%.
    escaped += c == '%' ? std::string("%25") : std::string(1, c);
  }
  return escaped;
}

}  // namespace

bool fragmentSettings(const std::string& fragment, SETTINGS& settings, std::string& message) {
  settings.clear();
  const std::string text = !fragment.empty() && fragment[0] == '#' ? fragment.substr(1) : fragment;
  std::set<std::string> seen;
  size_t start = 0;
  while (start < text.size()) {
    // Walks the parts between the ampersands: a=1&&b=2 gives a=1, an empty part that is skipped,
    // and b=2. For the last part end is the text's size, so start moves past it and the loop ends.
    size_t end = text.find('&', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      continue;
    }
    // Split at the first equals sign and before decoding, so an encoded & or = stays inside its
    // value, and a=b=c gives the value b=c. Without an equals sign the whole part is the name and
    // the value is empty.
    const size_t equals = part.find('=');
    std::string name, value;
    // Decoded before the name is looked up, so a bad encoding refuses the fragment even in a part
    // that would have been skipped.
    if (!percentDecoded(part.substr(0, equals), name) ||
        (equals != std::string::npos && !percentDecoded(part.substr(equals + 1), value))) {
      message = "the address's fragment has a bad %-encoding";
      return false;
    }
    bool ours = false;
    for (const char* known : kFragmentNames) {
      ours = ours || name == known;
    }
    if (!ours) {
      continue;  // the page's own
    }
    if (!seen.insert(name).second) {
      message = "the address's fragment gives " + name + " twice";
      return false;
    }
    settings.emplace_back(name, value);
  }
  return true;
}

// sessionFragment() leaves out a default scale, so a fragment that names the space view without
// one means the default. Without these additions, the scale the session already had would stay. A
// fragment with no space view is left as it is.
void defaultScaleUnlessGiven(SETTINGS& settings) {
  bool space = false, scale = false, limits = false;
  for (const auto& setting : settings) {
    space = space || setting.first == "space";
    scale = scale || setting.first == "scale";
    limits = limits || setting.first == "limits";
  }
  // The two are filled in separately: given a scale but no limits, only the limits become own.
  if (space && !scale) {
    settings.emplace_back("scale", "linear");
  }
  if (space && !limits) {
    settings.emplace_back("limits", "own");
  }
}

std::string sessionFragment(const EXPLORER_SESSION& session) {
  std::string fragment = std::string("space=") + viewInfo(session.spaceView).name +
                         "&spectrum=" + viewInfo(session.spectrumView).name +
                         "&colormap=" + (session.mapGiven ? colormapName(session.map) : "own");
  const FREQUENCY_FILTER& filter = session.model.filter();
  switch (filter.kind) {
    case FILTER_KIND::NONE:
      // Written out although nothing is filtered: a missing name would mean no change, and a
      // session with a filter would keep it when the fragment is applied.
      fragment += "&nofilter=on";
      break;
    case FILTER_KIND::LOW:
      fragment += "&lowpass=" + period(filter.period);
      break;
    case FILTER_KIND::HIGH:
      fragment += "&highpass=" + period(filter.period);
      break;
    case FILTER_KIND::BAND:
      // The shorter period comes first, so a band from 4 to 16 reads 4:16.
      fragment += "&bandpass=" + period(filter.bandShort) + ":" + period(filter.bandLong);
      break;
  }
  // a shape only with a filter, as on the command line
  if (filter.kind != FILTER_KIND::NONE) {
    fragment += std::string("&shape=") + shapeName(filter.shape);
    // The order is written for this shape alone, after a colon.
    if (filter.shape == FILTER_SHAPE::BUTTERWORTH) {
      fragment += ":" + std::to_string(filter.order);
    }
  }
  const ANALYSIS& analysis = session.model.analysis();
  // The window and the smoothing are both written each time. An analysis has one kind, so at most
  // one of them is on, and the pair passes the check in applySettings().
  fragment += "&window=" + (analysis.kind == ANALYSIS_KIND::WINDOW ? analysis.window.name()
                                                                   : std::string("none"));
  fragment += std::string("&periodic-smooth=") +
              (analysis.kind == ANALYSIS_KIND::PERIODIC_SMOOTH ? "on" : "off");
  if (session.stack) {
    fragment += "&frame=" + std::to_string(session.model.frame());
  }
  // the space scale only when it is not the default: the views as they
  // always were
  if (!session.scale.isDefault()) {
    fragment += "&scale=" + spaceStretchText(session.scale) +
                "&limits=" + limitsInFragment(spaceLimitsText(session.scale));
  }
  return fragment;
}
