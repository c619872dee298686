/*
 * Carries out the explorer's key and pointer commands on one shared EXPLORER_STATE. A key goes to
 * runKey, which picks a function that changes the state and reports what it did through say; that
 * both prints the line and keeps it in state.messages. Pointer pixels go through pointAt first,
 * which records the pane and the cell under them; paintAt and pointerReadout then work from those
 * recorded values. Edits and file reading are passed on to state.model, which keeps the spectrum
 * in step.
 */
#include "EXPLORER_COMMANDS.h"

#include <cmath>
#include <cstdio>

#include "EXPLORER_KEYS.h"
#include "READOUT.h"
#include "SAVED_VIEWS.h"

namespace {
const size_t kKeptMessages = 8;
const VIEW kSpectrumViews[] = {VIEW::MAGNITUDE, VIEW::PHASE, VIEW::REAL, VIEW::IMAGINARY};
}  // namespace

void say(EXPLORER_STATE& state, const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Flushed at once, so the line also shows when the output goes to a pipe or a file.
  std::fflush(stdout);
  state.messages.push_back(line);
  // The oldest line goes first: with eight kept, a ninth message drops the first.
  while (state.messages.size() > kKeptMessages) {
    state.messages.pop_front();
  }
}

void setSpectrumView(EXPLORER_STATE& state, VIEW view) {
  state.spectrumView = view;
  say(state, std::string(" Spectrum pane: ") + viewInfo(view).name);
}

void nextSpectrumView(EXPLORER_STATE& state) {
  const int count = sizeof(kSpectrumViews) / sizeof(kSpectrumViews[0]);
  int at = 0;
  // A view missing from the table leaves `at` at 4, and (4 + 1) % 4 then picks PHASE; from
  // IMAGINARY, (3 + 1) % 4 wraps round to MAGNITUDE.
  while (at < count && kSpectrumViews[at] != state.spectrumView) {
    at++;
  }
  setSpectrumView(state, kSpectrumViews[(at + 1) % count]);
}

// Cycles from each view's own map to GREY, up through the enumerators to DIVERGING, and back to
// the views' own. The increment relies on the COLORMAP values being consecutive, with GREY first
// and DIVERGING last.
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

void reloadPicture(EXPLORER_STATE& state) {
  std::string error;
  // A copy, because a successful load assigns the model's own file name while this one is still in
  // use for the message.
  const std::string name = state.model.fileName();
  if (state.model.load(name, error)) {
    say(state, " Read " + name + " again");
  } else {
    say(state, error);
  }
}

void saveShownViews(EXPLORER_STATE& state) {
  struct SAVE {
    VIEW view;
    COLORMAP map;
    const char* prefix;
  };
  // The two panes are saved with the map they are shown in, but the picture stays grey whatever
  // map is chosen.
  const SAVE saves[] = {
      {state.spaceView, mapForView(state.spaceView, state.mapGiven, state.map), "explorer_space_"},
      {state.spectrumView, mapForView(state.spectrumView, state.mapGiven, state.map),
       "explorer_spectrum_"},
      {VIEW::PICTURE, COLORMAP::GREY, "explorer_picture_"},
  };
  for (const SAVE& save : saves) {
    std::string name, error;
    // A failed file is reported and the loop goes on to the next, so lastSaved ends as the last
    // one that was written.
    if (keepViewFile(state.model, save.view, save.map, save.prefix, name, error)) {
      say(state, " Wrote " + name);
      state.lastSaved = name;
    } else {
      say(state, error);
    }
  }
}

std::string pointerReadout(const EXPLORER_STATE& state) {
  const EXPLORER_MODEL& model = state.model;
  // Rounded down, not cut towards zero: -0.3 becomes -1 and is refused below, where a plain cast
  // would give cell 0.
  const int x = static_cast<int>(std::floor(state.pointerX));
  const int y = static_cast<int>(std::floor(state.pointerY));
  if (state.pointerPane < 0 || x < 0 || y < 0 || x >= model.xRes() || y >= model.yRes()) {
    return "";
  }
  if (state.pointerPane == 0) {
    return describeCell(x, y, model.picture()(x, y));
  }
  return describeFrequency(frequencyReadout(model.spectrum(), x, y));
}

void printReadout(EXPLORER_STATE& state) {
  const std::string readout = pointerReadout(state);
  say(state, readout.empty() ? " Readout: the pointer is off the panes" : " Readout: " + readout);
}

void changeBrushRadius(EXPLORER_STATE& state, double factor) {
  // Held between 0.5 and 200 cells. Smaller undoes larger except at a limit: 200 stays 200 on the
  // way up, and the next step down gives 160.
  state.brushRadius = std::fmin(200.0, std::fmax(0.5, state.brushRadius * factor));
  char line[64];
  std::snprintf(line, sizeof(line), " Brush radius %.3g cells", state.brushRadius);
  say(state, line);
}

void changePaintValue(EXPLORER_STATE& state, float step) {
  // Rounding to tenths keeps repeated steps from drifting and pulls odd values onto the grid: 0.33
  // + 0.1 gives 0.4. The limits 0 and 1 are applied afterwards.
  const float value = std::round((state.paintValue + step) * 10.0f) / 10.0f;
  state.paintValue = std::fmin(1.0f, std::fmax(0.0f, value));
  char line[64];
  std::snprintf(line, sizeof(line), " Paint value %.2g", state.paintValue);
  say(state, line);
}

void pointAt(EXPLORER_STATE& state, int px, int py) {
  // Cleared first, so a pixel outside both panes leaves -1. pointerX and pointerY then keep their
  // old values, so check pointerPane before using them.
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

bool paintAt(EXPLORER_STATE& state, int px, int py) {
  pointAt(state, px, py);
  if (state.pointerPane != 0) {
    return false;
  }
  // the brush is centred on the cell under the pointer
  const double cx = std::floor(state.pointerX) + 0.0;
  const double cy = std::floor(state.pointerY) + 0.0;
  // True only when a cell really took a new value; holding the brush still over painted cells
  // gives false.
  return state.model.paint(cx, cy, state.brushRadius, state.paintValue);
}

// Returns false for a key it does not handle and leaves the state alone. Keys are case sensitive;
// keep the cases in step with the table that keyHelpText prints.
bool runKey(EXPLORER_STATE& state, unsigned char key) {
  switch (key) {
    case '?':
      // Printed directly and not through say, so the long table does not push out the kept
      // messages.
      std::printf("%s", keyHelpText().c_str());
      std::fflush(stdout);
      return true;
    case 'q':
      state.quit = true;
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
      state.panelShown = !state.panelShown;
      say(state, state.panelShown ? " Panel shown" : " Panel hidden");
      return true;
    case 'r':
      reloadPicture(state);
      return true;
    case 'w':
      saveShownViews(state);
      return true;
    default:
      return false;
  }
}
