// The reader's side of a stream of slabs (FIELD_SLAB_STREAM.h): its sizes
// checked against the segment, the newest step every writer wrote taken
// under each writer's seqlock, and the writers that stopped told.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "FIELD_SLAB_STREAM.h"
#include "FIELD_STREAM.h"
#include "FIELD_STREAM_LAYOUT.h"

namespace {

// Copies the writers overwrote while they were taken before giving up for
// this call.
constexpr int WHOLE_STEP_ATTEMPTS = 16;

// The steady clock does not jump when the system time is set, which would otherwise make a writer
// look stalled or hide that it is.
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Tests a header that another process wrote before the reader relies on it. Each number is checked
// before it is used in the next sum, and segmentBytes is the segment's real size, against which
// the header's own statement is held.
bool FIELD_STREAM_READER::checkSlabLayout(const FIELD_STREAM_HEADER* header,
                                          unsigned long long segmentBytes, const std::string& what,
                                          std::string& error) const {
  if (segmentBytes < sizeof(FIELD_STREAM_HEADER) + sizeof(FIELD_SLAB_STREAM_SHAPE)) {
    error = what + " is too short for a stream of slabs";
    return false;
  }
  const auto* shape = reinterpret_cast<const FIELD_SLAB_STREAM_SHAPE*>(header + 1);
  const int xRes = header->xRes, yRes = header->yRes, zRes = shape->zRes;
  const int writers = shape->writers;
  if (header->headerBytes != sizeof(FIELD_STREAM_HEADER)) {
    error = what + ": its header is not of this version's size";
    return false;
  }
  if (xRes < 1 || yRes < 1 || zRes < 1 || xRes > FIELD_STREAM_SIDE_LIMIT ||
      yRes > FIELD_STREAM_SIDE_LIMIT || zRes > FIELD_STREAM_SIDE_LIMIT ||
      (long long)xRes * yRes * zRes > FIELD_SLAB_STREAM_CELL_LIMIT) {
    error = what + ": frame size " + std::to_string(xRes) + " x " + std::to_string(yRes) + " x " +
            std::to_string(zRes) + " is not possible";
    return false;
  }
  if (writers < 1 || writers > FIELD_SLAB_STREAM_MAX_WRITERS) {
    error = what + ": " + std::to_string(writers) + " writers is not possible";
    return false;
  }
  // The slot header must be exactly one FIELD_STREAM_SLOT per writer, because takeWholeStep()
  // steps over that many bytes to reach the cells.
  if (header->slotCount < 2 || header->slotCount > uint32_t(FIELD_STREAM_MAX_SLOTS) ||
      header->slotHeaderBytes != uint32_t(writers) * sizeof(FIELD_STREAM_SLOT)) {
    error = what + ": its slots are not possible";
    return false;
  }
  const long long cells = (long long)xRes * yRes * zRes;
  const uint64_t expected = fieldSlabSegmentBytes(cells, writers, int(header->slotCount));
  // Three sizes must agree: the one computed from the shape, the one the header states and the one
  // the segment has. Slot addresses computed later then stay inside the segment.
  if (header->slotStride != fieldSlabSlotStride(cells, writers) ||
      header->segmentBytes != expected || segmentBytes != expected) {
    error = what + ": its sizes disagree: " + std::to_string(header->slotCount) + " frames of " +
            std::to_string(cells) + " cells for " + std::to_string(writers) + " writers take " +
            std::to_string(expected) + " bytes, the segment has " + std::to_string(segmentBytes);
    return false;
  }
  return true;
}

// Finds the newest whole step, copies `cells` cells from cell `offset` of its frame, and keeps the
// copy only if no writer touched its part meanwhile. The caller must keep that range inside the
// frame. On false, frame, skipped and _lastFrame are unchanged, but `into` may hold a torn copy.
bool FIELD_STREAM_READER::takeWholeStep(float* into, long long offset, long long cells,
                                        long long& frame, long long& skipped) {
  const char* memory = static_cast<const char*>(_segment.memory);
  const size_t partBytes = size_t(_writers) * sizeof(FIELD_STREAM_SLOT);
  std::vector<uint64_t> before(static_cast<size_t>(_writers));
  for (int attempt = 0; attempt < WHOLE_STEP_ATTEMPTS; attempt++) {
    // The newest step that some slot holds whole: every writer's part
    // there of that step, none being written.
    long long newest = 0;
    int newestSlot = -1;
    for (int slot = 0; slot < _slots; slot++) {
      const auto* parts =
          reinterpret_cast<const FIELD_STREAM_SLOT*>(memory + _slotsOffset + slot * _slotStride);
      // A whole step has the same number in every part, so writer 0's part is enough to name the
      // candidate. With three writers, a slot holding 7, 7, 6 is not whole; if another holds 6, 6,
      // 6, step 6 is taken.
      const long long step = parts[0].frame.load(std::memory_order_acquire);
      bool whole = step > newest;
      for (int w = 0; whole && w < _writers; w++) {
        whole = (parts[w].sequence.load(std::memory_order_acquire) & 1) == 0 &&
                parts[w].frame.load(std::memory_order_acquire) == step;
      }
      if (whole) {
        newest = step;
        newestSlot = slot;
      }
    }
    // Nothing newer than the step last taken, so no step is handed out twice and there is no use
    // in trying again.
    if (newest <= _lastFrame) {
      return false;
    }
    const auto* parts = reinterpret_cast<const FIELD_STREAM_SLOT*>(memory + _slotsOffset +
                                                                   newestSlot * _slotStride);
    // A writer may have started on this slot since the scan, so the sequences are read afresh and
    // the step number tested once more. These are the values that the copy is judged by.
    bool whole = true;
    for (int w = 0; w < _writers; w++) {
      before[size_t(w)] = parts[w].sequence.load(std::memory_order_acquire);
      whole = whole && (before[size_t(w)] & 1) == 0 &&
              parts[w].frame.load(std::memory_order_relaxed) == newest;
    }
    if (!whole) {
      continue;
    }
    std::memcpy(into, reinterpret_cast<const char*>(parts) + partBytes + size_t(offset) * 4,
                size_t(cells) * 4);
    // Keeps the reads of the copy ahead of the second look at the sequences; without it a sequence
    // could be read early and miss a write that tore the copy.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Runs between the copy and its check, so a step published from within the hook into this slot
    // is noticed by the check below.
    if (_copyHook != nullptr) {
      _copyHook(_copyHookContext);
    }
    for (int w = 0; whole && w < _writers; w++) {
      whole = parts[w].sequence.load(std::memory_order_relaxed) == before[size_t(w)];
    }
    if (whole) {
      // Counts the steps passed over since the last one taken: after step 4, taking step 7 gives
      // 2. The first step taken gives 0, whatever its number.
      skipped = _lastFrame == 0 ? 0 : newest - _lastFrame - 1;
      frame = newest;
      _lastFrame = newest;
      return true;
    }
  }
  return false;
}

// Names the writer that holds the stream back, either dead or behind the others for at least
// stallMs. Stalls are timed from one call to the next, so it has to be called repeatedly to notice
// one. `stopped` is only written when a writer is found.
bool FIELD_STREAM_READER::stoppedWriter(STOPPED_WRITER& stopped, int stallMs) {
  if (_header == nullptr || _writers == 0 || ended()) {
    return false;
  }
  const auto* table = reinterpret_cast<const FIELD_SLAB_WRITER*>(
      static_cast<const char*>(_segment.memory) + sizeof(FIELD_STREAM_HEADER) +
      sizeof(FIELD_SLAB_STREAM_SHAPE));
  const long long now = nowMs();
  long long ahead = 0;
  std::vector<long long> steps(static_cast<size_t>(_writers));
  for (int w = 0; w < _writers; w++) {
    steps[size_t(w)] = table[w].newestStep.load(std::memory_order_acquire);
    ahead = std::max(ahead, steps[size_t(w)]);
    // The time kept is when this reader first saw the step, not when it was written, so a stall is
    // never counted as longer than the reader has watched it.
    if (steps[size_t(w)] != _seenSteps[size_t(w)]) {
      _seenSteps[size_t(w)] = steps[size_t(w)];
      _seenSinceMs[size_t(w)] = now;
    }
  }
  STOPPED_WRITER found;
  for (int w = 0; w < _writers; w++) {
    const long long step = steps[size_t(w)];
    const bool joined = table[w].joined.load(std::memory_order_acquire) != 0;
    // Dead means that the writer joined, did not mark its end, and yet its byte is no longer
    // locked. A writer that has not joined is not gone, but can count as stalled at step 0 once
    // others are ahead.
    const bool gone = joined && table[w].ended.load(std::memory_order_acquire) == 0 &&
                      !fieldStreamByteLocked(_segment.fd, w);
    // Being behind is required, so writers that all pause at the same step are not reported. With
    // steps 9, 9 and 6, and the 6 seen for 1200 ms, a stallMs of 1000 reports writer 2.
    const bool stalled = step < ahead && now - _seenSinceMs[size_t(w)] >= stallMs;
    // Of several stopped writers the one at the lowest step is told, since it limits the newest
    // whole step; at equal steps the lower number stays.
    if ((gone || stalled) && (found.writer < 0 || step < found.step)) {
      found.writer = w;
      found.step = step;
      found.gone = gone;
    }
  }
  if (found.writer < 0) {
    return false;
  }
  stopped = found;
  return true;
}
