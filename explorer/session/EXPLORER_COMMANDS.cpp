/*
 * Changes settings on two levels: stepping commands such as nextFilterKind or nextAnalysis copy
 * the current setting, move it on and pass it to the matching set function, which stores it and
 * says the line. The filter, the analysis and the mask belong to session.model and go through its
 * methods, while the chosen views, the colour map and the brushes are plain fields of the session.
 * A live stream, a stack or a volume in the session sends reloading, saving, mask loading and
 * analysis down a different path, so these are tested first or served in addition.
 */
#include "EXPLORER_COMMANDS.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "EXPLORER_MEMORY.h"
#include "SAVED_VIEWS.h"
#include "SESSION_MESSAGES.h"
#include "STACK_COMMANDS.h"
#include "VIEW_TABLE.h"
#include "VOLUME_MASK.h"
#include "VOLUME_SESSION.h"
#include "VOLUME_SESSION_ANALYSIS.h"

void setSpaceView(EXPLORER_SESSION& session, VIEW view) {
  session.spaceView = view;
  say(session, std::string(" Space pane: ") + viewInfo(view).name);
}

void nextSpaceView(EXPLORER_SESSION& session) {
  setSpaceView(session, nextViewOnSide(session.spaceView, false));
}

void setSpectrumView(EXPLORER_SESSION& session, VIEW view) {
  session.spectrumView = view;
  say(session, std::string(" Spectrum pane: ") + viewInfo(view).name);
}

// Only this cycle passes over the spectrogram for a single frame; setSpectrumView takes whatever
// view it is given.
void nextSpectrumView(EXPLORER_SESSION& session) {
  VIEW next = nextViewOnSide(session.spectrumView, true);
  if (next == VIEW::SPECTROGRAM && frameCount(session) == 1) {
    next = nextViewOnSide(next, true);  // a picture alone has no time to show
  }
  setSpectrumView(session, next);
}

// Steps from each view's own map to GREY, then by enumerator value up to DIVERGING, then back to
// each view's own. This relies on the maps being numbered without gaps and on DIVERGING being the
// last of them.
void nextColormap(EXPLORER_SESSION& session) {
  if (!session.mapGiven) {
    setColormap(session, true, COLORMAP::GREY);
  } else if (session.map == COLORMAP::DIVERGING) {
    // The map stays stored but no longer counts; the next step starts from GREY because mapGiven
    // is false.
    setColormap(session, false, session.map);
  } else {
    setColormap(session, true, static_cast<COLORMAP>(static_cast<int>(session.map) + 1));
  }
}

void setColormap(EXPLORER_SESSION& session, bool given, COLORMAP map) {
  session.mapGiven = given;
  session.map = map;
  say(session, session.mapGiven ? std::string(" Colour map: ") + colormapName(session.map)
                                : std::string(" Colour map: each view's own"));
}

void reloadPicture(EXPLORER_SESSION& session) {
  if (session.live.active()) {
    say(session,
        " The picture is stream '" + session.live.name() + "': its frames come by themselves");
    return;
  }
  std::string error;
  const std::string name = session.model.fileName();
  if (session.stack) {
    // the frame shown, from its file as it is now, without its painted cells
    const int k = session.model.frame();
    LOADED_FIELD field;
    // Done before the read, so readNow cannot be answered with a frame the stack still holds; the
    // frame stays forgotten even if the read then fails.
    session.stack->forget(k);  // shown again later, it is the file as it is now
    if (!session.stack->readNow(k, field, error)) {
      say(session, error);
    } else {
      // The painted cells are dropped only once the new read has succeeded, so a failed read
      // leaves the model as it was.
      session.model.forgetFrameEdits();
      session.model.showFrame(field, k, name);
      say(session, " Read " + name + " again");
    }
    return;
  }
  if (session.model.load(name, error, windowBytesPerCell())) {
    say(session, " Read " + name + " again");
  } else {
    say(session, error);
  }
}

std::vector<SHOWN_VIEW_FILE> shownViewFiles(const EXPLORER_SESSION& session) {
  if (session.volume) {
    return volumeViewFiles(*session.volume);
  }
  return shownViewFiles(
      session.model, session.spaceView,
      mapForView(session.spaceView, session.mapGiven, session.map), session.spectrumView,
      mapForView(session.spectrumView, session.mapGiven, session.map), session.scale);
}

// Each file is tried on its own: one that fails is reported and the rest are still written.
// lastSaved ends as the last name that was written.
void saveShownViews(EXPLORER_SESSION& session) {
  for (const SHOWN_VIEW_FILE& file : shownViewFiles(session)) {
    std::string name, error;
    if (keepNewFile(file.prefix, file.suffix, file.write, name, error)) {
      say(session, " Wrote " + name);
      session.lastSaved = name;
    } else {
      say(session, error);
    }
  }
}

void toggleRecording(EXPLORER_SESSION& session) {
  if (!session.recorder.recording()) {
    std::string failure;
    if (session.recorder.start(".", failure)) {
      say(session, " Recording the window; press m again to stop");
    } else {
      say(session, " Cannot record: " + failure);
    }
    return;
  }
  const RECORDING_RESULT result = session.recorder.stop();
  // A recording that could not be written leaves lastRecording at the earlier one; the message is
  // said in both cases.
  if (result.written) {
    session.lastRecording = result.path;
  }
  say(session, " " + result.message);
}

void quit(EXPLORER_SESSION& session) {
  // The test is needed because toggleRecording would start a recording if none were running.
  if (session.recorder.recording()) {
    toggleRecording(session);  // a recording in progress is written, not lost
  }
  session.quit = true;
}

void clearMask(EXPLORER_SESSION& session) {
  session.model.clearMask();
  say(session, " Mask cleared: every weight 1");
}

void loadMask(EXPLORER_SESSION& session) {
  // The refusal comes before the file is opened, so with a volume the model's mask stays
  // untouched.
  if (session.volume) {
    say(session, volumeMaskRefusal(session.maskFile));
    return;
  }
  std::string error;
  if (session.model.loadMask(session.maskFile, error)) {
    say(session, " Loaded the mask " + session.maskFile);
  } else {
    say(session, error);
  }
}

std::string describeFilter(const FREQUENCY_FILTER& filter) {
  char line[160];
  std::string shape = shapeName(filter.shape);
  // The order has a meaning for Butterworth alone, so only there is it added to the name, as in
  // ":2" for order 2.
  if (filter.shape == FILTER_SHAPE::BUTTERWORTH) {
    shape += ":" + std::to_string(filter.order);
  }
  switch (filter.kind) {
    case FILTER_KIND::NONE:
      return "no filter";
    case FILTER_KIND::LOW:
      std::snprintf(line, sizeof(line), "low pass %s, structures larger than %.4g pixels",
                    shape.c_str(), filter.period);
      return line;
    case FILTER_KIND::HIGH:
      std::snprintf(line, sizeof(line), "high pass %s, structures smaller than %.4g pixels",
                    shape.c_str(), filter.period);
      return line;
    case FILTER_KIND::BAND:
      std::snprintf(line, sizeof(line), "band pass %s, structures of %.4g to %.4g pixels",
                    shape.c_str(), filter.bandShort, filter.bandLong);
      return line;
  }
  // Reached only when the kind is none of the four handled above.
  return "";
}

void setFilter(EXPLORER_SESSION& session, const FREQUENCY_FILTER& filter) {
  session.model.setFilter(filter);
  say(session, " Filter: " + describeFilter(filter));
}

void nextFilterKind(EXPLORER_SESSION& session) {
  FREQUENCY_FILTER filter = session.model.filter();
  // Counts on the four kinds having the values 0 to 3: kind 3 goes to (3 + 1) % 4 = 0. A fifth
  // kind needs the divisor changed too.
  filter.kind = static_cast<FILTER_KIND>((static_cast<int>(filter.kind) + 1) % 4);
  setFilter(session, filter);
}

void nextFilterShape(EXPLORER_SESSION& session) {
  FREQUENCY_FILTER filter = session.model.filter();
  const FILTER_SHAPE order[] = {FILTER_SHAPE::GAUSSIAN, FILTER_SHAPE::IDEAL,
                                FILTER_SHAPE::BUTTERWORTH};
  int at = 0;
  // The search has no other end than a match, so every value of FILTER_SHAPE has to stand in the
  // array; a new shape also changes the 3 in the step below.
  while (order[at] != filter.shape) {
    at++;
  }
  filter.shape = order[(at + 1) % 3];
  setFilter(session, filter);
}

void nextButterworthOrder(EXPLORER_SESSION& session) {
  FREQUENCY_FILTER filter = session.model.filter();
  filter.order = filter.order >= 8 ? 1 : filter.order + 1;
  setFilter(session, filter);
}

void scalePeriod(EXPLORER_SESSION& session, int which, double factor) {
  FREQUENCY_FILTER filter = session.model.filter();
  const double lowest = 1.0;
  // Periods may reach four times the longer side: a picture of 512 by 256 cells allows up to 2048.
  const double highest = 4.0 * std::max(session.model.xRes(), session.model.yRes());
  auto clamp = [&](double p) { return std::fmin(highest, std::fmax(lowest, p)); };
  if (filter.kind == FILTER_KIND::BAND) {
    if (which == 0) {
      filter.bandShort = clamp(filter.bandShort * factor);
    } else {
      filter.bandLong = clamp(filter.bandLong * factor);
    }
    // the band keeps P1 below P2
    if (filter.bandShort >= filter.bandLong) {
      // The end being moved gives way, never the other one. With a band of 8 to 10 and a factor of
      // 1.5, the short period would become 12, so it is set to 10 / 1.25 = 8.
      if (which == 0) {
        filter.bandShort = filter.bandLong / 1.25;
      } else {
        filter.bandLong = filter.bandShort * 1.25;
      }
    }
  } else {
    filter.period = clamp(filter.period * factor);
  }
  setFilter(session, filter);
}

void setAnalysis(EXPLORER_SESSION& session, const ANALYSIS& analysis) {
  session.model.setAnalysis(analysis);
  say(session, " Analysis: " + analysis.name());
  if (session.volume) {  // its planes and shell profile, in 3-D
    setVolumeAnalysis(session, analysis);
  }
}

// The entries are parsed afresh from bare names, so stepping to a window gives it its default
// parameter, whatever was set before.
void nextAnalysis(EXPLORER_SESSION& session) {
  std::vector<ANALYSIS> cycle = {ANALYSIS::none()};
  for (const char* name : {"hann", "blackman", "tukey", "kaiser"}) {
    DATA_WINDOW window;
    std::string message;
    if (parseDataWindow(name, window, message)) {
      cycle.push_back(ANALYSIS::windowed(window));
    }
  }
  cycle.push_back(ANALYSIS::periodicSmooth());
  // found by its kind: a window whose parameter was changed is still that window
  const ANALYSIS& now = session.model.analysis();
  size_t at = 0;
  while (at < cycle.size() &&
         !(cycle[at].kind == now.kind &&
           (now.kind != ANALYSIS_KIND::WINDOW || cycle[at].window.kind == now.window.kind))) {
    at++;
  }
  // From tukey at index 3 the step goes to kaiser at 4, and from periodic smooth at 5 to (5 + 1) %
  // 6 = 0, no analysis. An analysis not found leaves `at` at 6, which leads to index 1, hann.
  setAnalysis(session, cycle[(at + 1) % cycle.size()]);
}

void changeBrushRadius(EXPLORER_SESSION& session, double factor) {
  setBrushRadius(session, session.brushRadius * factor);
}

void setBrushRadius(EXPLORER_SESSION& session, double radius) {
  // Held between 0.5 and 200 cells here, so the scaling command needs no limits of its own: 180 *
  // 1.25 = 225 becomes 200.
  session.brushRadius = std::fmin(200.0, std::fmax(0.5, radius));
  char line[64];
  std::snprintf(line, sizeof(line), " Brush radius %.3g cells", session.brushRadius);
  say(session, line);
}

void changePaintValue(EXPLORER_SESSION& session, float step) {
  // Rounding to tenths keeps repeated steps from gathering float error, so ten steps of 0.1 up
  // from 0 arrive at 1.
  setPaintValue(session, std::round((session.paintValue + step) * 10.0f) / 10.0f);
}

void setPaintValue(EXPLORER_SESSION& session, float value) {
  session.paintValue = std::fmin(1.0f, std::fmax(0.0f, value));
  char line[64];
  std::snprintf(line, sizeof(line), " Paint value %.2g", session.paintValue);
  say(session, line);
}

void stepWindowParameter(EXPLORER_SESSION& session, int steps) {
  ANALYSIS analysis = session.model.analysis();
  const bool tukey =
      analysis.kind == ANALYSIS_KIND::WINDOW && analysis.window.kind == WINDOW_KIND::TUKEY;
  const bool kaiser =
      analysis.kind == ANALYSIS_KIND::WINDOW && analysis.window.kind == WINDOW_KIND::KAISER;
  if (!tukey && !kaiser) {
    say(session, " Only the tukey and kaiser windows take a parameter");
    return;
  }
  const double step = tukey ? 0.1 : 1.0;
  const double top = tukey ? 1.0 : 100.0;
  // Counted in whole steps, so a value off the grid lands on it: tukey at 0.52 with one step up
  // gives round(5.2 + 1) * 0.1 = 0.6.
  const double value = std::round(analysis.window.parameter / step + steps) * step;
  analysis.window.parameter = std::fmin(top, std::fmax(0.0, value));
  // Passed through setAnalysis so that a volume in the session gets the changed window as well.
  setAnalysis(session, analysis);
}

void changeMaskBrushRadius(EXPLORER_SESSION& session, double factor) {
  session.maskBrush.radius = std::fmin(500.0, std::fmax(0.5, session.maskBrush.radius * factor));
  char line[64];
  std::snprintf(line, sizeof(line), " Mask brush radius %.3g cells", session.maskBrush.radius);
  say(session, line);
}

void toggleMaskBrushSoftness(EXPLORER_SESSION& session) {
  session.maskBrush.soft = !session.maskBrush.soft;
  say(session, session.maskBrush.soft ? " Mask brush soft" : " Mask brush hard");
}
