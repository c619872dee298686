// TRANSFORM_WHILE_READING: a field reader's rows observer that begins a
// REAL_FFT's forward transform while the field is read, each row transformed
// by the thread that read it (REAL_FFT::startRows). After a read that
// succeeded, finish() completes the transform from the field read; began()
// says whether the reader showed any rows at all.
#ifndef TRANSFORM_WHILE_READING_H
#define TRANSFORM_WHILE_READING_H

#include "FIELD_FILE.h"
#include "REAL_FFT.h"

class TRANSFORM_WHILE_READING : public FIELD_ROWS_OBSERVER {
 public:
  explicit TRANSFORM_WHILE_READING(REAL_FFT& fft) : _fft(fft) {}

  void sized(int xRes, int yRes) override {
    _fft.startRows(xRes, yRes);
    _began = true;
  }
  void rowsRead(const FIELD_2D& cells, int first, int end) override {
    _fft.transformRows(cells, first, end);
  }

  // Whether the transform was begun (and the REAL_FFT's old one is gone).
  bool began() const { return _began; }
  // The whole forward transform of `cells`, the field that was read.
  void finish(const FIELD_2D& cells) { _fft.finishRows(cells); }

 private:
  REAL_FFT& _fft;
  bool _began = false;
};

#endif
