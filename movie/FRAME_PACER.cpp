// Slot arithmetic of real-time recording.
#include "FRAME_PACER.h"

#include <cassert>
#include <cmath>

namespace {

// Frame times such as k / 60 s land a rounding error below a slot boundary;
// far less than this is a real time difference no clock distinguishes.
const double kBoundaryTolerance = 1e-6;

}  // namespace

void FRAME_PACER::start(double now) {
  _start = now;
  _lastTaken = -1;
  _blockedSlot = -1;
  _dropped = 0;
}

// Turns clock time into a slot number by flooring, after adding the tolerance: 0.03333333 s past
// start gives 0.9999999 slots, which counts as slot 1 and not 0. Times at or before the start give
// slot 0.
int64_t FRAME_PACER::slotAt(double now) const {
  const double slots = (now - _start) * kSlotsPerSecond;
  return slots <= 0.0 ? 0 : static_cast<int64_t>(std::floor(slots + kBoundaryTolerance));
}

int64_t FRAME_PACER::dueSlot(double now) const {
  const int64_t slot = slotAt(now);
  return slot > _lastTaken ? slot : -1;
}

void FRAME_PACER::taken(int64_t slot) {
  assert(slot > _lastTaken);
  // A block counts as a drop only when a later slot is taken: blocked(4) then taken(4) adds
  // nothing, blocked(4) then taken(5) adds one.
  if (_blockedSlot >= 0 && _blockedSlot < slot) {
    ++_dropped;
  }
  _blockedSlot = -1;
  _lastTaken = slot;
}

void FRAME_PACER::blocked(int64_t slot) {
  assert(slot > _lastTaken);
  if (_blockedSlot >= 0 && _blockedSlot < slot) {
    ++_dropped;
  }
  _blockedSlot = slot;
}

int64_t FRAME_PACER::dropped(double now) const {
  // The pending slot is added to the result without being stored, so asking repeatedly never
  // counts it twice.
  const bool blockedSlotPassed = _blockedSlot >= 0 && _blockedSlot < slotAt(now);
  return _dropped + (blockedSlotPassed ? 1 : 0);
}

int64_t FRAME_PACER::lengthAt(double now) const {
  const double slots = (now - _start) * kSlotsPerSecond;
  return slots <= 0.0 ? 0 : std::llround(slots);
}

std::vector<uint32_t> FRAME_PACER::durations(const std::vector<int64_t>& takenSlots,
                                             int64_t length) {
  std::vector<uint32_t> result;
  result.reserve(takenSlots.size());
  for (size_t k = 0; k < takenSlots.size(); ++k) {
    const int64_t begin = k == 0 ? 0 : takenSlots[k];
    const int64_t end = k + 1 < takenSlots.size() ? takenSlots[k + 1] : length;
    assert(k + 1 == takenSlots.size() || end > begin);
    // Slots {2, 5} with length 9 give 5 and 4. A last frame taken in slot 9 of length 9 still gets
    // 1.
    result.push_back(static_cast<uint32_t>(end > begin ? end - begin : 1));
  }
  return result;
}
