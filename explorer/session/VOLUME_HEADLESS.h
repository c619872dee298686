// The headless run of a volume or a vector field: --volume --profile writes
// the shell profile of a volume (a file a volume, or one file with a frame
// column, for a stack of volumes, as fieldspectrum writes them);
// --energy-spectrum the kinetic energy spectrum of a vector field, with its
// solenoidal and compressive parts: of 2-D frames for two components, of a
// volume for three (or --volume). The work is the spectral library's
// (FILE_SPECTRA.h), the CSV files those of SPECTRUM_CSV.h.
#ifndef VOLUME_HEADLESS_H
#define VOLUME_HEADLESS_H

#include "EXPLORER_OPTIONS.h"

// Whether the command line asks for this run rather than the 2-D one.
bool isVolumeRun(const EXPLORER_OPTIONS& options);

// The program's exit status: 0 when every file was written, 1 otherwise,
// with the message on standard output.
int runVolumeHeadless(const EXPLORER_OPTIONS& options);

#endif
