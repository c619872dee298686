// The explorer's commands over the frames of a stack: opening the stack,
// showing a frame, stepping, playing and pausing. Each reports what it did
// as console lines (say, EXPLORER_COMMANDS.h); playback's frames pass
// quietly.
#ifndef STACK_COMMANDS_H
#define STACK_COMMANDS_H

#include <string>
#include <vector>

#include "EXPLORER_SESSION.h"

// Opens the files as a stack (FIELD_STACK) and shows frame `first`; false
// with a message naming the file that cannot be read, or the frame that the
// stack lacks. The model gets the stack's frame count.
bool openStack(EXPLORER_SESSION& session, const std::vector<std::string>& files, int first,
               std::string& error);

// The stack's frames, 1 for a picture alone.
int frameCount(const EXPLORER_SESSION& session);

// Shows frame k and puts its profile in the spectrogram; false with a
// message (said, playback paused) when it cannot be read: the frame shown
// stays. `quiet`: no line when it works.
bool showFrame(EXPLORER_SESSION& session, int k, bool quiet = false);
// One frame on (steps 1) or back (-1), going round at the ends.
void stepFrame(EXPLORER_SESSION& session, int steps);
void togglePlayback(EXPLORER_SESSION& session);
// Within kLowestFramesPerSecond and kHighestFramesPerSecond.
void setFramesPerSecond(EXPLORER_SESSION& session, double fps);
// Playback's next frame, quietly; false when not playing, or while a reader
// still has the next frame in hand (the caller tries again shortly).
bool playbackTick(EXPLORER_SESSION& session);

// " Frame 3 of 12: name" as the console and the panel say it.
std::string describeFrame(const EXPLORER_SESSION& session);

#endif
