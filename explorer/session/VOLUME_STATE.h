// What the session holds of a volume it shows (VOLUME_SESSION.h): the
// volume, its spectrum and shell profile, where its three slices lie and
// how the montage of them is laid out.
#ifndef VOLUME_STATE_H
#define VOLUME_STATE_H

#include <string>
#include <vector>

#include "FIELD_3D.h"
#include "FREQUENCY_FILTER.h"
#include "PROFILE_HISTORY.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT_3D.h"
#include "VIEW.h"
#include "VOLUME_ANALYSIS.h"
#include "VOLUME_FILE.h"
#include "VOLUME_MONTAGE.h"

// Where the slices lie: the xy slice at depth z, the xz at row y, the yz
// at column x; `current` is the one [ and ] move.
struct VOLUME_SLICES {
  int x = 0, y = 0, z = 0;
  SLICE current = SLICE::XY;
};

struct VOLUME_STATE {
  std::string fileName;
  VOLUME_FILE_LAYOUT layout;
  int volume = 0;  // of a stack of volumes
  FIELD_3D field;
  REAL_FFT_3D spectrum;  // the plain transform, which the filter weighs
  // the analysis setting (a window, periodic-smooth) and, under one, the
  // spectrum it gives, whose planes and shell profile are shown
  ANALYSIS analysis;
  VOLUME_ANALYSER analyser;
  REAL_FFT_3D analysed;
  std::vector<PROFILE_BIN> profile;  // the shell profile shown
  VOLUME_SLICES slices;
  MONTAGE_LAYOUT montage;
  double low = 0, high = 1;   // the field's extremes, over the whole volume
  long revision = 0;          // grows with every change of what the panes show
  long shown = -1;            // the revision the panes show
  bool paintRefused = false;  // said since the last press
  // the volume filtered in 3-D by the model's filter, made when a pane
  // shows it (the space views filtered and difference)
  FIELD_3D filtered;
  FREQUENCY_FILTER filteredWith;
  bool filteredMade = false;
  // what the panes show besides the revision: the filter and space view
  FREQUENCY_FILTER shownFilter;
  VIEW shownSpace = VIEW::PICTURE;
  VIEW shownSpectrum = VIEW::MAGNITUDE;
  // the shell profile of every volume of a stack seen, for the spectrogram
  PROFILE_HISTORY history;
};

#endif
