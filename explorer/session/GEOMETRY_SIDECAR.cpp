/*
 * Decides which cell geometry belongs to a saved view and queues it in the batch it is given.
 */
#include "GEOMETRY_SIDECAR.h"

#include "VIEW_TABLE.h"

CELL_GEOMETRY savedViewGeometry(const EXPLORER_MODEL& model, VIEW view) {
  return viewInfo(view).spectrumSide ? CELL_GEOMETRY() : model.cellGeometry();
}

bool addGeometrySidecar(OUTPUT_BATCH& batch, DATA_FILE_KIND kind, const std::string& target,
                        const CELL_GEOMETRY& geometry, std::string& error) {
  // Having nothing to add counts as success, so callers need no check first.
  if (kind != DATA_FILE_KIND::NPY || !geometry.sized) {
    return true;
  }
  return batch.addText(geometrySidecarName(target), geometryText(geometry), error);
}
