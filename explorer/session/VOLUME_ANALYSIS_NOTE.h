// What a window or periodic-smooth does on a volume in the explorer's
// session: the slices' spectrum planes and the shell profile shown stay
// those of the volume as read (the analysed shell profile is the headless
// --profile run's), so choosing one says so on the console instead of
// seeming to work.
#ifndef VOLUME_ANALYSIS_NOTE_H
#define VOLUME_ANALYSIS_NOTE_H

#include "EXPLORER_SESSION.h"
#include "FOURIER_ANALYSIS.h"

// The line said when `analysis` is chosen on a volume.
extern const char* const kVolumeAnalysisNote;

// Says kVolumeAnalysisNote when a volume is open and `analysis` is a window
// or periodic-smooth; nothing otherwise.
void noteAnalysisOnVolume(EXPLORER_SESSION& session, const ANALYSIS& analysis);

#endif
