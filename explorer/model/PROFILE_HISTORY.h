// PROFILE_HISTORY: the spectrum of a stack in time. It keeps the radial power
// profile (RADIAL_PROFILE.h) of every frame of the stack that has been
// shown; the spectrogram view (SPECTROGRAM_VIEW.h) makes an image of them.
#ifndef PROFILE_HISTORY_H
#define PROFILE_HISTORY_H

#include <vector>

#include "FIELD_2D.h"
#include "RADIAL_PROFILE.h"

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
  // Bin `bin` of frame `frame`'s profile; nullptr when unknown or absent.
  const PROFILE_BIN* bin(int frame, int bin) const;

 private:
  std::vector<std::vector<PROFILE_BIN>> _profiles;
  long _revision = 0;
};

#endif
