// Reference cells for the tests of the readers of NumPy's own stores (.npz,
// Zarr): the script that writes a fixture also writes what numpy or zarr
// reads from it, as raw little-endian float32 in file order (row 0 the top
// row), and the fields read are compared with it cell by cell.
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

// What a file of a store must be read as.
struct STORE_READ {
  std::string format;     // info.format
  std::string type;       // "float32"
  std::string byteOrder;  // "little-endian", "big-endian", "" for bytes
  std::string order;      // "C order", "Fortran order"
  int frames;
  std::vector<std::string> levels;
};

// Describes `file`, then reads its frames from the last to the first, and
// the last again (a stream gone past it goes back): each must be like the
// reference (every frame, in file order) cell by cell, and as `want` says.
void expectFramesAsReferenced(const std::string& file, const std::string& referenceFile,
                              const STORE_READ& want);

// The Python function `reference(path, a)` that writes such a file.
extern const char kPythonReference[];

// Imports numpy as np and zipfile, and defines `values(shape, dtype,
// order='C')`: a lopsided array of any dtype read (no two cells alike along
// a row or a column; a NaN in float arrays; Fortran order with 'F').
extern const char kPythonValues[];

#endif
