// FFTW wisdom for the transforms of FIELD_2D_FFT. The transform plans with
// FFTW_ESTIMATE and never measures at start-up, but FFTW then takes a better
// plan from wisdom where it has one: the system's (/etc/fftw/wisdom) and the
// project's own file "fieldviewer.wisdom" in the working directory, which the companion command
// fieldviewer-wisdom makes in a separate, explicit step for given picture sizes.
#ifndef FFTW_WISDOM_H
#define FFTW_WISDOM_H

#include <fftw3.h>

// The project's wisdom file, read from and written to the working directory.
extern const char* const kWisdomFileName;

// Imports the system's wisdom and kWisdomFileName, once per process; a file
// that is missing is no error, one that FFTW cannot read is ignored with one
// line on standard output.
void importWisdomOnce();

// The inverse plan FIELD_2D_FFT makes for an xRes by yRes field, here so
// that the wisdom command plans exactly the same problem: the complex
// inverse transform out of place over buffers from fftw_malloc. The forward
// plans are FORWARD_PLAN_2D's.
fftw_plan planInverse(int xRes, int yRes, fftw_complex* frequency, fftw_complex* spatial,
                      unsigned flags);

#endif
