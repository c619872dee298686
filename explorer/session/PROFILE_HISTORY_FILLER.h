// PROFILE_HISTORY_FILLER: the profiles of the frames of a stack not yet shown,
// worked out one at a time in the window's idle moments, so that the
// spectrogram fills in without playing. A frame is read as its file holds it
// (FIELD_STACK::readNow, leaving what the stack reads ahead as it is),
// missing cells taken as the mean, analysed as the model analyses the frame
// shown, and its radial profile put in the model's spectrogram. Frames with
// painted cells are left to be shown: their profile comes with them.
#ifndef PROFILE_HISTORY_FILLER_H
#define PROFILE_HISTORY_FILLER_H

#include <set>

#include "EXPLORER_SESSION.h"
#include "FIELD_2D.h"
#include "FOURIER_ANALYSIS.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"

class PROFILE_HISTORY_FILLER {
 public:
  // Works out the profile of the first frame after the one shown that the
  // spectrogram lacks; false when there is none to work out. A frame that
  // cannot be read is passed by from then on.
  bool fillOne(EXPLORER_SESSION& session);

 private:
  FIELD_2D _filled;
  FOURIER_ANALYSER _analyser;
  REAL_FFT _spectrum;
  RADIAL_PROFILER _profiler;
  std::set<int> _unreadable;
};

#endif
