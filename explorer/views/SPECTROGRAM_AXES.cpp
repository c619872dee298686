#include "SPECTROGRAM_AXES.h"

#include <algorithm>
#include <cmath>

#include "PLOT_TICKS.h"
#include "SPECTROGRAM_VIEW.h"

SPECTROGRAM_AXES spectrogramAxes(const PROFILE_HISTORY& spectrogram, int w, int h,
                                 const std::string& frameAxis, int acrossRoom, int upRoom) {
  SPECTROGRAM_AXES axes;
  axes.acrossTitle = frameAxis.empty() ? "frame" : frameAxis + ": frame";
  axes.upTitle = "radius";
  const int frames = spectrogram.frames();
  if (frames < 1 || w < 1 || h < 1) {
    return axes;
  }
  // whole frames only: no more ticks than frames
  for (double k : linearTicks(0, frames - 1, std::max(1, std::min(acrossRoom, frames - 1)))) {
    axes.across.push_back({(k + 0.5) * w / frames, tickLabel(k)});
  }
  // the radius of a row: bin b lies at b times the radius of bin 1, in
  // whatever unit the profile's radii are
  const int rows = spectrogram.profileRows();
  double perBin = 0;
  for (int k = 0; k < frames && perBin == 0; k++) {
    if (spectrogram.known(k)) {
      for (const PROFILE_BIN& bin : spectrogram.profile(k)) {
        if (bin.bin > 0 && bin.radius > 0) {
          perBin = bin.radius / bin.bin;
          break;
        }
      }
    }
  }
  if (perBin == 0 || rows < 2) {
    return axes;
  }
  const int allRows = rows + spectrogramMarkerRows(rows);
  for (double radius : linearTicks(0, (rows - 1) * perBin, upRoom)) {
    const double row = radius / perBin;
    axes.up.push_back({(row + 0.5) * h / allRows, tickLabel(radius)});
  }
  return axes;
}
