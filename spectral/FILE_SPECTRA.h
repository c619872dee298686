// The profile or energy spectrum of field files worked out on one machine:
// a 2-D frame of a stack, or a whole volume, read from the component files
// (VOLUME_FILE.h) and transformed here, into the bins the spectrum CSV
// files hold (SPECTRUM_CSV.h). fieldspectrum works out its 2-D frames with
// it (its volumes go over MPI); the explorer's headless run its volumes and
// vector fields too. The transforms and their plans are kept from one call
// to the next.
#ifndef FILE_SPECTRA_H
#define FILE_SPECTRA_H

#include <string>
#include <vector>

#include "FOURIER_ANALYSIS.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "REAL_FFT_3D.h"
#include "SPECTRUM_CSV.h"
#include "VECTOR_FIELD.h"
#include "VECTOR_SPECTRUM.h"
#include "VOLUME_ANALYSIS.h"
#include "VOLUME_FILE.h"

// What a cell of a volume costs while it is read and transformed: its
// float, and the padded doubles of FFTW's buffer.
const long long kSpectrumBytesPerCell = 16;

class FILE_SPECTRA {
 public:
  // `inputs`: one file for the profile, the 2 or 3 components for the
  // energy spectrum, all of `layout` (chooseSpectrumFrames). `volume`: a
  // frame number names a volume, else a 2-D frame. The profile of a volume
  // is of its spectrum analysed as `analysis` says (VOLUME_ANALYSIS.h).
  FILE_SPECTRA(std::vector<std::string> inputs, const VOLUME_FILE_LAYOUT& layout, bool volume,
               bool energy, const ANALYSIS& analysis = ANALYSIS());

  // The bins of frame (or volume) f; false with the reader's message.
  bool bins(int f, FRAME_BINS& out, std::string& error);

  // The energy spectrum of a vector field already in memory.
  std::vector<ENERGY_BIN> energy(const VECTOR_FIELD& u);

 private:
  std::vector<std::string> _inputs;
  VOLUME_FILE_LAYOUT _layout;
  bool _volume;
  bool _energy;
  ANALYSIS _analysis;
  REAL_FFT _spectrum;
  RADIAL_PROFILER _profiler;
  REAL_FFT_3D _spectrum3;
  VOLUME_ANALYSER _analyser;
  VECTOR_SPECTRUM _vectors;
};

#endif
