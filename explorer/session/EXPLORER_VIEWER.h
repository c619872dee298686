// EXPLORER_VIEWER: what belongs to one front end of a session rather than to
// the session: its camera over the panes, its size, whether its panel is
// shown, and its pointer. Two front ends on one session each have their own.
#ifndef EXPLORER_VIEWER_H
#define EXPLORER_VIEWER_H

#include "PANE_LAYOUT.h"

struct EXPLORER_VIEWER {
  CAMERA camera;
  bool panelShown = true;

  int windowWidth = 1280;
  int windowHeight = 760;

  // the pointer: pane 0 or 1 under it, -1 for neither; its cell there
  int pointerPane = -1;
  double pointerX = 0;
  double pointerY = 0;
};

#endif
