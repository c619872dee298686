/*
 * Puts a field's cells into the row and column order of the file they came from: fileArrayOrderOf
 * derives the two flips from the file's description, and copyInFileOrder applies them row by row.
 */
#include "FILE_ARRAY_ORDER.h"

#include <algorithm>
#include <string>

FILE_ARRAY_ORDER fileArrayOrderOf(const FIELD_FILE_INFO& info) {
  FILE_ARRAY_ORDER order;
  if (info.picture || info.format == "field file") {
    return order;
  }
  const std::string bottom = "first row at the bottom";
  // Any other text, an empty one too, flips: of 4 rows, field row 0 lands in array row 3.
  order.flipRows = info.orientation.compare(0, bottom.size(), bottom) != 0;
  order.mirrorColumns = info.orientation.find("first column at the right") != std::string::npos;
  return order;
}

void copyInFileOrder(const FIELD_2D& field, const FILE_ARRAY_ORDER& order, float* out) {
  const int width = field.xRes(), height = field.yRes();
  for (int y = 0; y < height; y++) {
    const float* row = field.data() + static_cast<long long>(y) * width;
    float* target = out + static_cast<long long>(order.flipRows ? height - 1 - y : y) * width;
    if (order.mirrorColumns) {
      std::reverse_copy(row, row + width, target);
    } else {
      std::copy(row, row + width, target);
    }
  }
}
