// A saved .npy keeps its cells' geometry in a sidecar (NAME.npy.cells,
// CELL_GEOMETRY.h), which the reader takes back; FITS and TIFF keep it in
// the file itself, so they get none.
#ifndef GEOMETRY_SIDECAR_H
#define GEOMETRY_SIDECAR_H

#include <string>

#include "CELL_GEOMETRY.h"
#include "OUTPUT_FILES.h"
#include "SCIENTIFIC_FORMATS.h"

// Adds the sidecar of `target` to the batch for a sized geometry saved as
// a .npy; true with nothing added otherwise. False with the message when
// it cannot be written.
bool addGeometrySidecar(OUTPUT_BATCH& batch, DATA_FILE_KIND kind, const std::string& target,
                        const CELL_GEOMETRY& geometry, std::string& error);

#endif
