#include "EXPLORER_MEMORY.h"

#include <set>

#include "VIEW_TABLE.h"

namespace {

// The parts of the model a run needs, each counted once.
struct NEEDS {
  std::set<MODEL_PART> parts;

  void add(VIEW view) { parts.insert(viewInfo(view).part); }

  long long bytesPerCell() const {
    long long bytes = kBaseBytesPerCell;
    for (MODEL_PART part : parts) {
      bytes += partBytesPerCell(part);
    }
    return bytes;
  }
};

}  // namespace

long long explorerBytesPerCell(const EXPLORER_OPTIONS& options) {
  NEEDS needs;
  // the analysed spectrum of the magnitude views and of the profile
  if (options.analysis.kind == ANALYSIS_KIND::WINDOW) {
    needs.parts.insert(MODEL_PART::WINDOWED);
  } else if (options.analysis.kind == ANALYSIS_KIND::PERIODIC_SMOOTH) {
    needs.parts.insert(MODEL_PART::DECOMPOSITION);
  }
  if (options.headless()) {
    for (const SAVE_REQUEST& save : options.saves) {
      needs.add(save.view);
    }
    return needs.bytesPerCell();
  }
  needs.add(options.spaceView);
  needs.add(options.spectrumView);
  if (!options.filter.passesAll() || !options.maskFile.empty()) {
    needs.parts.insert(MODEL_PART::FILTERED);  // given to be looked at
  }
  return needs.bytesPerCell() + kWindowPanesBytesPerCell;
}

long long windowBytesPerCell() {
  return kBaseBytesPerCell + kWindowPanesBytesPerCell;
}
