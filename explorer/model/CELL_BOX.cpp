/*
 * Joins and intersects half-open boxes by taking minima and maxima of their edges.
 */
#include "CELL_BOX.h"

#include <algorithm>

CELL_BOX CELL_BOX::joined(const CELL_BOX& other) const {
  // Without this, a default box (all zeros) would stretch the result to the origin.
  if (empty()) {
    return other;
  }
  if (other.empty()) {
    return *this;
  }
  return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1),
          std::max(y1, other.y1)};
}

CELL_BOX CELL_BOX::intersected(const CELL_BOX& other) const {
  return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
          std::min(y1, other.y1)};
}
