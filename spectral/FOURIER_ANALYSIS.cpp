/*
 * Chooses which field is transformed: the picture itself, its windowed copy, or its periodic part.
 * The copies live in _cells and _decomposition, which later calls reuse, so one analyser must not
 * serve two threads at once.
 */
#include "FOURIER_ANALYSIS.h"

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
      _decomposition.decompose(f);
      out.forward(_decomposition.periodic().data(), f.xRes(), f.yRes());
      return;
  }
}
