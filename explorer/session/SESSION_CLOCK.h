// The session's work on a front end's timers, the same for every front end:
// the live stream looked at for a new frame every kLivePollMilliseconds, and
// the playback of a stack, a frame on each time one is due at the session's
// rate (a frame that comes late moves the next one's time rather than
// bringing a burst to catch up), and while paused the spectrogram's
// profiles of the frames not yet shown, one a tick, until all are known.
#ifndef SESSION_CLOCK_H
#define SESSION_CLOCK_H

#include <chrono>

#include "EXPLORER_SESSION.h"
#include "PROFILE_HISTORY_FILLER.h"

const unsigned kLivePollMilliseconds = 5;

// The newest frame of the live stream into the picture, and what became of
// its producer said; true when either happened.
bool pollLive(EXPLORER_SESSION& session);

struct PLAYBACK_TICK {
  unsigned waitMilliseconds = 0;  // until the next tick
  bool frameShown = false;
  bool profileFilled = false;  // a frame's profile came into the spectrogram
};

class PLAYBACK_CLOCK {
 public:
  PLAYBACK_TICK tick(EXPLORER_SESSION& session);

 private:
  std::chrono::steady_clock::time_point _due;
  PROFILE_HISTORY_FILLER _filler;
};

#endif
