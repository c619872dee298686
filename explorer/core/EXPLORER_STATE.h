// EXPLORER_STATE: everything the explorer's window shows, in one place. The
// callbacks change it (through the commands of EXPLORER_COMMANDS.h) and ask
// for a redraw; the display draws from it.
#ifndef EXPLORER_STATE_H
#define EXPLORER_STATE_H

#include <deque>
#include <memory>
#include <string>

#include "COLORMAP.h"
#include "EXPLORER_MODEL.h"
#include "EXPLORER_OPTIONS.h"
#include "FIELD_STACK.h"
#include "LIVE_FEED.h"
#include "PANE_LAYOUT.h"
#include "PASS_MASK.h"
#include "REALTIME_RECORDER.h"
#include "VIEW_NAMES.h"

struct EXPLORER_STATE {
  EXPLORER_MODEL model;
  std::string programPath;
  // --live: the stream whose frames the model shows
  LIVE_FEED live;

  // the stack whose frame the model shows; null for a picture alone
  std::unique_ptr<FIELD_STACK> stack;
  bool playing = false;  // space: the frames follow one another, looping
  double framesPerSecond = kDefaultFramesPerSecond;

  VIEW spaceView = VIEW::PICTURE;
  VIEW spectrumView = VIEW::MAGNITUDE;
  // false: each view its own map; true: `map` for every pane
  bool mapGiven = false;
  COLORMAP map = COLORMAP::GREY;

  double brushRadius = 2;
  float paintValue = 1;
  MASK_BRUSH maskBrush;
  std::string maskFile = "mask.png";

  CAMERA camera;
  bool panelShown = true;

  int windowWidth = 1280;
  int windowHeight = 760;

  // the pointer: pane 0 or 1 under it, -1 for neither; its cell there
  int pointerPane = -1;
  double pointerX = 0;
  double pointerY = 0;

  // console lines, the latest last, as the panel shows them
  std::deque<std::string> messages;
  std::string lastSaved;

  // `m`: the window recorded as a movie in real time
  REALTIME_RECORDER recorder;
  std::string lastRecording;

  bool quit = false;

  // what the panes show, as the display last computed it
  VIEW_RANGE spaceRange;
  VIEW_RANGE spectrumRange;
};

#endif
