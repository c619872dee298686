// The spectrogram's axes (SPECTROGRAM_VIEW.h), as a pane draws them over the
// image stretched across a w x h field: the frames across (ticks at frame
// numbers of steps of 1, 2 or 5 times a power of ten, at the centres of
// their columns), named after the file's frame axis where it has one
// (FIELD_FILE_INFO::frameAxis), and the radius up (ticks at nice radii, in
// the profile's own unit, at the rows of the bins that hold them). Places
// are continuous cell coordinates of the field (x from the left, y from the
// bottom), as PANE_LAYOUT's pixelOfCell takes them.
#ifndef SPECTROGRAM_AXES_H
#define SPECTROGRAM_AXES_H

#include <string>
#include <vector>

#include "PROFILE_HISTORY.h"

struct AXIS_TICK {
  double at = 0;  // cell coordinate along the axis
  std::string label;
};

struct SPECTROGRAM_AXES {
  std::vector<AXIS_TICK> across;  // frames
  std::vector<AXIS_TICK> up;      // radii
  std::string acrossTitle;        // "frame", or "time (days since 2000-01-01): frame"
  std::string upTitle;            // "radius"
};

// At most about `acrossRoom` and `upRoom` ticks. No radius ticks while no
// frame's profile is known.
SPECTROGRAM_AXES spectrogramAxes(const PROFILE_HISTORY& spectrogram, int w, int h,
                                 const std::string& frameAxis, int acrossRoom, int upRoom);

#endif
