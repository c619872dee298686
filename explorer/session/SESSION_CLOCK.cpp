/*
 * Does the timed work of a session: polls the live stream without waiting, and on each playback
 * tick either shows a due frame or, while paused, fills in one profile. Each tick returns how long
 * to wait before the next.
 */
#include "SESSION_CLOCK.h"

#include <algorithm>
#include <string>
#include <vector>

#include "SESSION_MESSAGES.h"
#include "STACK_COMMANDS.h"

bool pollLive(EXPLORER_SESSION& session) {
  std::vector<std::string> lines;
  const bool frame = session.live.update(session.model, 0, lines);
  for (const std::string& line : lines) {
    say(session, " " + line);
  }
  return frame || !lines.empty();
}

PLAYBACK_TICK PLAYBACK_CLOCK::tick(EXPLORER_SESSION& session) {
  using CLOCK = std::chrono::steady_clock;
  const CLOCK::time_point now = CLOCK::now();
  const auto period = std::chrono::duration_cast<CLOCK::duration>(
      std::chrono::duration<double>(1.0 / session.framesPerSecond));
  PLAYBACK_TICK tick;
  tick.waitMilliseconds = 50;  // paused: a look a few times a second
  if (session.playing) {
    tick.waitMilliseconds = 0;
    if (now >= _due) {
      if (playbackTick(session)) {
        tick.frameShown = true;
        // At 25 frames a second the period is 40 ms. A frame 10 ms late keeps the rhythm (_due +
        // 40); one 100 ms late starts afresh from now.
        _due = now - _due > period ? now + period : _due + period;
      } else {
        tick.waitMilliseconds = 2;  // the next frame is still being read
      }
    }
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(_due - CLOCK::now()).count();
    tick.waitMilliseconds =
        std::max(tick.waitMilliseconds, static_cast<unsigned>(std::max(0LL, left)));
  } else {
    // Kept at the present, so playing again shows a frame at once.
    _due = now;
    if (_filler.fillOne(session)) {
      tick.profileFilled = true;
      tick.waitMilliseconds = 1;  // the next one soon: input comes between them
    }
  }
  return tick;
}
