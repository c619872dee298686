// fieldspectrum's run on every rank of a communicator: the input described
// (every rank reads the header), the frames or volumes chosen, each rank's
// share read straight from the file and worked out, the bins gathered on
// rank 0, which writes the CSV beside its target and renames it. Every step
// ends in a collective agreement, so that wrong input or a failed read or
// write stops every rank with the same message, none left waiting.
//
// A 2-D frame is worked out whole by the rank it falls to (frame f to rank
// f mod P) with the one-machine spectral library; a volume is shared as
// slabs of planes over every rank (MPI_SHELL_PROFILER).
#ifndef SPECTRUM_RUN_H
#define SPECTRUM_RUN_H

#include <mpi.h>

#include <string>

#include "SPECTRUM_OPTIONS.h"

// Collective. True on every rank when the CSV was written; false on every
// rank otherwise, with the message (from whichever rank failed) in `error`.
// `written` says, on rank 0, what was written.
bool runSpectrum(MPI_Comm comm, const SPECTRUM_OPTIONS& options, std::string& written,
                 std::string& error);

#endif
