// What the tests of the readers of NumPy's own stores (.npz, Zarr) share:
// the script that writes a fixture also writes what numpy or zarr reads
// from it, as raw little-endian float32 in file order (row 0 the top row),
// and the fields read are compared with it cell by cell; tables of stores
// that must be read so, and of stores that must be refused.
#ifndef STORE_FIXTURES_H
#define STORE_FIXTURES_H

#include <cstddef>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "temp_dir.h"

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

// A store a script writes at `path` (NAME.EXTENSION in the test's folder),
// read as NAME.EXTENSION:PART when a part is given.
struct STORE_CASE {
  std::string name;
  std::string writer;  // Python that writes the store at `path` and sets `ref` to its cells
  std::string part;
  STORE_READ read;
};

// Writes every case's store and its reference with one script (`prelude`
// first, kPythonValues and kPythonReference before it), then checks each as
// expectFramesAsReferenced does.
void expectStoresAsReferenced(const TempDir& folder, const std::string& prelude,
                              const std::string& extension, const std::vector<STORE_CASE>& cases);

// A store that must be refused, saying `says`.
struct REFUSED_STORE {
  std::string name;
  std::string writer;  // Python that writes the store at `path`
  std::string part;
  std::string says;
  int frame = 0;
  long long bytesPerCell = 8;
};

void expectStoresRefused(const TempDir& folder, const std::string& prelude,
                         const std::string& extension, const std::vector<REFUSED_STORE>& cases);

// The Python function `reference(path, a)` that writes such a file.
extern const char kPythonReference[];

// Imports numpy as np and zipfile, and defines `values(shape, dtype,
// order='C')`: a lopsided array of any dtype read (no two cells alike along
// a row or a column; a NaN in float arrays; Fortran order with 'F').
extern const char kPythonValues[];

#endif
