// The volume part of the module's radial_profile: radial_profile(a, dims=3)
// hands its array, analysis setting and cell size over to the volume
// bindings; the cell size is read here for the 2-D profile too.
#ifndef VOLUME_BINDINGS_H
#define VOLUME_BINDINGS_H

#include <vector>

#include <pybind11/pybind11.h>

#include "FOURIER_ANALYSIS.h"
#include "RADIAL_PROFILE.h"
#include "VOLUME_FREQUENCY.h"

// The shell profile (SHELL_PROFILE.h) of a (D, H, W) array under `analysis`
// with cells of size `cell`; ValueError for any other array. Called with the
// GIL, which it releases while it computes.
std::vector<PROFILE_BIN> shellProfileOf(const pybind11::handle& value, const ANALYSIS& analysis,
                                        const CELL_SIZE& cell);

// cell_size: one number for every axis, or one per axis, (dx, dy) or
// (dx, dy, dz) as `axes` is 2 or 3; TypeError or ValueError with the
// library's message otherwise.
CELL_SIZE cellSizeOf(const pybind11::object& value, int axes);

#endif
