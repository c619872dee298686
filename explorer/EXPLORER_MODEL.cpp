/*
 * Keeps a picture and its spectrum together: loading, adopting and painting all end in transform,
 * which recomputes the spectrum and raises the revision. Views are not stored but computed from
 * these two when asked for.
 */
#include "EXPLORER_MODEL.h"

#include <algorithm>
#include <cmath>

bool EXPLORER_MODEL::load(const std::string& fileName, std::string& error) {
  // Read into a local picture first, so a failed read cannot disturb the one held.
  LOADED_PICTURE picture;
  if (!loadPicture(fileName, picture, error)) {
    return false;
  }
  adopt(std::move(picture), fileName);
  return true;
}

void EXPLORER_MODEL::adopt(LOADED_PICTURE&& picture, const std::string& fileName) {
  _picture.cells = std::move(picture.cells);
  _picture.kind = picture.kind;
  _fileName = fileName;
  transform();
}

void EXPLORER_MODEL::transform() {
  _spectrum.forward(_picture.cells);
  _revision++;
}

bool EXPLORER_MODEL::paint(double x, double y, double radius, float value) {
  FIELD_2D& cells = _picture.cells;
  // The loops cover only the brush's bounding box, cut to the field; a brush wholly outside gives
  // an empty range and changes nothing.
  const int x0 = std::max(0, static_cast<int>(std::floor(x - radius)));
  const int x1 = std::min(cells.xRes() - 1, static_cast<int>(std::ceil(x + radius)));
  const int y0 = std::max(0, static_cast<int>(std::floor(y - radius)));
  const int y1 = std::min(cells.yRes() - 1, static_cast<int>(std::ceil(y + radius)));
  bool changed = false;
  for (int cy = y0; cy <= y1; cy++) {
    for (int cx = x0; cx <= x1; cx++) {
      const double dx = cx - x;
      const double dy = cy - y;
      // The box is wider than the disc: radius 0.5 at (10, 10) visits 9 to 11 both ways, but only
      // (10, 10) lies within 0.25 squared. Cells already at the value do not count as changed.
      if (dx * dx + dy * dy <= radius * radius && cells(cx, cy) != value) {
        cells(cx, cy) = value;
        changed = true;
      }
    }
  }
  // One transform for the whole stroke step, and none when nothing changed, since it covers the
  // entire field.
  if (changed) {
    transform();
  }
  return changed;
}

void EXPLORER_MODEL::computeView(VIEW view, FIELD_2D& out, VIEW_RANGE& range) const {
  switch (view) {
    case VIEW::PICTURE:
      pictureView(_picture.cells, rawField(), _picture.cells, out, range);
      return;
    case VIEW::MAGNITUDE:
      spectrumView(_spectrum, SPECTRUM_VIEW::MAGNITUDE, out, range);
      return;
    case VIEW::PHASE:
      spectrumView(_spectrum, SPECTRUM_VIEW::PHASE, out, range);
      return;
    case VIEW::REAL:
      spectrumView(_spectrum, SPECTRUM_VIEW::REAL, out, range);
      return;
    case VIEW::IMAGINARY:
      spectrumView(_spectrum, SPECTRUM_VIEW::IMAGINARY, out, range);
      return;
  }
}
