// PROFILE_HISTORY: the spectrum of a stack in time, which the spectrogram view
// shows. It keeps the radial power
// profile (RADIAL_PROFILE.h) of every frame of the stack that has been
// shown, and makes of them an image: time across (a column a frame), radius
// up (a row a profile bin, bin 0 at the bottom), log10 of the mean power
// scaled from the lowest positive power of the frames known (but at most
// ten decades below the highest) to the highest (0 where a bin's power is 0
// or lower), NaN (the missing colour) in the columns of
// frames not yet seen. A strip of marker rows above the profiles is 1 over
// the current frame and 0 elsewhere.
#ifndef PROFILE_HISTORY_H
#define PROFILE_HISTORY_H

#include <vector>

#include "FIELD_2D.h"
#include "RADIAL_PROFILE.h"
#include "VIEW_MAPS.h"

class PROFILE_HISTORY {
 public:
  // Forgets every profile: `frames` columns, none known.
  void reset(int frames);
  int frames() const { return static_cast<int>(_profiles.size()); }
  void setProfile(int frame, const std::vector<PROFILE_BIN>& bins);
  bool known(int frame) const;
  const std::vector<PROFILE_BIN>& profile(int frame) const { return _profiles[frame]; }
  // Grows with every profile set or forgotten.
  long revision() const { return _revision; }
  // Rows of the profiles: the highest bin of the frames known, plus 1.
  int profileRows() const;

 private:
  std::vector<std::vector<PROFILE_BIN>> _profiles;
  long _revision = 0;
};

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
// One line, as the panel and the console show it.
std::string describeSpectrogramReadout(const PROFILE_HISTORY_READOUT& readout);

#endif
