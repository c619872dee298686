/*
 * Estimates the bytes a cell costs by first marking which groups of derived data a run will make,
 * then adding the price of each marked group to the base. Headless runs are marked from their
 * saves, window runs from their two starting views and their filter or mask; the analysis setting
 * counts for both.
 */
#include "EXPLORER_MEMORY.h"

#include <vector>

namespace {

// Flags rather than a running sum, so two views that share data, such as filtered and difference,
// pay for it once.
struct NEEDS {
  bool filter = false;
  bool weights = false;
  bool windowed = false;
  bool periodicSmooth = false;

  void add(VIEW view) {
    switch (view) {
      case VIEW::FILTERED:
      case VIEW::DIFFERENCE:
        filter = true;
        break;
      case VIEW::MASK:
      case VIEW::WEIGHTED:
        weights = true;
        break;
      case VIEW::WINDOWED:
        windowed = true;
        break;
      case VIEW::PERIODIC:
      case VIEW::SMOOTH:
        periodicSmooth = true;
        break;
      case VIEW::PICTURE:
      case VIEW::MAGNITUDE:
      case VIEW::PHASE:
      case VIEW::REAL:
      case VIEW::IMAGINARY:
      case VIEW::SPECTROGRAM:  // frames by bins: small beside the field
        break;
    }
  }

  long long bytesPerCell() const {
    return kBaseBytesPerCell + (filter ? kFilterBytesPerCell : 0) +
           (weights ? kWeightsBytesPerCell : 0) + (windowed ? kWindowedBytesPerCell : 0) +
           (periodicSmooth ? kPeriodicSmoothBytesPerCell : 0);
  }
};

}  // namespace

long long explorerBytesPerCell(const EXPLORER_OPTIONS& options) {
  NEEDS needs;
  // the analysed spectrum of the magnitude views and of the profile
  if (options.analysis.kind == ANALYSIS_KIND::WINDOW) {
    needs.windowed = true;
  } else if (options.analysis.kind == ANALYSIS_KIND::PERIODIC_SMOOTH) {
    needs.periodicSmooth = true;
  }
  // A headless run leaves here without the panes, and its filter or mask costs nothing unless a
  // saved view needs it. Saving only the magnitude under a window analysis gives 20 + 16 = 36.
  if (options.headless()) {
    for (const SAVE_REQUEST& save : options.saves) {
      needs.add(save.view);
    }
    return needs.bytesPerCell();
  }
  needs.add(options.spaceView);
  needs.add(options.spectrumView);
  if (!options.filter.passesAll() || !options.maskFile.empty()) {
    needs.filter = true;  // given to be looked at
  }
  // Picture and magnitude with no filter, mask or analysis come to 20 + 28 = 48.
  return needs.bytesPerCell() + kWindowPanesBytesPerCell;
}

long long windowBytesPerCell() {
  return kBaseBytesPerCell + kWindowPanesBytesPerCell;
}
