// The analysis setting (a window or periodic-smooth) on a volume in the
// explorer's session: the slices' spectrum planes and the shell profile
// shown are those of the analysed volume, in 3-D as the headless --profile
// run has them (VOLUME_ANALYSIS.h); the filter still weighs the plain
// transform, as on a 2-D field.
#ifndef VOLUME_SESSION_ANALYSIS_H
#define VOLUME_SESSION_ANALYSIS_H

#include "EXPLORER_SESSION.h"
#include "FOURIER_ANALYSIS.h"
#include "VOLUME_STATE.h"

// The spectrum whose planes are shown: the plain transform without
// analysis, else the analysed one.
const REAL_FFT_3D& shownSpectrum(const VOLUME_STATE& v);

// The analysed spectrum (when v.analysis is one) and the shell profile
// shown, of v.field whose plain transform v.spectrum holds.
void analyseVolume(VOLUME_STATE& v);

// Takes `analysis` for the open volume: its planes and profile again, and
// the profiles of a stack's other volumes forgotten, to be made under it.
void setVolumeAnalysis(EXPLORER_SESSION& session, const ANALYSIS& analysis);

#endif
