// FRAME_PACER: real-time pacing of a recording in slots of 1/30 s counted from
// its start on a monotonic clock. A frame is due when the clock has reached a
// slot later than the last frame taken; a frame lasts until the slot of the
// next one, so a movie made of the taken frames plays as long as the recording
// ran, however fast or slowly frames were drawn. It also counts the slots
// whose frame could not be taken ("dropped"): each such slot extends the
// previous frame by one slot.
#pragma once

#include <cstdint>
#include <vector>

class FRAME_PACER {
 public:
  static constexpr int kSlotsPerSecond = 30;

  // Begins counting slots at `now` (seconds); forgets everything earlier.
  void start(double now);

  // The slot `now` lies in: 0 for the first 1/30 s after start. A time a hair
  // below a slot boundary (floating-point rounding of k / rate) counts as on it.
  int64_t slotAt(double now) const;

  // The slot due at `now`, or -1 when a frame was already taken in it.
  int64_t dueSlot(double now) const;

  // A frame is taken in `slot` (from dueSlot).
  void taken(int64_t slot);
  // The frame of `slot` (from dueSlot) could not be taken. Asking again in the
  // same slot may still take it; the slot counts as dropped once it has passed
  // without a frame.
  void blocked(int64_t slot);

  // Dropped slots up to `now`.
  int64_t dropped(double now) const;

  // The recording's length in slots at `now`, rounded to the nearest slot.
  int64_t lengthAt(double now) const;

  // How long each taken frame lasts, given the slot each was taken in (in
  // order) and the recording's length in slots: the first frame covers the
  // start, each one lasts until the next, the last until the end (at least
  // one slot). The durations add up to `length` when every frame began before it.
  static std::vector<uint32_t> durations(const std::vector<int64_t>& takenSlots, int64_t length);

 private:
  double _start = 0.0;
  int64_t _lastTaken = -1;
  int64_t _blockedSlot = -1;  // a slot found blocked and not (yet) taken
  int64_t _dropped = 0;       // dropped slots before _blockedSlot
};
