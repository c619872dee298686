// The model's cell geometry: the one set over the file's, and the cell size
// its profile is binned with.
#include "EXPLORER_MODEL.h"

const CELL_GEOMETRY& EXPLORER_MODEL::cellGeometry() const {
  return _cellGeometry.sized ? _cellGeometry : _picture.info.geometry;
}

void EXPLORER_MODEL::setCellGeometry(const CELL_GEOMETRY& geometry) {
  _cellGeometry = geometry;
  // the profile and the spectrogram's rows are binned anew
  _analysisRevision++;
}

CELL_SIZE EXPLORER_MODEL::profileCellSize() const {
  const CELL_GEOMETRY& geometry = cellGeometry();
  CELL_SIZE cell;
  if (geometry.sized) {
    cell.x = geometry.dx;
    cell.y = geometry.dy;
  }
  return cell;
}
