// The explorer tests' small lopsided picture (odd and not square: a flip
// or a transpose shows), loaded as a picture or as a raw field.
#ifndef LOPSIDED_PICTURE_H
#define LOPSIDED_PICTURE_H

#include "FIELD_FILE.h"
#include "fft_reference.h"

const int kLopsidedW = 37;
const int kLopsidedH = 23;

inline LOADED_FIELD lopsidedPicture(unsigned seed, bool picture = true) {
  LOADED_FIELD field;
  field.cells = lopsidedField(kLopsidedW, kLopsidedH, seed);
  field.info.picture = picture;
  return field;
}

#endif
