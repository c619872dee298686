/*
 * Keeps one profile per frame, where an empty one means not known, and raises the revision
 * whenever the profiles are replaced. Lookups rely on each profile's bins being in increasing
 * order.
 */
#include "PROFILE_HISTORY.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

const PROFILE_BIN* PROFILE_HISTORY::bin(int frame, int bin) const {
  if (!known(frame)) {
    return nullptr;
  }
  const std::vector<PROFILE_BIN>& bins = _profiles[frame];
  // bins are increasing and mostly every one present: look where it belongs
  if (bin < static_cast<int>(bins.size()) && bins[bin].bin == bin) {
    return &bins[bin];
  }
  // With bins 0, 1, 3 stored, bin 3 is found here at index 2, while bin 2 lands on 3 and gives
  // nullptr.
  auto it = std::lower_bound(bins.begin(), bins.end(), bin,
                             [](const PROFILE_BIN& b, int wanted) { return b.bin < wanted; });
  return it != bins.end() && it->bin == bin ? &*it : nullptr;
}

void PROFILE_HISTORY::reset(int frames) {
  // A count of zero or less still leaves one column.
  _profiles.assign(std::max(1, frames), {});
  _revision++;
}

void PROFILE_HISTORY::setProfile(int frame, const std::vector<PROFILE_BIN>& bins) {
  if (frame < 0 || frame >= frames()) {
    return;
  }
  _profiles[frame] = bins;
  _revision++;
}

bool PROFILE_HISTORY::known(int frame) const {
  return frame >= 0 && frame < frames() && !_profiles[frame].empty();
}

int PROFILE_HISTORY::profileRows() const {
  int rows = 1;
  for (const std::vector<PROFILE_BIN>& bins : _profiles) {
    if (!bins.empty()) {
      rows = std::max(rows, bins.back().bin + 1);
    }
  }
  return rows;
}
