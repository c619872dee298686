/*
 * Swaps pooled coarse levels of the picture's pyramid for the file's own, rescaled in parallel
 * over blocks of rows. The pyramid must be made first, because each file level is checked against
 * the size of the level it replaces. A false return means the pyramid was left as it was.
 */
#include "FILE_LEVEL_VIEWS.h"

#include <cmath>
#include <limits>

#include "PARALLEL_ROWS.h"

bool takeFileLevels(const EXPLORER_MODEL& model, VIEW view, const VIEW_RANGE& range,
                    VIEW_PYRAMID& pyramid) {
  const std::vector<FIELD_2D>* levels = model.fileLevels();
  if (view != VIEW::PICTURE || levels == nullptr || pyramid.xRes() != model.xRes() ||
      pyramid.yRes() != model.yRes()) {
    return false;
  }
  const bool raw = model.rawField();
  const double span = range.high - range.low;
  const float missing = std::numeric_limits<float>::quiet_NaN();
  bool took = false;
  FIELD_2D mapped;
  for (size_t i = 0; i < levels->size(); i++) {
    const int index = static_cast<int>(i) + 1;
    const FIELD_2D& cells = (*levels)[i];
    // Entry 0 of the file's list stands for pyramid level 1. The finest level made stays, and a
    // level of another size keeps its pooled cells.
    if (index <= pyramid.finestMade() || index >= pyramid.levels() ||
        cells.xRes() != pyramid.level(index).xRes() ||
        cells.yRes() != pyramid.level(index).yRes()) {
      continue;
    }
    mapped = FIELD_2D::unwiped(cells.xRes(), cells.yRes());
    const int w = cells.xRes();
    PARALLEL_ROWS::shared().run(cells.yRes(), [&](int first, int end) {
      for (long long c = static_cast<long long>(first) * w; c < static_cast<long long>(end) * w;
           c++) {
        const float v = cells.data()[c];
        // With a range of 10 to 30, a raw 15 becomes 0.25; a range of no width gives 0 instead of
        // dividing by it.
        const float value = !raw ? v : span > 0 ? static_cast<float>((v - range.low) / span) : 0.0f;
        mapped.data()[c] = std::isfinite(v) ? value : missing;
      }
    });
    pyramid.takeLevel(index, mapped);
    took = true;
  }
  return took;
}
