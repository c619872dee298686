/*
 * Carries out the explorer's commands on an EXPLORER_STATE and reports them through say, to the
 * terminal and to a short list of messages. runKey maps a key to its command. Filter and analysis
 * commands copy the model's current setting, change the copy and hand it back through setFilter or
 * setAnalysis. Pointer commands first call pointAt, which stores the pane and the cell position
 * that the readout and the brushes then use.
 */
#include "EXPLORER_COMMANDS.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "EXPLORER_KEYS.h"
#include "EXPLORER_MEMORY.h"
#include "READOUT.h"
#include "SAVED_VIEWS.h"
#include "PROFILE_HISTORY.h"
#include "STACK_COMMANDS.h"

namespace {
const size_t kKeptMessages = 8;
}  // namespace

// Flushed at once, so a line shows up in time even when stdout is a pipe. The list drops its
// oldest lines first and never ends up longer than kKeptMessages.
void say(EXPLORER_STATE& state, const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  state.messages.push_back(line);
  while (state.messages.size() > kKeptMessages) {
    state.messages.pop_front();
  }
}

void setSpaceView(EXPLORER_STATE& state, VIEW view) {
  state.spaceView = view;
  say(state, std::string(" Space pane: ") + viewInfo(view).name);
}

void nextSpaceView(EXPLORER_STATE& state) {
  setSpaceView(state, nextViewOnSide(state.spaceView, false));
}

void setSpectrumView(EXPLORER_STATE& state, VIEW view) {
  state.spectrumView = view;
  say(state, std::string(" Spectrum pane: ") + viewInfo(view).name);
}

void nextSpectrumView(EXPLORER_STATE& state) {
  VIEW next = nextViewOnSide(state.spectrumView, true);
  if (next == VIEW::SPECTROGRAM && frameCount(state) == 1) {
    next = nextViewOnSide(next, true);  // a picture alone has no time to show
  }
  setSpectrumView(state, next);
}

// Steps from each view's own map through grey, viridis, twilight and diverging, then back to the
// views' own. The increment relies on the order of the enumerators, with DIVERGING last: a map
// added after it would not be reached.
void nextColormap(EXPLORER_STATE& state) {
  if (!state.mapGiven) {
    state.mapGiven = true;
    state.map = COLORMAP::GREY;
  } else if (state.map == COLORMAP::DIVERGING) {
    state.mapGiven = false;
  } else {
    state.map = static_cast<COLORMAP>(static_cast<int>(state.map) + 1);
  }
  say(state, state.mapGiven ? std::string(" Colour map: ") + colormapName(state.map)
                            : std::string(" Colour map: each view's own"));
}

// Three cases by the source of the picture: a live stream has nothing to read again, a stack reads
// just the frame shown, and a single picture is loaded anew under its own name.
void reloadPicture(EXPLORER_STATE& state) {
  if (state.live.active()) {
    say(state, " The picture is stream '" + state.live.name() + "': its frames come by themselves");
    return;
  }
  std::string error;
  const std::string name = state.model.fileName();
  if (state.stack) {
    // the frame shown, from its file as it is now, without its painted cells
    const int k = state.model.frame();
    LOADED_FIELD field;
    state.stack->forget(k);  // shown again later, it is the file as it is now
    if (!state.stack->readNow(k, field, error)) {
      say(state, error);
    } else {
      // Painted cells are dropped only after the read has succeeded; a failed read leaves the
      // model as it was.
      state.model.forgetFrameEdits();
      state.model.showFrame(field, k, name);
      say(state, " Read " + name + " again");
    }
    return;
  }
  if (state.model.load(name, error, windowBytesPerCell())) {
    say(state, " Read " + name + " again");
  } else {
    say(state, error);
  }
}

// Tries eight files: a picture and a value file for each of the two panes, then the plain picture,
// the filtered field, the weights and the profile. A failure is reported and the rest are still
// written. The eight reports just fill the list say keeps.
void saveShownViews(EXPLORER_STATE& state) {
  struct SAVE {
    VIEW view;
    COLORMAP map;
    const char* prefix;
    bool values;  // the view's values as .npy too
  };
  const SAVE saves[] = {
      {state.spaceView, mapForView(state.spaceView, state.mapGiven, state.map), "explorer_space_",
       true},
      {state.spectrumView, mapForView(state.spectrumView, state.mapGiven, state.map),
       "explorer_spectrum_", true},
      {VIEW::PICTURE, COLORMAP::GREY, "explorer_picture_", false},
  };
  // lastSaved changes only on success, so after a run it names the last file that was written.
  auto report = [&](bool ok, const std::string& name, const std::string& error) {
    if (ok) {
      say(state, " Wrote " + name);
      state.lastSaved = name;
    } else {
      say(state, error);
    }
  };
  for (const SAVE& save : saves) {
    std::string name, error;
    const bool ok = keepViewFile(state.model, save.view, save.map, save.prefix, name, error);
    report(ok, name, error);
    if (save.values) {
      // report takes name and error by reference, so it sees what keepViewDataFile leaves in them,
      // whatever the order in which the arguments are evaluated.
      report(keepViewDataFile(state.model, save.view, save.prefix, name, error), name, error);
    }
  }
  std::string name, error;
  bool ok =
      keepViewFile(state.model, VIEW::FILTERED, COLORMAP::GREY, "explorer_filtered_", name, error);
  report(ok, name, error);
  // the weights as the mask view holds them: loaded again with no filter,
  // they give the same filtered field
  ok = keepViewFile(state.model, VIEW::MASK, COLORMAP::GREY, "explorer_weights_", name, error);
  report(ok, name, error);
  ok = keepProfileFile(state.model, "explorer_profile_", name, error);
  report(ok, name, error);
}

// The recorder itself holds whether a recording runs, so there is no second flag to keep in step.
// lastRecording changes only if stop has written something; its message is said either way.
void toggleRecording(EXPLORER_STATE& state) {
  if (!state.recorder.recording()) {
    std::string failure;
    if (state.recorder.start(".", failure)) {
      say(state, " Recording the window; press m again to stop");
    } else {
      say(state, " Cannot record: " + failure);
    }
    return;
  }
  const RECORDING_RESULT result = state.recorder.stop();
  if (result.written) {
    state.lastRecording = result.path;
  }
  say(state, " " + result.message);
}

// Only raises the flag, after any running recording has been stopped; nothing else is torn down
// here.
void quit(EXPLORER_STATE& state) {
  if (state.recorder.recording()) {
    toggleRecording(state);  // a recording in progress is written, not lost
  }
  state.quit = true;
}

void clearMask(EXPLORER_STATE& state) {
  state.model.clearMask();
  say(state, " Mask cleared: every weight 1");
}

void loadMask(EXPLORER_STATE& state) {
  std::string error;
  if (state.model.loadMask(state.maskFile, error)) {
    say(state, " Loaded the mask " + state.maskFile);
  } else {
    say(state, error);
  }
}

std::string describeFilter(const FREQUENCY_FILTER& filter) {
  char line[160];
  std::string shape = shapeName(filter.shape);
  // The order is added for this shape alone, as in ":2"; the others are named without it.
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
  // Reached only by a kind outside the four cases.
  return "";
}

void setFilter(EXPLORER_STATE& state, const FREQUENCY_FILTER& filter) {
  state.model.setFilter(filter);
  say(state, " Filter: " + describeFilter(filter));
}

void nextFilterKind(EXPLORER_STATE& state) {
  FREQUENCY_FILTER filter = state.model.filter();
  // Relies on the kinds being numbered 0 to 3 without gaps; a fifth kind needs the 4 changed, and
  // a case in describeFilter.
  filter.kind = static_cast<FILTER_KIND>((static_cast<int>(filter.kind) + 1) % 4);
  setFilter(state, filter);
}

void nextFilterShape(EXPLORER_STATE& state) {
  FREQUENCY_FILTER filter = state.model.filter();
  const FILTER_SHAPE order[] = {FILTER_SHAPE::GAUSSIAN, FILTER_SHAPE::IDEAL,
                                FILTER_SHAPE::BUTTERWORTH};
  int at = 0;
  // The search has no other end than a match, so each shape the model can hold must be listed in
  // order, and the 3 below must follow its length.
  while (order[at] != filter.shape) {
    at++;
  }
  filter.shape = order[(at + 1) % 3];
  setFilter(state, filter);
}

void nextButterworthOrder(EXPLORER_STATE& state) {
  FREQUENCY_FILTER filter = state.model.filter();
  // Runs 1 to 8 and back to 1; an order above 8 goes to 1 as well.
  filter.order = filter.order >= 8 ? 1 : filter.order + 1;
  setFilter(state, filter);
}

// Multiplies a period by factor. For a band, which = 0 moves the short edge and any other value
// the long one; for the other kinds which is ignored and the single period moves.
void scalePeriod(EXPLORER_STATE& state, int which, double factor) {
  FREQUENCY_FILTER filter = state.model.filter();
  const double lowest = 1.0;
  // Four times the longer side: a 512 x 256 picture allows periods of 1 to 2048 pixels.
  const double highest = 4.0 * std::max(state.model.xRes(), state.model.yRes());
  auto clamp = [&](double p) { return std::fmin(highest, std::fmax(lowest, p)); };
  if (filter.kind == FILTER_KIND::BAND) {
    if (which == 0) {
      filter.bandShort = clamp(filter.bandShort * factor);
    } else {
      filter.bandLong = clamp(filter.bandLong * factor);
    }
    // the band keeps P1 below P2
    if (filter.bandShort >= filter.bandLong) {
      // The edge that was moved gives way, and the other stays. With a band of 8 to 10, a step of
      // 1.25 takes the short edge to 10, which meets the long one, so it is set to 10 / 1.25 = 8
      // and the band is unchanged.
      if (which == 0) {
        filter.bandShort = filter.bandLong / 1.25;
      } else {
        filter.bandLong = filter.bandShort * 1.25;
      }
    }
  } else {
    filter.period = clamp(filter.period * factor);
  }
  setFilter(state, filter);
}

void setAnalysis(EXPLORER_STATE& state, const ANALYSIS& analysis) {
  state.model.setAnalysis(analysis);
  say(state, " Analysis: " + analysis.name());
}

// Steps through none, the four windows and the periodic-smooth analysis. The list is rebuilt on
// each call from bare window names, so a parameter changed by stepWindowParameter is not carried
// round the cycle. A name that does not parse is left out.
void nextAnalysis(EXPLORER_STATE& state) {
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
  const ANALYSIS& now = state.model.analysis();
  size_t at = 0;
  // An analysis that is not in the list ends with at = cycle.size(). With all six entries, (6 + 1)
  // % 6 = 1 then selects the first window.
  while (at < cycle.size() &&
         !(cycle[at].kind == now.kind &&
           (now.kind != ANALYSIS_KIND::WINDOW || cycle[at].window.kind == now.window.kind))) {
    at++;
  }
  setAnalysis(state, cycle[(at + 1) % cycle.size()]);
}

std::string pointerReadout(const EXPLORER_STATE& state) {
  const EXPLORER_MODEL& model = state.model;
  // floor, not a plain cast: -0.5 must become -1 and be rejected below, where a cast would give
  // cell 0.
  const int x = static_cast<int>(std::floor(state.pointerX));
  const int y = static_cast<int>(std::floor(state.pointerY));
  // Covers a pointer off the panes and one on the empty margin of a pane, so the cell access below
  // stays inside the picture.
  if (state.pointerPane < 0 || x < 0 || y < 0 || x >= model.xRes() || y >= model.yRes()) {
    return "";
  }
  if (state.pointerPane == 0) {
    return describeCell(x, y, model.picture()(x, y));
  }
  if (state.spectrumView == VIEW::SPECTROGRAM) {
    // The spectrogram takes the unrounded position, since its pane is not divided into the
    // picture's cells; the spectrum readout takes whole cells.
    return describeSpectrogramReadout(spectrogramReadout(
        model.spectrogram(), state.pointerX, state.pointerY, model.xRes(), model.yRes()));
  }
  return describeFrequency(frequencyReadout(model.analysedSpectrum(), x, y));
}

void printReadout(EXPLORER_STATE& state) {
  const std::string readout = pointerReadout(state);
  say(state, readout.empty() ? " Readout: the pointer is off the panes" : " Readout: " + readout);
}

void changeBrushRadius(EXPLORER_STATE& state, double factor) {
  // Held between 0.5 and 200 cells. The keys pass 1.25 and its inverse, so one undoes the other
  // away from the limits.
  state.brushRadius = std::fmin(200.0, std::fmax(0.5, state.brushRadius * factor));
  char line[64];
  std::snprintf(line, sizeof(line), " Brush radius %.3g cells", state.brushRadius);
  say(state, line);
}

void changePaintValue(EXPLORER_STATE& state, float step) {
  // Rounded to whole tenths, as repeated float steps of 0.1 would drift away from them.
  const float value = std::round((state.paintValue + step) * 10.0f) / 10.0f;
  state.paintValue = std::fmin(1.0f, std::fmax(0.0f, value));
  char line[64];
  std::snprintf(line, sizeof(line), " Paint value %.2g", state.paintValue);
  say(state, line);
}

void pointAt(EXPLORER_STATE& state, int px, int py) {
  // Off both panes only the pane is reset; pointerX and pointerY keep their old values, so callers
  // must test pointerPane before using them.
  state.pointerPane = -1;
  for (int pane = 0; pane < 2; pane++) {
    const PANE_RECT rect = paneRect(state.windowWidth, state.windowHeight, state.panelShown, pane);
    if (rect.contains(px, py)) {
      state.pointerPane = pane;
      cellUnderPixel(rect, state.model.xRes(), state.model.yRes(), state.camera, px, py,
                     state.pointerX, state.pointerY);
    }
  }
}

// Paints only in the picture pane. The false for any other place looks the same to the caller as a
// false from the model's paint.
bool paintAt(EXPLORER_STATE& state, int px, int py) {
  pointAt(state, px, py);
  if (state.pointerPane != 0) {
    return false;
  }
  // the brush is centred on the cell under the pointer
  const double cx = std::floor(state.pointerX) + 0.0;
  const double cy = std::floor(state.pointerY) + 0.0;
  return state.model.paint(cx, cy, state.brushRadius, state.paintValue);
}

// Steps the parameter of a tukey window by 0.1 within 0 to 1, or of a kaiser window by 1 within 0
// to 100. Other analyses get a message and stay unchanged.
void stepWindowParameter(EXPLORER_STATE& state, int steps) {
  ANALYSIS analysis = state.model.analysis();
  const bool tukey =
      analysis.kind == ANALYSIS_KIND::WINDOW && analysis.window.kind == WINDOW_KIND::TUKEY;
  const bool kaiser =
      analysis.kind == ANALYSIS_KIND::WINDOW && analysis.window.kind == WINDOW_KIND::KAISER;
  if (!tukey && !kaiser) {
    say(state, " Only the tukey and kaiser windows take a parameter");
    return;
  }
  const double step = tukey ? 0.1 : 1.0;
  const double top = tukey ? 1.0 : 100.0;
  // Counts in whole steps, so values land on the grid without drift: a kaiser parameter of 8.6
  // raised by one step gives round(9.6) = 10.
  const double value = std::round(analysis.window.parameter / step + steps) * step;
  analysis.window.parameter = std::fmin(top, std::fmax(0.0, value));
  setAnalysis(state, analysis);
}

// Paints a stroke between two window pixels into the mask. It must start in the spectrum pane, and
// not on the spectrogram, whose positions are not cells of the mask.
bool paintMaskAt(EXPLORER_STATE& state, int px0, int py0, int px1, int py1, bool pass) {
  pointAt(state, px0, py0);
  if (state.pointerPane != 1 || state.spectrumView == VIEW::SPECTROGRAM) {
    return false;
  }
  const int x0 = static_cast<int>(std::floor(state.pointerX));
  const int y0 = static_cast<int>(std::floor(state.pointerY));
  // the end is measured in the spectrum pane even where the pointer has left it
  // (over the picture pane it would give a picture cell); the mask clips it
  const PANE_RECT spectrumPane =
      paneRect(state.windowWidth, state.windowHeight, state.panelShown, 1);
  double endX = 0, endY = 0;
  cellUnderPixel(spectrumPane, state.model.xRes(), state.model.yRes(), state.camera, px1, py1, endX,
                 endY);
  // Leaves the stored pointer at the end of the stroke. It overwrites pointerX and pointerY, so
  // the start cell has to be taken before this call.
  pointAt(state, px1, py1);
  const int x1 = static_cast<int>(std::floor(endX));
  const int y1 = static_cast<int>(std::floor(endY));
  // A copy, so whether this stroke passes or stops is not kept in the state's brush.
  MASK_BRUSH brush = state.maskBrush;
  brush.action = pass ? BRUSH_ACTION::PASS : BRUSH_ACTION::STOP;
  state.model.paintMask(x0, y0, x1, y1, brush);
  return true;
}

// Gives true for a key that has a command, even if the command itself failed and only said so, and
// false for any other key. Upper and lower case are different keys.
bool runKey(EXPLORER_STATE& state, unsigned char key) {
  switch (key) {
    case 's':
      nextSpaceView(state);
      return true;
    case '{':
    case '}': {
      // The two factors are inverses, so one key undoes the other until the radius meets its
      // limits of 0.5 and 500.
      const double factor = key == '}' ? 1.25 : 1 / 1.25;
      state.maskBrush.radius = std::fmin(500.0, std::fmax(0.5, state.maskBrush.radius * factor));
      char line[64];
      std::snprintf(line, sizeof(line), " Mask brush radius %.3g cells", state.maskBrush.radius);
      say(state, line);
      return true;
    }
    case 'b':
      state.maskBrush.soft = !state.maskBrush.soft;
      say(state, state.maskBrush.soft ? " Mask brush soft" : " Mask brush hard");
      return true;
    case 'x':
      clearMask(state);
      return true;
    case 'l':
      loadMask(state);
      return true;
    case 'p':
      nextFilterKind(state);
      return true;
    case 't':
      nextFilterShape(state);
      return true;
    case 'o':
      nextButterworthOrder(state);
      return true;
    case '-':
      scalePeriod(state, 0, 1 / 1.25);
      return true;
    case '=':
      scalePeriod(state, 0, 1.25);
      return true;
    // Moves the long edge of a band. For a filter with a single period, which is ignored, so this
    // key and '+' act just like '-' and '='.
    case '_':
      scalePeriod(state, 1, 1 / 1.25);
      return true;
    case '+':
      scalePeriod(state, 1, 1.25);
      return true;
    case 'a':
      nextAnalysis(state);
      return true;
    case '(':
      stepWindowParameter(state, -1);
      return true;
    case ')':
      stepWindowParameter(state, 1);
      return true;
    case 'm':
      toggleRecording(state);
      return true;
    case '?':
      // Printed directly and not through say, so the long text does not push out the kept
      // messages.
      std::printf("%s", keyHelpText().c_str());
      std::fflush(stdout);
      return true;
    case 'q':
      quit(state);
      return true;
    case 'f':
      nextSpectrumView(state);
      return true;
    case 'c':
      nextColormap(state);
      return true;
    case 'v':
      printReadout(state);
      return true;
    case '[':
      changeBrushRadius(state, 1 / 1.25);
      return true;
    case ']':
      changeBrushRadius(state, 1.25);
      return true;
    case ',':
      changePaintValue(state, -0.1f);
      return true;
    case '.':
      changePaintValue(state, 0.1f);
      return true;
    case '0':
      state.camera = CAMERA();
      say(state, " Pan and zoom reset");
      return true;
    case 'h':
      // paneRect takes this flag, so the panes may move under a pointer that stands still; the
      // stored pane and cell hold until the next pointAt.
      state.panelShown = !state.panelShown;
      say(state, state.panelShown ? " Panel shown" : " Panel hidden");
      return true;
    case 'r':
      reloadPicture(state);
      return true;
    case 'w':
      saveShownViews(state);
      return true;
    case ' ':
      togglePlayback(state);
      return true;
    case '<':
      stepFrame(state, -1);
      return true;
    case '>':
      stepFrame(state, 1);
      return true;
    default:
      return false;
  }
}
