// The parts of the module fieldviewer, each adding its functions to it:
// files (read, write), the spectral library's numbers (radial_profile,
// periodic_smooth, windowed, filtered), volumes and vector fields
// (energy_spectrum, helmholtz), display scales and power laws
// (display_scale, power_law, compensated), the explorer (show, and serve
// from this process) and, where the field library has it, the live link
// (Stream).
#ifndef BINDINGS_H
#define BINDINGS_H

#include <pybind11/pybind11.h>

void bindFiles(pybind11::module_& module);
void bindAnalysis(pybind11::module_& module);
void bindVolumes(pybind11::module_& module);
void bindDisplay(pybind11::module_& module);
void bindShow(pybind11::module_& module);
void bindServe(pybind11::module_& module);
void bindStream(pybind11::module_& module);

#endif
