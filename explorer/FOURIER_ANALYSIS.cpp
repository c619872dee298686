/*
 * Prepares a field for the Fourier transform in the way an ANALYSIS asks for (as it is, windowed,
 * or its periodic part) and makes the views of those prepared fields. The analyser keeps its
 * working cells and decomposition as members, so each call overwrites what the previous one left
 * there.
 */
#include "FOURIER_ANALYSIS.h"

#include <cassert>

std::string ANALYSIS::name() const {
  switch (kind) {
    case ANALYSIS_KIND::NONE:
      return "none";
    case ANALYSIS_KIND::WINDOW:
      return window.name();
    case ANALYSIS_KIND::PERIODIC_SMOOTH:
      return "periodic-smooth";
  }
  return "";
}

void FOURIER_ANALYSER::analyse(const FIELD_2D& f, const ANALYSIS& analysis, REAL_FFT& out) {
  switch (analysis.kind) {
    case ANALYSIS_KIND::NONE:
      out.forward(f);
      return;
    case ANALYSIS_KIND::WINDOW:
      windowedField(f, analysis.window, _cells);
      out.forward(_cells.data(), f.xRes(), f.yRes());
      return;
    case ANALYSIS_KIND::PERIODIC_SMOOTH:
      // Must come before periodic() is read below, which returns the result of this decomposition.
      _decomposition.decompose(f);
      out.forward(_decomposition.periodic().data(), f.xRes(), f.yRes());
      return;
  }
}

namespace {

FIELD_2D fieldOf(const std::vector<double>& cells, int xRes, int yRes) {
  // The copy runs over the cells' count, so a mismatch would write outside the field; the assert
  // checks this in debug builds only.
  assert(cells.size() == static_cast<size_t>(xRes) * yRes);
  FIELD_2D out(xRes, yRes);
  for (size_t i = 0; i < cells.size(); i++) {
    out[static_cast<int>(i)] = static_cast<float>(cells[i]);
  }
  return out;
}

}  // namespace

void windowedView(const FIELD_2D& f, const ANALYSIS& analysis, FIELD_2D& out, VIEW_RANGE& range) {
  std::vector<double> cells;
  if (analysis.kind == ANALYSIS_KIND::WINDOW) {
    windowedField(f, analysis.window, cells);
  } else {
    // Without a window, the centred field is shown, for the periodic-smooth kind too.
    centredField(f, cells);
  }
  // Scaled by the largest magnitude of f itself, not of the windowed cells, so the window's
  // damping stays visible.
  signedView(fieldOf(cells, f.xRes(), f.yRes()), largestMagnitude(f), out, range);
}

void periodicView(const PERIODIC_SMOOTH& decomposition, const FIELD_2D& f, bool rawField,
                  FIELD_2D& out, VIEW_RANGE& range) {
  pictureView(decomposition.periodicField(), rawField, f, out, range);
}

void smoothView(const PERIODIC_SMOOTH& decomposition, const FIELD_2D& f, FIELD_2D& out,
                VIEW_RANGE& range) {
  // On the scale of f as well, so a small smooth part looks small.
  signedView(decomposition.smoothField(), largestMagnitude(f), out, range);
}
