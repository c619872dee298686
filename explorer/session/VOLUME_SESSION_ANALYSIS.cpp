/*
 * Chooses whether an open volume shows its plain or its analysed spectrum, and remakes the profile
 * from that one when the setting changes.
 */
#include "VOLUME_SESSION_ANALYSIS.h"

#include "SHELL_PROFILE.h"

const REAL_FFT_3D& shownSpectrum(const VOLUME_STATE& v) {
  return v.analysis.kind == ANALYSIS_KIND::NONE ? v.spectrum : v.analysed;
}

void analyseVolume(VOLUME_STATE& v) {
  if (v.analysis.kind != ANALYSIS_KIND::NONE) {
    v.analyser.analyse(v.field, v.analysis, v.analysed);
  }
  v.profile = shellProfile(shownSpectrum(v));
}

void setVolumeAnalysis(EXPLORER_SESSION& session, const ANALYSIS& analysis) {
  VOLUME_STATE& v = *session.volume;
  if (analysis == v.analysis) {
    return;
  }
  v.analysis = analysis;
  if (analysis.kind == ANALYSIS_KIND::NONE) {
    v.analysed = REAL_FFT_3D();  // its memory back
  }
  analyseVolume(v);
  // The old profiles were made under another setting; the open volume's new one goes back in at
  // once.
  v.history.reset(v.history.frames());
  v.history.setProfile(v.volume, v.profile);
  v.revision++;
}
