// FFTW wisdom for the transforms of FIELD_2D_FFT. The transform plans with
// FFTW_ESTIMATE and never measures at start-up, but FFTW then takes a better
// plan from wisdom where it has one: the system's (/etc/fftw/wisdom, made
// with fftw-wisdom) and the project's own file "fieldviewer.wisdom" in the
// working directory, which the companion command fieldviewer-wisdom makes
// in a separate, explicit step for given picture sizes.
#ifndef FFTW_WISDOM_H
#define FFTW_WISDOM_H

#include <fftw3.h>

// The project's wisdom file, read from and written to the working directory.
extern const char* const kWisdomFileName;

// Imports the system's wisdom and kWisdomFileName, once per process; a file
// that is missing is no error, one that FFTW cannot read is ignored with one
// line on standard output.
void importWisdomOnce();

// The plans FIELD_2D_FFT makes for an xRes by yRes field, here so that the
// wisdom command plans exactly the same problems: the forward transform of
// real cells into the half spectrum in place in the frequency buffer (yRes
// rows of xRes / 2 + 1 elements, the cells before it in rows padded to as
// many doubles), and the complex inverse transform out of place, over
// buffers from fftw_malloc.
fftw_plan planForward(int xRes, int yRes, fftw_complex* frequency, unsigned flags);
fftw_plan planInverse(int xRes, int yRes, fftw_complex* frequency, fftw_complex* spatial,
                      unsigned flags);

#endif
