// The spectral library's volume and vector-field numbers on NumPy arrays:
// the shell profile of a volume (radial_profile(a, dims=3), through
// shellProfileOf), the kinetic energy spectrum of a vector field and its
// Helmholtz split fields.
//
// Volumes are (D, H, W) arrays, cell (x, y, z) at a[z, y, x]; vector
// components lie along the array's axes, u along the last (x, increasing
// column), v along rows (y, increasing row index), w along planes (z). Unlike
// the 2-D functions nothing is flipped: the profile and the energies do not
// change under a flip, and the split commutes with a reflection only when
// the component along the flipped axis changes sign with it, so the fields
// are worked out on the array's own axes, as np.gradient's are.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ARRAY_FIELDS.h"
#include "BINDINGS.h"
#include "FIELD_3D.h"
#include "LIBRARY_LOCK.h"
#include "SHELL_PROFILE.h"
#include "VECTOR_CALCULUS.h"
#include "VECTOR_FIELD.h"
#include "VECTOR_SPECTRUM.h"
#include "VOLUME_ANALYSIS.h"
#include "VOLUME_BINDINGS.h"

namespace py = pybind11;

namespace {

// At most, per cell: a volume's float cells and its half spectrum, the
// decomposition's four arrays of doubles (profile); per component, its
// float cells, its half spectrum, and for the split two result arrays and
// the inverse's work (vectors).
const long long kProfileBytesPerCell = 64;
const long long kSpectrumBytesPerComponentCell = 24;
const long long kSplitBytesPerComponentCell = 72;

// The checked cells of `value`, an array of `dims` dimensions ((H, W) or
// (D, H, W)) named `name` in messages.
ARRAY_CELLS gridCells(const py::handle& value, const char* name, int dims) {
  const py::array array = py::array::ensure(value);
  if (array && array.ndim() != dims) {
    throw py::value_error(std::string(name) + " has " + std::to_string(array.ndim()) +
                          " dimension(s); it must be " + (dims == 3 ? "(D, H, W)" : "(H, W)"));
  }
  ARRAY_CELLS cells = checkedCells(value, name, dims == 3);
  if (cells.frames > INT_MAX / cells.height) {
    throw py::value_error(std::string(name) + " has more rows (D x H) than a volume holds");
  }
  return cells;
}

// The cells into `f`, in the array's own order (no flip). Needs no GIL.
void copyCells(const ARRAY_CELLS& cells, FIELD_3D& f) {
  f.resizeAndWipe(cells.width, cells.height, cells.frames);
  for (int z = 0; z < cells.frames; z++) {
    for (int y = 0; y < cells.height; y++) {
      const char* row = cells.cells + z * cells.frameStride + y * cells.rowStride;
      float* target = &f(0, y, z);
      for (int x = 0; x < cells.width; x++) {
        std::memcpy(target + x, row + x * cells.columnStride, sizeof(float));  // any alignment
      }
    }
  }
}

// The components as given: two arrays (H, W) of one shape, or with w three
// arrays (D, H, W).
std::vector<ARRAY_CELLS> componentCells(const py::handle& u, const py::handle& v,
                                        const py::object& w) {
  const int dims = w.is_none() ? 2 : 3;
  std::vector<ARRAY_CELLS> out;
  out.push_back(gridCells(u, "u", dims));
  out.push_back(gridCells(v, "v", dims));
  if (dims == 3) {
    out.push_back(gridCells(w, "w", dims));
  }
  const char* names[] = {"u", "v", "w"};
  for (size_t i = 1; i < out.size(); i++) {
    if (out[i].width != out[0].width || out[i].height != out[0].height ||
        out[i].frames != out[0].frames) {
      auto shape = [&](const ARRAY_CELLS& c) {
        return (dims == 3 ? std::to_string(c.frames) + " x " : std::string()) +
               std::to_string(c.height) + " x " + std::to_string(c.width);
      };
      throw py::value_error(std::string(names[i]) + " has " + shape(out[i]) + " cells, but u has " +
                            shape(out[0]) + ": the components must be of one grid");
    }
  }
  return out;
}

// The vector field of the components, made without the GIL.
VECTOR_FIELD vectorField(const std::vector<ARRAY_CELLS>& cells) {
  const int count = static_cast<int>(cells.size());
  VECTOR_FIELD field(count, cells[0].width, cells[0].height, cells[0].frames);
  for (int a = 0; a < count; a++) {
    copyCells(cells[static_cast<size_t>(a)], field[a]);
  }
  return field;
}

// The checked components and cell size of a call, its memory checked too.
struct VECTOR_INPUT {
  std::vector<ARRAY_CELLS> cells;
  int count = 0;
  CELL_SIZE cell;
};

VECTOR_INPUT checkedVectors(const py::handle& u, const py::handle& v, const py::object& w,
                            const py::object& cellSize, long long bytesPerComponentCell) {
  VECTOR_INPUT in;
  in.cells = componentCells(u, v, w);
  in.count = static_cast<int>(in.cells.size());
  const ARRAY_CELLS& first = in.cells[0];
  std::string message;
  if (!VECTOR_FIELD::fits(in.count, first.width, first.height, first.frames, message)) {
    throw py::value_error(message);
  }
  in.cell = cellSizeOf(cellSize, in.count);
  checkProcess();
  checkMemory(first.frameCells() * first.frames * in.count * bytesPerComponentCell);
  return in;
}

py::dict energySpectrumOf(const py::handle& u, const py::handle& v, const py::object& w,
                          const py::object& cellSize) {
  const VECTOR_INPUT in = checkedVectors(u, v, w, cellSize, kSpectrumBytesPerComponentCell);
  std::vector<ENERGY_BIN> bins;
  {
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    static VECTOR_SPECTRUM spectrum;
    spectrum.forward(vectorField(in.cells), in.cell);
    bins = energySpectrum(spectrum);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(bins.size());
  py::array_t<long long> bin(n), cellCount(n);
  for (py::ssize_t i = 0; i < n; i++) {
    bin.mutable_data()[i] = bins[static_cast<size_t>(i)].bin;
    cellCount.mutable_data()[i] = bins[static_cast<size_t>(i)].cells;
  }
  py::dict out;
  out["bin"] = bin;
  const std::pair<const char*, double ENERGY_BIN::*> columns[] = {
      {"radius", &ENERGY_BIN::radius},
      {"period", &ENERGY_BIN::period},
      {"cells", nullptr},
      {"energy", &ENERGY_BIN::energy},
      {"solenoidal", &ENERGY_BIN::solenoidal},
      {"compressive", &ENERGY_BIN::compressive}};
  for (const auto& column : columns) {
    if (column.second == nullptr) {
      out[column.first] = cellCount;
      continue;
    }
    py::array_t<double> values(n);
    for (py::ssize_t i = 0; i < n; i++) {
      values.mutable_data()[i] = bins[static_cast<size_t>(i)].*column.second;
    }
    out[column.first] = values;
  }
  return out;
}

py::tuple helmholtzOf(const py::handle& u, const py::handle& v, const py::object& w,
                      const py::object& cellSize) {
  const VECTOR_INPUT in = checkedVectors(u, v, w, cellSize, kSplitBytesPerComponentCell);
  const std::vector<ARRAY_CELLS>& cells = in.cells;
  const int count = in.count;
  std::vector<py::ssize_t> shape;
  if (count == 3) {
    shape.push_back(cells[0].frames);
  }
  shape.push_back(cells[0].height);
  shape.push_back(cells[0].width);
  std::vector<py::array_t<double>> solenoidal, compressive;
  for (int a = 0; a < count; a++) {
    solenoidal.emplace_back(shape);
    compressive.emplace_back(shape);
  }
  std::vector<double*> solenoidalOut, compressiveOut;
  for (int a = 0; a < count; a++) {
    solenoidalOut.push_back(solenoidal[static_cast<size_t>(a)].mutable_data());
    compressiveOut.push_back(compressive[static_cast<size_t>(a)].mutable_data());
  }
  {
    py::gil_scoped_release release;
    LIBRARY_LOCK lock;
    static VECTOR_SPECTRUM spectrum;
    spectrum.forward(vectorField(cells), in.cell);
    COMPONENT_CELLS solenoidalCells, compressiveCells;
    helmholtzFields(spectrum, solenoidalCells, compressiveCells);
    for (int a = 0; a < count; a++) {
      const std::vector<double>& s = solenoidalCells[static_cast<size_t>(a)];
      const std::vector<double>& c = compressiveCells[static_cast<size_t>(a)];
      std::copy(s.begin(), s.end(), solenoidalOut[static_cast<size_t>(a)]);
      std::copy(c.begin(), c.end(), compressiveOut[static_cast<size_t>(a)]);
    }
  }
  py::tuple solenoidalParts(count), compressiveParts(count);
  for (int a = 0; a < count; a++) {
    solenoidalParts[static_cast<size_t>(a)] = solenoidal[static_cast<size_t>(a)];
    compressiveParts[static_cast<size_t>(a)] = compressive[static_cast<size_t>(a)];
  }
  return py::make_tuple(solenoidalParts, compressiveParts);
}

}  // namespace

CELL_SIZE cellSizeOf(const py::object& value, int components) {
  std::vector<double> sizes;
  auto number = [](const py::handle& item) {
    if (!PyNumber_Check(item.ptr()) || PyComplex_Check(item.ptr()) ||
        py::isinstance<py::str>(item)) {
      throw py::type_error("cell_size must be a number or a tuple of numbers, one per axis");
    }
    return item.cast<double>();
  };
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    for (const py::handle item : value) {
      sizes.push_back(number(item));
    }
    if (static_cast<int>(sizes.size()) != components) {
      throw py::value_error("cell_size has " + std::to_string(sizes.size()) +
                            " numbers; this field takes one, or " + std::to_string(components) +
                            (components == 3 ? " (dx, dy, dz)" : " (dx, dy)"));
    }
  } else {
    sizes.assign(static_cast<size_t>(components), number(value));
  }
  CELL_SIZE cell;
  cell.x = sizes[0];
  cell.y = sizes[1];
  cell.z = components == 3 ? sizes[2] : 1.0;
  std::string message;
  if (!checkCellSize(cell, message)) {
    throw py::value_error(message);
  }
  return cell;
}

std::vector<PROFILE_BIN> shellProfileOf(const py::handle& value, const ANALYSIS& analysis,
                                        const CELL_SIZE& cell) {
  const ARRAY_CELLS cells = gridCells(value, "a", 3);
  checkProcess();
  checkMemory(cells.frameCells() * cells.frames * kProfileBytesPerCell);
  py::gil_scoped_release release;
  LIBRARY_LOCK lock;
  static VOLUME_ANALYSER analyser;
  static REAL_FFT_3D spectrum;
  const py::ssize_t cellBytes = sizeof(float);
  const bool contiguous = cells.columnStride == cellBytes &&
                          cells.rowStride == cellBytes * cells.width &&
                          cells.frameStride == cellBytes * cells.frameCells() &&
                          reinterpret_cast<uintptr_t>(cells.cells) % alignof(float) == 0;
  if (analysis.kind == ANALYSIS_KIND::NONE && contiguous) {
    // A C-ordered float32 array is read where it lies: copying 4 bytes a
    // cell into a fresh volume first cost more than the transform.
    spectrum.forward(reinterpret_cast<const float*>(cells.cells), cells.width, cells.height,
                     cells.frames);
    return shellProfile(spectrum, cell);
  }
  FIELD_3D volume;
  copyCells(cells, volume);
  analyser.analyse(volume, analysis, spectrum);
  return shellProfile(spectrum, cell);
}

void bindVolumes(py::module_& module) {
  module.def("_energy_spectrum", &energySpectrumOf, py::arg("u"), py::arg("v"),
             py::arg("w") = py::none(), py::kw_only(), py::arg("cell_size") = 1.0,
             R"(Returns a dict of ndarrays.

The kinetic energy spectrum of the vector field (u, v) of a plane, arrays
(H, W) of one shape, or (u, v, w) of a volume, arrays (D, H, W): u the
component along the last axis (x), v along the rows (y), w along the planes
(z). cell_size: the cell's size, one number or (dx, dy[, dz]) in the
components' order; frequencies are in cycles per unit of it.

With f = (u_i / (n_i d_i)) of an element's signed frequencies u_i along each
axis of n_i cells, r = |f|, L = max(n_i d_i) the longest side, the element
goes into shell b = floor(r L + 0.5) (with unit cells N = max(W, H, D) and r
in cycles per cell, as radial_profile bins). One row per shell that holds a
cell, shells increasing:
  bin          int64
  radius       b / L, cycles per unit length
  period       L / b (inf for bin 0)
  cells        int64, the frequencies in the shell
  energy       sum over the shell of 0.5 sum_i |U_i|^2 / M^2, U_i the
               unnormalised DFT of component i, M the number of cells: the
               shells add up to 0.5 mean(u^2 + v^2 [+ w^2]) (Parseval)
  solenoidal   the part of it divergence-free, U - compressive
  compressive  the part along the wave vector k, (k . U) k / |k|^2
k is the derivative's wave vector: its component is 0 at a Nyquist frequency
(an even extent's n / 2), whose sign is not defined. Elements with k = 0, the
mean flow among them, are solenoidal. The cells are taken as float32; the
arithmetic is double.)");
  module.def("_helmholtz", &helmholtzOf, py::arg("u"), py::arg("v"), py::arg("w") = py::none(),
             py::kw_only(), py::arg("cell_size") = 1.0,
             R"(Returns (solenoidal, compressive), each a tuple of float64 ndarrays, one per
component, of the components' shape.

The Helmholtz split of the vector field (u, v) or (u, v, w), as
energy_spectrum takes it: the inverse transforms of the compressive part
(k . U) k / |k|^2 and of the solenoidal part U - it of every element, so that
solenoidal + compressive == the field (as float32) to rounding. Under the
spectral derivative (Nyquist elements' derivative 0) the solenoidal field has
no divergence and the compressive field no vorticity; the mean flow is in the
solenoidal field. Components lie along the array's axes as np.gradient gives
them: (np.gradient(phi, axis=-1), np.gradient(phi, axis=-2)) of a smooth
potential phi is compressive.)");
}
