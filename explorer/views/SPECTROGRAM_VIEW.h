// The spectrogram view: the profiles of a stack's frames (PROFILE_HISTORY.h)
// as an image, time across (a column a frame), radius up (a row a profile
// bin, bin 0 at the bottom), log10 of the mean power scaled from the lowest
// positive power of the frames known (but at most ten decades below the
// highest) to the highest (0 where a bin's power is 0 or lower), NaN (the
// missing colour) in the columns of frames not yet seen. A strip of marker
// rows above the profiles is 1 over the current frame and 0 elsewhere.
#ifndef SPECTROGRAM_VIEW_H
#define SPECTROGRAM_VIEW_H

#include <string>

#include "FIELD_2D.h"
#include "PROFILE_HISTORY.h"
#include "VIEW_MAPS.h"

// Marker rows above `profileRows` rows of profiles: at least 1, a sixteenth.
int spectrogramMarkerRows(int profileRows);

// The image: frames() x (profileRows + marker rows), values in [0, 1].
void spectrogramView(const PROFILE_HISTORY& spectrogram, int currentFrame, FIELD_2D& out,
                     VIEW_RANGE& range);

// The mean power itself (NaN where unknown), frames() x profileRows, row 0
// bin 0: what a data file of the view holds.
void spectrogramData(const PROFILE_HISTORY& spectrogram, FIELD_2D& out);

// What lies under the point (fx, fy) of the image scaled onto a w x h
// field (as a pane shows it: the image stretched over the field's cells).
struct PROFILE_HISTORY_READOUT {
  bool inside = false;
  int frame = 0;
  bool onMarker = false;  // over the marker strip: the frame only
  bool known = false;     // the frame's profile is known and holds the bin
  PROFILE_BIN bin;
};
PROFILE_HISTORY_READOUT spectrogramReadout(const PROFILE_HISTORY& spectrogram, double fx, double fy,
                                           int w, int h);
// One line, as the panel and the console show it: radius and period in
// cycles per `unit` and `unit`s (the profile's, PHYSICAL_READOUT.h).
std::string describeSpectrogramReadout(const PROFILE_HISTORY_READOUT& readout,
                                       const std::string& unit = "pixel");

#endif
