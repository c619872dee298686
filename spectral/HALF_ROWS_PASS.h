// HALF_ROWS_PASS: a pass over the stored rows of a half spectrum (REAL_FFT)
// over all cores that shows each row's squared magnitudes |F(k, l)|^2,
// k = 0 .. W / 2, to a visitor: work that reads every element can so share
// one read of the spectrum. The radial profile's pass can be shared this way
// (RADIAL_PROFILER::profile); visitHalfRows runs a pass for a visitor alone.
#ifndef HALF_ROWS_PASS_H
#define HALF_ROWS_PASS_H

#include <memory>

#include "REAL_FFT.h"

class HALF_ROWS_VISITOR {
 public:
  // What the visitor keeps for a band of rows while they are shown: made on
  // the thread that shows them and destroyed there after the band's last row.
  class BAND {
   public:
    virtual ~BAND() = default;
    // Row l, its squared magnitudes in norms[0 .. W / 2]. A band's rows come
    // in runs of consecutive rows, or of pairs of rows l and H - l.
    virtual void row(int l, const double* norms) = 0;
  };
  virtual ~HALF_ROWS_VISITOR() = default;
  // Called from several threads at once, each for a band of its own; every
  // row of the half spectrum goes to one band.
  virtual std::unique_ptr<BAND> band() = 0;
};

// The squared magnitudes of `count` elements, as std::norm gives them.
void halfRowNorms(const REAL_FFT::COMPLEX* row, int count, double* norms);

// Shows every stored row of the spectrum to the visitor once.
void visitHalfRows(const REAL_FFT& spectrum, HALF_ROWS_VISITOR& visitor);

#endif
