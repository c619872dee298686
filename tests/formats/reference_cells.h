// Reference cells for the tests of the readers of NumPy's own stores (.npz,
// Zarr): the script that writes a fixture also writes what numpy or zarr
// reads from it, as raw little-endian float32 in file order (row 0 the top
// row), and the field read is compared with it cell by cell.
#ifndef REFERENCE_CELLS_H
#define REFERENCE_CELLS_H

#include <cstddef>
#include <string>
#include <vector>

#include "FIELD_2D.h"

// What `np.asarray(a, '<f4').tofile(file)` wrote.
std::vector<float> readReferenceCells(const std::string& file);

// The cells of `cells` (a frame H x W, row 0 the bottom) unlike the H x W
// reference values from `offset` (row 0 the top); NaN is like NaN. The
// first few are reported as failures.
int cellsUnlike(const std::vector<float>& reference, size_t offset, const FIELD_2D& cells);

// The Python function `reference(path, a)` that writes such a file.
extern const char kPythonReference[];

// Imports numpy as np and zipfile, and defines `values(shape, dtype,
// order='C')`: a lopsided array of any dtype read (no two cells alike along
// a row or a column; a NaN in float arrays; Fortran order with 'F').
extern const char kPythonValues[];

#endif
