/*
 * Adds one missing profile to the spectrogram at each call, so that a caller can spread the work
 * over idle moments. It searches onward from the frame shown, reads the first suitable frame,
 * fills its missing cells, analyses it with the model's own settings and hands the profile to the
 * model.
 */
#include "PROFILE_HISTORY_FILLER.h"

#include "MISSING_CELLS.h"

bool PROFILE_HISTORY_FILLER::fillOne(EXPLORER_STATE& state) {
  if (!state.stack) {
    return false;
  }
  const PROFILE_HISTORY& spectrogram = state.model.spectrogram();
  const int frames = state.stack->frames();
  // Starting at 1 leaves out the frame shown, and the remainder wraps: with 5 frames and frame 3
  // shown the order is 4, 0, 1, 2.
  for (int step = 1; step < frames; step++) {
    const int k = (state.model.frame() + step) % frames;
    if (spectrogram.known(k) || state.model.paintedCells(k) > 0 || _unreadable.count(k) > 0) {
      continue;
    }
    LOADED_FIELD field;
    std::string error;
    if (!state.stack->readNow(k, field, error)) {
      _unreadable.insert(k);  // said when the frame is shown
      // True although no profile was added, because other frames may remain; the next call skips
      // this one.
      return true;
    }
    const FIELD_2D* input = &field.cells;
    if (field.info.missingCells > 0) {
      fillMissingCells(field.cells, _filled);
      input = &_filled;
    }
    _analyser.analyse(*input, state.model.analysis(), _spectrum);
    state.model.setFrameProfile(k, _profiler.profile(_spectrum));
    return true;
  }
  return false;
}
