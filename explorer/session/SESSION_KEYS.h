// The session's keys: a key typed in a front end runs the command the key
// table (EXPLORER_KEYS.h) gives it, on the session and on the front end's
// own viewer (pan and zoom reset, the panel shown or hidden), and says what
// changed, so that the front end redraws what it must.
#ifndef SESSION_KEYS_H
#define SESSION_KEYS_H

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

struct SESSION_CHANGES {
  bool known = false;     // the key means something
  bool views = false;     // what a pane shows: the model, the frame, a view, a map
  bool viewer = false;    // the front end's camera or panel
  bool messages = false;  // a line was said
  bool playback = false;  // playing or paused
  bool quit = false;      // the session ends
};

SESSION_CHANGES runKey(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, unsigned char key);

#endif
