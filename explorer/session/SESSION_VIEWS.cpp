/*
 * Refreshes the two panes from the model, or leaves the whole job to the volume code when a volume
 * is open.
 */
#include "SESSION_VIEWS.h"
#include "VOLUME_SESSION.h"

VIEW paneViewOf(const EXPLORER_SESSION& session, int pane) {
  return pane == 0 ? session.spaceView : session.spectrumView;
}

bool updatePaneViews(EXPLORER_SESSION& session, const int* wantedLevels) {
  if (session.volume) {
    return updateVolumePanes(session);
  }
  bool changed = false;
  for (int pane = 0; pane < 2; pane++) {
    const int wanted = wantedLevels != nullptr ? wantedLevels[pane] : -1;
    // update() stands left of || so that it runs for both panes; the other way round, a change in
    // pane 0 would skip pane 1.
    changed = session.panes[pane].update(session.model, paneViewOf(session, pane), wanted,
                                         session.scale) ||
              changed;
  }
  return changed;
}
