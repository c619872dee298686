// The volume part of the module's radial_profile: radial_profile(a, dims=3)
// hands its array and analysis setting over to the volume bindings.
#ifndef VOLUME_BINDINGS_H
#define VOLUME_BINDINGS_H

#include <vector>

#include <pybind11/pybind11.h>

#include "FOURIER_ANALYSIS.h"
#include "RADIAL_PROFILE.h"

// The shell profile (SHELL_PROFILE.h) of a (D, H, W) array under `analysis`;
// ValueError for any other array. Called with the GIL, which it releases
// while it computes.
std::vector<PROFILE_BIN> shellProfileOf(const pybind11::handle& value, const ANALYSIS& analysis);

#endif
