// fieldspectrum --live NAME: following a live stream (FIELD_STREAM_READER,
// a FIELD_STREAM or a stream of slabs written by a simulation's ranks) and
// writing the profile of each whole step taken. Rank 0 follows the stream
// and tells the others what comes next; a volume's step is scattered to
// the ranks as slabs for its shell profile (MPI_SHELL_PROFILER), a 2-D
// step's profile is worked out on rank 0. The CSV is rewritten whole after
// each step (or a file written a step), so it always holds the last whole
// step taken, however the run ends.
#ifndef SPECTRUM_LIVE_H
#define SPECTRUM_LIVE_H

#include <mpi.h>

#include <string>

#include "SPECTRUM_OPTIONS.h"

// Collective. True on every rank when the stream ended (or --steps were
// taken) with at least one step written; false otherwise, with the
// message in `error` (on rank 0: which rank stopped publishing at which
// step, what was kept). `written` says, on rank 0, what was written.
bool followLiveSpectrum(MPI_Comm comm, const SPECTRUM_OPTIONS& options, std::string& written,
                        std::string& error);

#endif
