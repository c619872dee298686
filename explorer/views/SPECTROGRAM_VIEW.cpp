/*
 * Turns the frame profiles into a log-power image or a plain power field, and turns a point of the
 * image back into a frame and bin. Columns are frames and rows are bins, with the marker strip
 * above them in the image. spectrogramReadout must divide the height just as spectrogramView
 * builds it, so both take the strip's size from spectrogramMarkerRows.
 */
#include "SPECTROGRAM_VIEW.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
const double kShownDecades = 10;
}  // namespace

int spectrogramMarkerRows(int profileRows) {
  return std::max(1, profileRows / 16);
}

void spectrogramView(const PROFILE_HISTORY& spectrogram, int currentFrame, FIELD_2D& out,
                     VIEW_RANGE& range) {
  const int columns = spectrogram.frames();
  const int rows = spectrogram.profileRows();
  const int marker = spectrogramMarkerRows(rows);
  // When no power is positive these stay at +infinity and -infinity; the test high > low then
  // fails and span becomes 0.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (int t = 0; t < columns; t++) {
    for (const PROFILE_BIN& bin : spectrogram.profile(t)) {
      if (bin.meanPower > 0) {
        low = std::min(low, std::log10(bin.meanPower));
        high = std::max(high, std::log10(bin.meanPower));
      }
    }
  }
  // rounding noise lies far below any power worth seeing: ten decades shown
  low = std::max(low, high - kShownDecades);
  const double span = high > low ? high - low : 0;
  // A field of the right size is reused without wiping, as the loops below write every cell.
  if (out.xRes() != columns || out.yRes() != rows + marker) {
    out.resizeAndWipe(columns, rows + marker);
  }
  const float missing = std::numeric_limits<float>::quiet_NaN();
  for (int t = 0; t < columns; t++) {
    for (int r = 0; r < rows; r++) {
      const PROFILE_BIN* bin = spectrogram.bin(t, r);
      double value = std::numeric_limits<double>::quiet_NaN();
      if (bin != nullptr) {
        // With powers from 1e-20 to 1e3, low is raised from -20 to -7 and span is 10: 1e-2 gives
        // 0.5, and 1e-12 is clamped to 0. When all positive powers are equal, span is 0 and they
        // show as 1.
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
  if (!(span > 0)) {
    // With no width to the range, both ends become the one power's logarithm, or 0 when no power
    // was positive.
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
      const PROFILE_BIN* bin = spectrogram.bin(t, r);
      out(t, r) = bin != nullptr ? static_cast<float>(bin->meanPower)
                                 : std::numeric_limits<float>::quiet_NaN();
    }
  }
}

PROFILE_HISTORY_READOUT spectrogramReadout(const PROFILE_HISTORY& spectrogram, double fx, double fy,
                                           int w, int h) {
  PROFILE_HISTORY_READOUT readout;
  if (w <= 0 || h <= 0 || fx < 0 || fy < 0 || fx >= w || fy >= h) {
    return readout;
  }
  const int rows = spectrogram.profileRows();
  const int allRows = rows + spectrogramMarkerRows(rows);
  readout.inside = true;
  // The min guards against rounding up to the far edge. With w 100 and 4 frames, fx 60 gives 2.4,
  // so frame 2.
  readout.frame =
      std::min(spectrogram.frames() - 1, static_cast<int>(fx / w * spectrogram.frames()));
  const int row = std::min(allRows - 1, static_cast<int>(fy / h * allRows));
  if (row >= rows) {
    readout.onMarker = true;
    return readout;
  }
  const PROFILE_BIN* bin = spectrogram.bin(readout.frame, row);
  readout.known = bin != nullptr;
  if (bin != nullptr) {
    readout.bin = *bin;
  } else {
    // The row is kept so that the text can still name a bin whose power is unknown.
    readout.bin.bin = row;
  }
  return readout;
}

std::string describeSpectrogramReadout(const PROFILE_HISTORY_READOUT& r, const std::string& unit) {
  char line[256];
  if (!r.inside) {
    return "";
  }
  if (r.onMarker) {
    std::snprintf(line, sizeof(line), "frame %d", r.frame);
  } else if (!r.known) {
    std::snprintf(line, sizeof(line), "frame %d bin %d: not yet seen", r.frame, r.bin.bin);
  } else {
    // snprintf cuts the line at the buffer's size if the unit is very long. Only pixel gets a
    // plural; other units are printed as they come.
    std::snprintf(line, sizeof(line),
                  "frame %d bin %d, radius %.6g cycles/%s, period %.6g %s, power %.6g", r.frame,
                  r.bin.bin, r.bin.radius, unit.c_str(), r.bin.period,
                  unit == "pixel" ? "pixels" : unit.c_str(), r.bin.meanPower);
  }
  return line;
}
