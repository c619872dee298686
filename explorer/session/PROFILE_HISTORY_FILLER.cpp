/*
 * Searches the stack forward from the frame shown for one whose profile is missing, and does at
 * most one such frame a call, keeping its buffers between calls.
 */
#include "PROFILE_HISTORY_FILLER.h"

#include "MISSING_CELLS.h"

bool PROFILE_HISTORY_FILLER::fillOne(EXPLORER_SESSION& session) {
  if (!session.stack) {
    return false;
  }
  const PROFILE_HISTORY& spectrogram = session.model.spectrogram();
  const int frames = session.stack->frames();
  for (int step = 1; step < frames; step++) {
    // Wraps round the end: with 5 frames and frame 3 shown, the order is 4, 0, 1, 2.
    const int k = (session.model.frame() + step) % frames;
    if (spectrogram.known(k) || session.model.paintedCells(k) > 0 || _unreadable.count(k) > 0) {
      continue;
    }
    LOADED_FIELD field;
    std::string error;
    if (!session.stack->readNow(k, field, error)) {
      _unreadable.insert(k);  // said when the frame is shown
      // Still true: other frames may remain.
      return true;
    }
    const FIELD_2D* input = &field.cells;
    if (field.info.missingCells > 0) {
      fillMissingCells(field.cells, _filled);
      input = &_filled;
    }
    _analyser.analyse(*input, session.model.analysis(), _spectrum);
    session.model.setFrameProfile(k, _profiler.profile(_spectrum, session.model.profileCellSize()));
    return true;
  }
  return false;
}
