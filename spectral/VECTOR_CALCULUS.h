// Fields made from a vector field's spectrum (VECTOR_SPECTRUM) by spectral
// derivatives: the divergence, the vorticity and the two fields of the
// Helmholtz split, each an inverse transform of the weighted half spectra,
// cells laid out as FIELD_3D lays them out, in double.
//
// A derivative along an axis multiplies each element by i times the
// derivative's wave vector (VECTOR_SPECTRUM::waveVector): 2 pi f radians per
// unit length, and 0 for the Nyquist element of an even extent, whose sign
// is not defined (so the results of a real field stay real). The split is the
// energy spectrum's (VECTOR_SPECTRUM.h): the compressive field is curl-free,
// the solenoidal field divergence-free and holds the mean flow, and the two
// add up to the field, all to rounding, under these derivatives.
#ifndef VECTOR_CALCULUS_H
#define VECTOR_CALCULUS_H

#include <vector>

#include "VECTOR_SPECTRUM.h"

// The components of a field, each cells() doubles.
using COMPONENT_CELLS = std::vector<std::vector<double>>;

// div u = sum_i d u_i / d x_i, per unit length.
void divergenceField(VECTOR_SPECTRUM& spectrum, std::vector<double>& out);

// curl u: on a plane of two components one field, dv/dx - du/dy; of three
// components three, (dw/dy - dv/dz, du/dz - dw/dx, dv/dx - du/dy).
void vorticityField(VECTOR_SPECTRUM& spectrum, COMPONENT_CELLS& out);

// The solenoidal and compressive fields, as many components each as the field.
void helmholtzFields(VECTOR_SPECTRUM& spectrum, COMPONENT_CELLS& solenoidal,
                     COMPONENT_CELLS& compressive);

#endif
