// The command line's volume and vector-field options (--volume,
// --energy-spectrum, --components), and their check against each other and
// the rest of the line once parseOptions has read them all.
#ifndef VOLUME_OPTIONS_H
#define VOLUME_OPTIONS_H

#include <string>

struct VOLUME_OPTIONS {
  // --volume: a 3-D dataset is one volume (D, H, W), not a stack of frames
  bool volume = false;
  std::string energySpectrumFile;  // empty: no energy spectrum
  std::string componentAxis;       // --components: the one dataset's axis of components
};

// What else the line holds, as far as the check needs it.
struct OTHER_OPTIONS {
  size_t files = 0;
  bool saves = false;
  bool profile = false;
  bool live = false;
};

// False with `culprit` a sentence naming what cannot go together.
bool checkVolumeOptions(const VOLUME_OPTIONS& options, const OTHER_OPTIONS& others,
                        std::string& culprit);

#endif
