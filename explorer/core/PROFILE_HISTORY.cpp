/*
 * Keeps a radial power profile for the frames of a stack and turns them into an image, a data
 * field or a readout under a point. The three outputs share one geometry, a column for a frame and
 * a row for a bin, and look bins up by number through one helper, so gaps in a profile stay gaps.
 * The image and the readout also count the marker strip above the profiles, and must agree on its
 * height for the pointer to name the right row.
 */
#include "PROFILE_HISTORY.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Width of the shown range in log10 units: powers more than a factor of 1e10 below the highest are
// drawn as 0.
const double kShownDecades = 10;

// The bin `bin` of a profile, or nullptr when it holds no such bin.
const PROFILE_BIN* binOf(const std::vector<PROFILE_BIN>& bins, int bin) {
  // bins are increasing and mostly every one present: look where it belongs
  if (bin < static_cast<int>(bins.size()) && bins[bin].bin == bin) {
    return &bins[bin];
  }
  // A gap puts later bins at a smaller index than their number: in bins 0, 1, 3, bin 3 sits at
  // index 2. The binary search finds it and returns nullptr for bin 2. It relies on the bins being
  // sorted by number.
  auto it = std::lower_bound(bins.begin(), bins.end(), bin,
                             [](const PROFILE_BIN& b, int wanted) { return b.bin < wanted; });
  return it != bins.end() && it->bin == bin ? &*it : nullptr;
}

}  // namespace

// At least one column is kept, so an image made after a reset has a width even when 0 frames are
// asked for.
void PROFILE_HISTORY::reset(int frames) {
  _profiles.assign(std::max(1, frames), {});
  _revision++;
}

void PROFILE_HISTORY::setProfile(int frame, const std::vector<PROFILE_BIN>& bins) {
  // A frame outside the stack is ignored and leaves the revision as it was.
  if (frame < 0 || frame >= frames()) {
    return;
  }
  _profiles[frame] = bins;
  _revision++;
}

bool PROFILE_HISTORY::known(int frame) const {
  // An empty profile counts as unknown, even if it was set.
  return frame >= 0 && frame < frames() && !_profiles[frame].empty();
}

int PROFILE_HISTORY::profileRows() const {
  int rows = 1;
  for (const std::vector<PROFILE_BIN>& bins : _profiles) {
    if (!bins.empty()) {
      // The bins are in increasing order, so the last one has the highest number. Starting from 1
      // keeps one row when no profile is known.
      rows = std::max(rows, bins.back().bin + 1);
    }
  }
  return rows;
}

int spectrogramMarkerRows(int profileRows) {
  // 160 profile rows get 10 marker rows; fewer than 32 get 1.
  return std::max(1, profileRows / 16);
}

void spectrogramView(const PROFILE_HISTORY& spectrogram, int currentFrame, FIELD_2D& out,
                     VIEW_RANGE& range) {
  const int columns = spectrogram.frames();
  const int rows = spectrogram.profileRows();
  const int marker = spectrogramMarkerRows(rows);
  // The limits start inverted, so the first positive power sets both. If there is none they stay
  // infinite, which the end of this function turns into 0.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (int t = 0; t < columns; t++) {
    for (const PROFILE_BIN& bin : spectrogram.profile(t)) {
      // The logarithm of 0 or a negative power is not finite and would spoil the range.
      if (bin.meanPower > 0) {
        low = std::min(low, std::log10(bin.meanPower));
        high = std::max(high, std::log10(bin.meanPower));
      }
    }
  }
  // rounding noise lies far below any power worth seeing: ten decades shown
  low = std::max(low, high - kShownDecades);
  // Logs from -20 to 3 are cut to -7 to 3, a span of 10. The span is 0 when all positive powers
  // are equal or there are none.
  const double span = high > low ? high - low : 0;
  if (out.xRes() != columns || out.yRes() != rows + marker) {
    out.resizeAndWipe(columns, rows + marker);
  }
  const float missing = std::numeric_limits<float>::quiet_NaN();
  for (int t = 0; t < columns; t++) {
    const bool known = spectrogram.known(t);
    const std::vector<PROFILE_BIN>& bins = spectrogram.profile(t);
    for (int r = 0; r < rows; r++) {
      const PROFILE_BIN* bin = known ? binOf(bins, r) : nullptr;
      double value = std::numeric_limits<double>::quiet_NaN();
      if (bin != nullptr) {
        // With the range -7 to 3, a power of 0.01 has log -2 and becomes (-2 + 7) / 10 = 0.5.
        // Powers below the range are clamped to 0. With no span, positive powers become 1, which
        // avoids dividing by 0.
        value = bin->meanPower > 0
                    ? (span > 0 ? std::max(0.0, (std::log10(bin->meanPower) - low) / span) : 1.0)
                    : 0.0;
      }
      out(t, r) = bin != nullptr ? static_cast<float>(value) : missing;
    }
    for (int r = rows; r < rows + marker; r++) {
      out(t, r) = t == currentFrame ? 1.0f : 0.0f;
    }
  }
  // Without a span both ends of the reported range are the one power present, or 0 when no power
  // is positive.
  if (!(span > 0)) {
    low = high = std::isfinite(high) ? high : 0;
  }
  range = {low, high, "log10 power"};
}

void spectrogramData(const PROFILE_HISTORY& spectrogram, FIELD_2D& out) {
  const int columns = spectrogram.frames();
  const int rows = spectrogram.profileRows();
  if (out.xRes() != columns || out.yRes() != rows) {
    out.resizeAndWipe(columns, rows);
  }
  for (int t = 0; t < columns; t++) {
    for (int r = 0; r < rows; r++) {
      // The power is stored without logarithm or clamping, so 0 stays 0 and only a missing bin
      // becomes NaN.
      const PROFILE_BIN* bin = spectrogram.known(t) ? binOf(spectrogram.profile(t), r) : nullptr;
      out(t, r) = bin != nullptr ? static_cast<float>(bin->meanPower)
                                 : std::numeric_limits<float>::quiet_NaN();
    }
  }
}

PROFILE_HISTORY_READOUT spectrogramReadout(const PROFILE_HISTORY& spectrogram, double fx, double fy,
                                           int w, int h) {
  PROFILE_HISTORY_READOUT readout;
  // Outside the field, or with an empty one, the readout keeps its defaults and inside stays
  // false.
  if (w <= 0 || h <= 0 || fx < 0 || fy < 0 || fx >= w || fy >= h) {
    return readout;
  }
  const int rows = spectrogram.profileRows();
  const int allRows = rows + spectrogramMarkerRows(rows);
  readout.inside = true;
  // 50 frames over a width of 200: fx 101 gives 25.25, so frame 25. The min guards against
  // rounding up to one past the last frame.
  readout.frame =
      std::min(spectrogram.frames() - 1, static_cast<int>(fx / w * spectrogram.frames()));
  // 32 profile rows have 2 marker rows, 34 in all. Over a height of 340, fy 325 gives row 32, the
  // first of the marker strip.
  const int row = std::min(allRows - 1, static_cast<int>(fy / h * allRows));
  if (row >= rows) {
    readout.onMarker = true;
    return readout;
  }
  const PROFILE_BIN* bin =
      spectrogram.known(readout.frame) ? binOf(spectrogram.profile(readout.frame), row) : nullptr;
  readout.known = bin != nullptr;
  if (bin != nullptr) {
    readout.bin = *bin;
  } else {
    // The row number is still filled in, so the description can name the bin not yet seen.
    readout.bin.bin = row;
  }
  return readout;
}

std::string describeSpectrogramReadout(const PROFILE_HISTORY_READOUT& r) {
  char line[256];
  if (!r.inside) {
    return "";
  }
  if (r.onMarker) {
    std::snprintf(line, sizeof(line), "frame %d", r.frame);
  } else if (!r.known) {
    std::snprintf(line, sizeof(line), "frame %d bin %d: not yet seen", r.frame, r.bin.bin);
  } else {
    std::snprintf(line, sizeof(line),
                  "frame %d bin %d, radius %.6g cycles/pixel, period %.6g pixels, power %.6g",
                  r.frame, r.bin.bin, r.bin.radius, r.bin.period, r.bin.meanPower);
  }
  return line;
}
