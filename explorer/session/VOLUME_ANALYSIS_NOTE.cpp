/*
 * Says a fixed line when an analysis other than NONE is picked while a volume is open, and stays
 * silent otherwise.
 */
#include "VOLUME_ANALYSIS_NOTE.h"

#include "SESSION_MESSAGES.h"

const char* const kVolumeAnalysisNote =
    " Windows apply to a volume only in a headless --profile run: the spectrum planes and the "
    "shell profile shown are of the volume as read";

void noteAnalysisOnVolume(EXPLORER_SESSION& session, const ANALYSIS& analysis) {
  if (session.volume && analysis.kind != ANALYSIS_KIND::NONE) {
    say(session, kVolumeAnalysisNote);
  }
}
