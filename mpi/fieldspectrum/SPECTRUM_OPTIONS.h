// fieldspectrum's command line: what to compute (--profile or
// --energy-spectrum, each with its CSV), how a 3-D dataset is taken
// (--volume), which frame (--frame), FFTW's threads a rank (--threads), and
// the input files or the live stream followed (--live, --steps,
// --stall-timeout) (a vector field's components named in one argument or
// given as files of their own). Every rank parses the same line alike.
#ifndef SPECTRUM_OPTIONS_H
#define SPECTRUM_OPTIONS_H

#include <string>
#include <vector>

enum class SPECTRUM_KIND { PROFILE, ENERGY };

struct SPECTRUM_OPTIONS {
  bool help = false;
  SPECTRUM_KIND kind = SPECTRUM_KIND::PROFILE;
  std::string output;   // the CSV; may hold one %d (%04d, ...) for a file a frame
  bool volume = false;  // a 3-D dataset is one volume, not a stack of 2-D frames
  int frame = -1;       // the frame (or volume of a stack of volumes); -1: all
  int threads = 1;      // FFTW's threads a rank
  // --live NAME: the stream followed instead of files; --steps: stop after
  // so many steps (0: follow until the stream ends or a rank stops);
  // --stall-timeout: how long a rank may stay behind before it is told.
  std::string live;
  int steps = 0;
  double stallSeconds = 10;
  // The files read: one for --profile, a vector field's 2 or 3 components
  // for --energy-spectrum.
  std::vector<std::string> inputs;
};

// False with a message (what is wrong, and the usage line) for a line that
// cannot be run; `help` alone is enough for --help.
bool parseSpectrumOptions(int argc, const char* const* argv, SPECTRUM_OPTIONS& options,
                          std::string& error);

// The text of --help.
std::string spectrumHelp();

#endif
