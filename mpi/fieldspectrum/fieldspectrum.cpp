// fieldspectrum: the radially averaged power spectrum of a field file, or
// the kinetic energy spectrum of a vector field with its solenoidal and
// compressive parts, as CSV, over the ranks of an MPI run (mpirun -np P
// fieldspectrum ...; one rank, without mpirun, works too). Wrong input stops
// every rank with status 1 (2 for a command line that cannot be run), rank 0
// saying why.
#include <mpi.h>

#include <cstdio>
#include <string>

#include "SCIENTIFIC_FORMATS.h"
#include "SPECTRUM_LIVE.h"
#include "SPECTRUM_OPTIONS.h"
#include "SPECTRUM_RUN.h"

int main(int argc, char** argv) {
  // FFTW's threads never call MPI: only the main thread does
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  addScientificFormats();

  SPECTRUM_OPTIONS options;
  std::string error;
  int status = 0;
  if (!parseSpectrumOptions(argc, argv, options, error)) {
    status = 2;
  } else if (options.help) {
    if (rank == 0) {
      std::fputs(spectrumHelp().c_str(), stdout);
    }
  } else {
    std::string written;
    const bool done = options.live.empty()
                          ? runSpectrum(MPI_COMM_WORLD, options, written, error)
                          : followLiveSpectrum(MPI_COMM_WORLD, options, written, error);
    if (!done) {
      status = 1;
    } else if (rank == 0) {
      std::printf("fieldspectrum: wrote %s\n", written.c_str());
    }
  }
  if (status != 0 && rank == 0) {
    std::fprintf(stderr, "fieldspectrum:%s\n", error.c_str());
  }
  MPI_Finalize();
  return status;
}
