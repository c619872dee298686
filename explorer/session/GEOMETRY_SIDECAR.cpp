#include "GEOMETRY_SIDECAR.h"

bool addGeometrySidecar(OUTPUT_BATCH& batch, DATA_FILE_KIND kind, const std::string& target,
                        const CELL_GEOMETRY& geometry, std::string& error) {
  if (kind != DATA_FILE_KIND::NPY || !geometry.sized) {
    return true;
  }
  return batch.addText(geometrySidecarName(target), geometryText(geometry), error);
}
