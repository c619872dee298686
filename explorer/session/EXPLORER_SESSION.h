// EXPLORER_SESSION: one explorer session, apart from any window, in one
// place: the model, where its picture comes from (a file, a stack, a live
// stream), the views its two panes show, the brushes, the messages and the
// recorder. Front ends (the GLUT window, a web page) each keep an
// EXPLORER_VIEWER of their own (EXPLORER_VIEWER.h), turn their events into
// the session's commands (SESSION_KEYS.h, EXPLORER_COMMANDS.h,
// POINTER_COMMANDS.h, STACK_COMMANDS.h) and draw what the session gives:
// its panes' views, the readout at a point, the panel's values below and
// the messages.
#ifndef EXPLORER_SESSION_H
#define EXPLORER_SESSION_H

#include <deque>
#include <memory>
#include <string>

#include "COLORMAP.h"
#include "EXPLORER_MODEL.h"
#include "EXPLORER_OPTIONS.h"
#include "FIELD_STACK.h"
#include "LIVE_FEED.h"
#include "PANE_VIEW.h"
#include "PASS_MASK.h"
#include "PROFILE_FIT.h"
#include "SPACE_SCALE.h"
#include "REALTIME_RECORDER.h"
#include "VIEW.h"
#include "VOLUME_STATE.h"

struct EXPLORER_SESSION {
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
  // the space views' display scale (SPACE_SCALE.h)
  SPACE_SCALE scale;
  // what the panes show (0 space, 1 spectrum), as last brought up to date
  PANE_VIEW panes[2];

  double brushRadius = 2;
  float paintValue = 1;
  MASK_BRUSH maskBrush;
  std::string maskFile = "mask.png";

  // console lines, the latest last, as the panel shows them, and how many
  // have been said in all
  std::deque<std::string> messages;
  long messagesSaid = 0;
  std::string lastSaved;

  // `m`: the window recorded as a movie in real time
  REALTIME_RECORDER recorder;
  std::string lastRecording;

  // the profile's power law fit and compensation (FIT_COMMANDS.h)
  PROFILE_FIT_SETTINGS profileFit;
  // the volume the panes show the slices of; null for 2-D fields
  std::unique_ptr<VOLUME_STATE> volume;

  bool quit = false;
};

#endif
