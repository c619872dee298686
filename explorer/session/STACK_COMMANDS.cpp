/*
 * Opens a stack, moves between its frames and paces its playback. Stepping and playback both work
 * out a frame index and pass it to showFrame, which fetches the frame, puts it in the model and
 * pauses playback when the read fails. An open volume is looked at before the stack, since its
 * volumes then count as the frames.
 */
#include "STACK_COMMANDS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SESSION_MESSAGES.h"
#include "EXPLORER_MEMORY.h"
#include "SCIENTIFIC_FORMATS.h"
#include "VOLUME_SESSION.h"

// Works on a local stack until the first frame has been read, so a failure leaves the session's
// stack and model as they were.
bool openStack(EXPLORER_SESSION& session, const std::vector<std::string>& files, int first,
               std::string& error) {
  addScientificFormats();
  auto stack = std::make_unique<FIELD_STACK>();
  FIELD_STACK_OPTIONS options;
  options.bytesPerCell = windowBytesPerCell();
  if (!stack->open(files, error, options)) {
    return false;
  }
  if (first < 0 || first >= stack->frames()) {
    error = " There is no frame " + std::to_string(first) + ": the stack has frames 0 to " +
            std::to_string(stack->frames() - 1);
    return false;
  }
  std::shared_ptr<const LOADED_FIELD> field;
  if (!stack->frame(first, field, error)) {
    return false;
  }
  session.model.setFrameCount(stack->frames());
  session.model.showFrame(*field, first, stack->frameName(first));
  // Moved last, because the calls above still use `stack`, which is null afterwards.
  session.stack = std::move(stack);
  return true;
}

int frameCount(const EXPLORER_SESSION& session) {
  if (session.volume) {  // a stack of volumes: a volume a frame of time
    return session.volume->layout.volumes;
  }
  return session.stack ? session.stack->frames() : 1;
}

// Frames count from 0, so the last of 12 reads "Frame 11 of 12".
std::string describeFrame(const EXPLORER_SESSION& session) {
  const int k = session.model.frame();
  return " Frame " + std::to_string(k) + " of " + std::to_string(frameCount(session)) + ": " +
         (session.stack ? session.stack->frameName(k) : session.model.fileName());
}

bool showFrame(EXPLORER_SESSION& session, int k, bool quiet) {
  if (session.volume) {  // a stack of volumes: volume k
    const VOLUME_STATE& v = *session.volume;
    // Asking for the volume already shown returns false without opening it again.
    return k != v.volume && openVolume(session, std::string(v.fileName), v.layout, k);
  }
  if (!session.stack) {
    say(session, " A single picture: it has no other frame");
    return false;
  }
  std::shared_ptr<const LOADED_FIELD> field;
  std::string error;
  if (!session.stack->frame(k, field, error)) {
    // Without this pause, playbackTick would try the same unreadable frame on each call and repeat
    // the message.
    session.playing = false;
    say(session, error);
    return false;
  }
  session.model.showFrame(*field, k, session.stack->frameName(k));
  // the spectrogram's column of this frame, even when keys pass it before
  // the window draws it (the panel's plot asks for the profile anyway)
  session.model.profile();
  if (!quiet) {
    say(session, describeFrame(session));
  }
  return true;
}

void stepFrame(EXPLORER_SESSION& session, int steps) {
  const int frames = frameCount(session);
  // The remainder of a negative number is negative in C++, hence the second step: from frame 0 of
  // 12, one back gives -1, then 11. One on from frame 11 gives 0. A single picture gives 0 too,
  // and showFrame then says it has no other frame.
  showFrame(session, ((session.model.frame() + steps) % frames + frames) % frames);
}

void togglePlayback(EXPLORER_SESSION& session) {
  if (session.volume) {
    say(session, " A volume does not play: < and > step through a stack of volumes");
    return;
  }
  if (!session.stack) {
    say(session, " A single picture: there are no frames to play");
    return;
  }
  session.playing = !session.playing;
  char line[96];
  if (session.playing) {
    std::snprintf(line, sizeof(line), " Playing at %.3g frames a second", session.framesPerSecond);
  } else {
    std::snprintf(line, sizeof(line), " Paused at frame %d", session.model.frame());
  }
  say(session, line);
}

void setFramesPerSecond(EXPLORER_SESSION& session, double fps) {
  // A rate outside the limits becomes the nearest limit; 0 or a negative rate becomes the lowest,
  // provided that limit is positive.
  session.framesPerSecond =
      std::min(kHighestFramesPerSecond, std::max(kLowestFramesPerSecond, fps));
}

bool playbackTick(EXPLORER_SESSION& session) {
  if (!session.playing || !session.stack) {
    return false;
  }
  // Goes round to frame 0 after the last, so playback loops until paused.
  const int next = (session.model.frame() + 1) % frameCount(session);
  if (session.stack->reading(next)) {
    return false;  // the window stays responsive while a reader has it in hand
  }
  return showFrame(session, next, true);
}
