/*
 * Opens a stack of files and moves through its frames, by step, by number or by playback. The ways
 * of changing frame after opening go through showFrame, which fetches the frame from the stack,
 * gives it to the model and reports the outcome. A state without a stack is a single picture: it
 * counts as one frame and cannot step or play.
 */
#include "STACK_COMMANDS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_MEMORY.h"
#include "SCIENTIFIC_FORMATS.h"

bool openStack(EXPLORER_STATE& state, const std::vector<std::string>& files, int first,
               std::string& error) {
  addScientificFormats();
  // The stack is built in a local and moved into the state only after all the steps that can fail,
  // so a failed open leaves the earlier stack and picture in place.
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
  state.model.setFrameCount(stack->frames());
  state.model.showFrame(*field, first, stack->frameName(first));
  // The move comes last because it empties the local pointer, which the lines above still use.
  state.stack = std::move(stack);
  return true;
}

int frameCount(const EXPLORER_STATE& state) {
  return state.stack ? state.stack->frames() : 1;
}

std::string describeFrame(const EXPLORER_STATE& state) {
  const int k = state.model.frame();
  return " Frame " + std::to_string(k) + " of " + std::to_string(frameCount(state)) + ": " +
         (state.stack ? state.stack->frameName(k) : state.model.fileName());
}

bool showFrame(EXPLORER_STATE& state, int k, bool quiet) {
  if (!state.stack) {
    say(state, " A single picture: it has no other frame");
    return false;
  }
  std::shared_ptr<const LOADED_FIELD> field;
  std::string error;
  if (!state.stack->frame(k, field, error)) {
    // Stopping playback keeps a frame that cannot be read from being tried, and its message
    // repeated, at each tick. The model goes on showing the earlier frame.
    state.playing = false;
    say(state, error);
    return false;
  }
  state.model.showFrame(*field, k, state.stack->frameName(k));
  // the spectrogram's column of this frame, even when keys pass it before
  // the window draws it (the panel's plot asks for the profile anyway)
  state.model.profile();
  if (!quiet) {
    say(state, describeFrame(state));
  }
  return true;
}

void stepFrame(EXPLORER_STATE& state, int steps) {
  const int frames = frameCount(state);
  // The remainder in C++ keeps the sign, so the count is added and the remainder taken again: from
  // frame 2 of 10, a step of -5 gives -3, then 7. Adding the count only once would go wrong for
  // forward steps without the second remainder.
  showFrame(state, ((state.model.frame() + steps) % frames + frames) % frames);
}

void togglePlayback(EXPLORER_STATE& state) {
  // Without a stack playing stays as it is, so playbackTick has nothing to do.
  if (!state.stack) {
    say(state, " A single picture: there are no frames to play");
    return;
  }
  state.playing = !state.playing;
  char line[96];
  if (state.playing) {
    std::snprintf(line, sizeof(line), " Playing at %.3g frames a second", state.framesPerSecond);
  } else {
    std::snprintf(line, sizeof(line), " Paused at frame %d", state.model.frame());
  }
  say(state, line);
}

void setFramesPerSecond(EXPLORER_STATE& state, double fps) {
  // A rate outside the limits is moved to the nearest one. The order of the arguments matters for
  // NaN: std::max returns its first argument when the comparison fails, so NaN becomes the lowest
  // rate.
  state.framesPerSecond = std::min(kHighestFramesPerSecond, std::max(kLowestFramesPerSecond, fps));
}

bool playbackTick(EXPLORER_STATE& state) {
  if (!state.playing || !state.stack) {
    return false;
  }
  // After the last frame playback goes on from frame 0.
  const int next = (state.model.frame() + 1) % frameCount(state);
  if (state.stack->reading(next)) {
    return false;  // the window stays responsive while a reader has it in hand
  }
  // Quiet leaves out the line describing the frame, which would otherwise be said at each tick; a
  // read error is still said.
  return showFrame(state, next, true);
}
