/*
 * Keeps the mask weights in the shifted layout and edits them by brush, copy or file. Brush
 * strokes write a cell and its conjugate together, while setWeights() and load() take the weights
 * as given. reset() must come first, as it sets the size and the conjugate tables that painting
 * indexes.
 */
#include "PASS_MASK.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "FREQUENCY.h"

void PASS_MASK::reset(int xRes, int yRes) {
  _weights.resizeAndWipe(xRes, yRes);
  _weights = 1.0f;
  _conjugateX.resize(xRes);
  _conjugateY.resize(yRes);
  for (int x = 0; x < xRes; x++) {
    // For 8 cells, cell 5 holds element 1, whose conjugate 7 sits in cell 3. Cells 4 and 0
    // (elements 0 and 4) are their own conjugates.
    _conjugateX[x] =
        shiftedCellOfElement(conjugateElement(elementOfShiftedCell(x, xRes), xRes), xRes);
  }
  for (int y = 0; y < yRes; y++) {
    _conjugateY[y] =
        shiftedCellOfElement(conjugateElement(elementOfShiftedCell(y, yRes), yRes), yRes);
  }
  _generation++;
}

void PASS_MASK::clear() {
  _weights = 1.0f;
  _generation++;
}

void PASS_MASK::setWeights(const FIELD_2D& weights) {
  assert(weights.xRes() == xRes() && weights.yRes() == yRes());
  _weights = weights;
  _generation++;
}

void PASS_MASK::paintCell(int x, int y, double strength, BRUSH_ACTION action) {
  float& here = _weights(x, y);
  float& there = _weights(_conjugateX[x], _conjugateY[y]);
  float value;
  if (action == BRUSH_ACTION::STOP) {
    // Taking the minimum keeps overlapping dabs from weakening each other: a stop of strength 0.75
    // lowers a weight of 1 to 0.25 but leaves 0.1 alone.
    value = std::min({here, there, static_cast<float>(1.0 - strength)});
  } else {
    value = std::max({here, there, static_cast<float>(strength)});
  }
  here = there = value;
}

void PASS_MASK::paint(int cx, int cy, const MASK_BRUSH& brush) {
  const double r = std::max(0.0, brush.radius);
  const int reach = static_cast<int>(std::floor(r));
  const int w = xRes();
  const int h = yRes();
  for (int y = std::max(0, cy - reach); y <= std::min(h - 1, cy + reach); y++) {
    for (int x = std::max(0, cx - reach); x <= std::min(w - 1, cx + reach); x++) {
      const double dx = x - cx;
      const double dy = y - cy;
      const double d2 = dx * dx + dy * dy;
      double strength = 0;
      if (!brush.soft) {
        strength = d2 <= r * r ? 1.0 : 0.0;
      } else if (r == 0) {
        strength = 1.0;  // the centre is the only cell in reach
      } else if (d2 < r * r) {
        // Falls smoothly from 1 at the centre to 0 at the rim: with r = 4, a cell at distance 2
        // has t = 0.75 and strength 0.5625.
        const double t = 1.0 - d2 / (r * r);
        strength = t * t;
      }
      if (strength > 0) {
        paintCell(x, y, strength, brush.action);
      }
    }
  }
  _generation++;
}

void PASS_MASK::paintLine(int x0, int y0, int x1, int y1, const MASK_BRUSH& brush) {
  // Bresenham: every cell of the line, each once
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    paint(x0, y0, brush);
    if (x0 == x1 && y0 == y1) {
      break;
    }
    // Both tests use the error from before either step, so a diagonal move is possible. From (0,
    // 0) to (3, 1) the cells are (0, 0), (1, 0), (2, 1), (3, 1).
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

bool PASS_MASK::load(const std::string& fileName, std::string& error) {
  FIELD_2D loaded;
  // Reading into a local field leaves the current mask untouched on failure.
  if (!readMaskPNG(fileName, loaded, error, xRes(), yRes())) {
    return false;
  }
  _weights = std::move(loaded);
  _generation++;
  return true;
}
