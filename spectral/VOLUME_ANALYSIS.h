// The analysis setting of FOURIER_ANALYSIS.h on volumes: VOLUME_ANALYSER
// turns a volume f into its analysed spectrum G, FFT(f) without analysis,
// FFT(f_w) under a window (VOLUME_WINDOW.h) or FFT(p) under
// periodic-smooth (PERIODIC_SMOOTH_3D.h), keeping its buffers and plans
// from one call of a size to the next.
#ifndef VOLUME_ANALYSIS_H
#define VOLUME_ANALYSIS_H

#include <vector>

#include "FIELD_3D.h"
#include "FOURIER_ANALYSIS.h"
#include "PERIODIC_SMOOTH_3D.h"
#include "REAL_FFT_3D.h"

class VOLUME_ANALYSER {
 public:
  void analyse(const FIELD_3D& f, const ANALYSIS& analysis, REAL_FFT_3D& out);

 private:
  PERIODIC_SMOOTH_3D _decomposition;
  std::vector<double> _cells;
};

#endif
