// A saved .npy keeps its cells' geometry in a sidecar (NAME.npy.cells,
// CELL_GEOMETRY.h), which the reader takes back; FITS and TIFF keep it in
// the file itself, so they get none.
#ifndef GEOMETRY_SIDECAR_H
#define GEOMETRY_SIDECAR_H

#include <string>

#include "CELL_GEOMETRY.h"
#include "EXPLORER_MODEL.h"
#include "OUTPUT_FILES.h"
#include "SCIENTIFIC_FORMATS.h"
#include "VIEW.h"

// The geometry a saved view keeps: the model's for a space view, whose
// cells are the picture's; none for a spectrum view, whose are frequencies.
CELL_GEOMETRY savedViewGeometry(const EXPLORER_MODEL& model, VIEW view);

// Adds the sidecar of `target` to the batch for a sized geometry saved as
// a .npy; true with nothing added otherwise. False with the message when
// it cannot be written.
bool addGeometrySidecar(OUTPUT_BATCH& batch, DATA_FILE_KIND kind, const std::string& target,
                        const CELL_GEOMETRY& geometry, std::string& error);

#endif
