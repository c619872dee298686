// The spectrum CSV files that fieldspectrum and the explorer's headless run
// write: the profile's columns (profileCsv, RADIAL_PROFILE.h), the energy
// spectrum's (bin,radius,period,cells,energy,solenoidal,compressive, numbers
// as the profile's), a frame column first when several frames share one
// file, the names of a file a frame, and the writing of them all at once.
#ifndef SPECTRUM_CSV_H
#define SPECTRUM_CSV_H

#include <string>
#include <vector>

#include "RADIAL_PROFILE.h"
#include "VECTOR_SPECTRUM.h"

// The bins of one frame (or volume), of one kind.
struct FRAME_BINS {
  int frame = 0;
  std::vector<PROFILE_BIN> profile;
  std::vector<ENERGY_BIN> energy;
};

// A header "bin,radius,period,cells,energy,solenoidal,compressive" and a
// line per bin: bin and cells as integers, the others in %.12g, the period
// of bin 0 "inf".
std::string energyCsv(const std::vector<ENERGY_BIN>& bins);

// The CSV of one frame's bins of either kind (the profile's when `energy`
// is false), or of several with the frame first: "frame," before the
// header, the frame number before each bin's line.
std::string frameCsv(const FRAME_BINS& frame, bool energy);
std::string framesCsv(const std::vector<FRAME_BINS>& frames, bool energy);

// The number of frame numbers (%d, %04d, %5d) in a name, and the name with
// its frame number written in.
int frameNumbersIn(const std::string& name);
std::string numberedName(const std::string& name, int frame);

// True when the CSV's folder is there to be written into, checked before
// any work; false with a message.
bool checkOutputFolder(const std::string& output, std::string& error);

// Writes the frames' bins: into `output` alone for one frame, a file a frame
// when `output` holds one frame number, else all in `output` with a frame
// column; each written beside its target and renamed once all are whole
// (OUTPUT_BATCH). `written` says what was written: the name, or "N files,
// FIRST to LAST". False with the reason, nothing left behind.
bool writeSpectrumFiles(const std::string& output, const std::vector<FRAME_BINS>& results,
                        bool energy, std::string& written, std::string& error);

#endif
