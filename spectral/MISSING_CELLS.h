// Missing cells: the NaN and infinite cells a data file may hold. The
// explorer's views show them as missing; its transform, filters and
// analysis, and the Python module's spectral functions, take each as the
// mean of the finite cells, on a filled copy of the field.
#ifndef MISSING_CELLS_H
#define MISSING_CELLS_H

#include "FIELD_2D.h"

// How many cells were missing and the value they were given.
struct MISSING_FILL {
  long long cells = 0;
  double mean = 0;  // of the finite cells (0 when there is none)
};

// The number of NaN and infinite cells of f.
long long countMissingCells(const FIELD_2D& f);

// `filled` becomes f with every NaN or infinite cell set to the mean of the
// finite cells (in double, rounded to float once). Rows over the cores.
MISSING_FILL fillMissingCells(const FIELD_2D& f, FIELD_2D& filled);

#endif
