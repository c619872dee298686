/*
 * Chooses what the transform reads: the volume itself, the periodic part left in _decomposition,
 * or the windowed copy in _cells. Only the window case leaves the switch to reach the last
 * transform; the other two return after their own.
 */
#include "VOLUME_ANALYSIS.h"

#include "VOLUME_WINDOW.h"

void VOLUME_ANALYSER::analyse(const FIELD_3D& f, const ANALYSIS& analysis, REAL_FFT_3D& out) {
  switch (analysis.kind) {
    case ANALYSIS_KIND::NONE:
      out.forward(f);
      return;
    case ANALYSIS_KIND::WINDOW:
      windowedVolume(f, analysis.window, _cells);
      break;
    case ANALYSIS_KIND::PERIODIC_SMOOTH:
      _decomposition.decompose(f);
      out.forward(_decomposition.periodic().data(), f.xRes(), f.yRes(), f.zRes());
      return;
  }
  out.forward(_cells.data(), f.xRes(), f.yRes(), f.zRes());
}
