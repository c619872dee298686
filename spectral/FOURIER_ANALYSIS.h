// The analysis setting of the spectrum views and the profile: none (the
// picture's own transform F = FFT(f)), a window (FFT(f_w), f_w the centred
// field times the window, DATA_WINDOW.h) or the periodic plus smooth
// decomposition (FFT(p), PERIODIC_SMOOTH.h). FOURIER_ANALYSER turns a
// picture into its analysed spectrum G, keeping its buffers and plans from
// one edit to the next.
#ifndef FOURIER_ANALYSIS_H
#define FOURIER_ANALYSIS_H

#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "PERIODIC_SMOOTH.h"
#include "REAL_FFT.h"
#include "DATA_WINDOW.h"

enum class ANALYSIS_KIND { NONE, WINDOW, PERIODIC_SMOOTH };

struct ANALYSIS {
  ANALYSIS_KIND kind = ANALYSIS_KIND::NONE;
  DATA_WINDOW window;  // read only when kind is WINDOW

  static ANALYSIS none() { return ANALYSIS(); }
  static ANALYSIS windowed(const DATA_WINDOW& window) {
    ANALYSIS a;
    a.kind = ANALYSIS_KIND::WINDOW;
    a.window = window;
    return a;
  }
  static ANALYSIS periodicSmooth() {
    ANALYSIS a;
    a.kind = ANALYSIS_KIND::PERIODIC_SMOOTH;
    return a;
  }

  // "none", the window's name ("hann", "tukey:0.5", ...) or "periodic-smooth".
  std::string name() const;

  bool operator==(const ANALYSIS& o) const {
    return kind == o.kind && (kind != ANALYSIS_KIND::WINDOW || window == o.window);
  }
  bool operator!=(const ANALYSIS& o) const { return !(*this == o); }
};

class FOURIER_ANALYSER {
 public:
  // The analysed spectrum G of picture f into `out`: FFT(f) without
  // analysis, FFT(f_w) under a window, FFT(p) under periodic-smooth.
  void analyse(const FIELD_2D& f, const ANALYSIS& analysis, REAL_FFT& out);

 private:
  PERIODIC_SMOOTH _decomposition;
  std::vector<double> _cells;
};

#endif
