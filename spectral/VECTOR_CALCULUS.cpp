/*
 * Builds each output field in two steps: a weighted half spectrum is filled element by element
 * into a work array, rows shared out in parallel, and then transformed back to cells. The element
 * functions only read the component spectra, so one forward transform serves every field, and the
 * work array is reused from one field to the next. The spectrum must have been transformed forward
 * first, as all sizes come from it.
 */
#include "VECTOR_CALCULUS.h"

#include <cassert>

#include "PARALLEL_ROWS.h"

namespace {

using COMPLEX = VECTOR_SPECTRUM::COMPLEX;
const COMPLEX kI(0, 1);

// Fills `work` with element(index, u, k) of every element: its components
// u, its wave vector k and its index in the half spectrum.
template <typename ELEMENT>
void fillHalf(const VECTOR_SPECTRUM& spectrum, std::vector<COMPLEX>& work, const ELEMENT& element) {
  const int count = spectrum.components();
  const int width = spectrum.frequencies().halfWidth();
  const int h = spectrum.yRes();
  // The y and z indices run as one row number, m * h + l: with h = 4, row 6 is l = 2, m = 1.
  const int rows = h * spectrum.zRes();
  work.resize(static_cast<size_t>(width) * rows);
  PARALLEL_ROWS::shared().run(rows, [&](int first, int end) {
    // Held per range of rows, so the threads share only `work`, where each element has its own
    // place.
    COMPLEX u[3];
    double k[3];
    for (int row = first; row < end; row++) {
      const int l = row % h, m = row / h;
      for (int x = 0; x < width; x++) {
        const long long at = static_cast<long long>(row) * width + x;
        for (int a = 0; a < count; a++) {
          u[a] = spectrum.component(a).half()[at];
        }
        spectrum.waveVector(x, l, m, k);
        work[static_cast<size_t>(at)] = element(at, u, k);
      }
    }
  });
}

// The inverse transform of the filled half into out.
template <typename ELEMENT>
void inverseOf(VECTOR_SPECTRUM& spectrum, std::vector<COMPLEX>& work, const ELEMENT& element,
               std::vector<double>& out) {
  fillHalf(spectrum, work, element);
  out.resize(static_cast<size_t>(spectrum.cells()));
  spectrum.inverse(work.data(), out.data());
}

}  // namespace

void divergenceField(VECTOR_SPECTRUM& spectrum, std::vector<double>& out) {
  assert(spectrum.components() > 0);
  const int count = spectrum.components();
  std::vector<COMPLEX> work;
  inverseOf(
      spectrum, work,
      [&](long long, const COMPLEX* u, const double* k) {
        COMPLEX sum = 0;
        for (int a = 0; a < count; a++) {
          sum += k[a] * u[a];
        }
        return kI * sum;
      },
      out);
}

void vorticityField(VECTOR_SPECTRUM& spectrum, COMPONENT_CELLS& out) {
  assert(spectrum.components() > 0);
  const int count = spectrum.components();
  std::vector<COMPLEX> work;
  // i (k x U), its component `axis`; U_z is 0 on a plane of two components
  auto curl = [&](int axis) {
    return [&, axis](long long, const COMPLEX* u, const double* k) {
      // With two components fillHalf leaves u[2] unset, so it must not be read.
      const COMPLEX w = count == 3 ? u[2] : 0.0;
      switch (axis) {
        case 0:
          return kI * (k[1] * w - k[2] * u[1]);
        case 1:
          return kI * (k[2] * u[0] - k[0] * w);
        default:
          return kI * (k[0] * u[1] - k[1] * u[0]);
      }
    };
  };
  // On a plane k_z and w are both 0, which makes the x and y components vanish; only the z
  // component is computed.
  if (count == 2) {
    out.resize(1);
    inverseOf(spectrum, work, curl(2), out[0]);
    return;
  }
  out.resize(3);
  for (int axis = 0; axis < 3; axis++) {
    inverseOf(spectrum, work, curl(axis), out[static_cast<size_t>(axis)]);
  }
}

void helmholtzFields(VECTOR_SPECTRUM& spectrum, COMPONENT_CELLS& solenoidal,
                     COMPONENT_CELLS& compressive) {
  assert(spectrum.components() > 0);
  const int count = spectrum.components();
  solenoidal.resize(static_cast<size_t>(count));
  compressive.resize(static_cast<size_t>(count));
  std::vector<COMPLEX> work;
  for (int a = 0; a < count; a++) {
    // the compressive part of component a, then the rest of it
    inverseOf(
        spectrum, work,
        [&](long long, const COMPLEX* u, const double* k) {
          // The whole projection is made again for each component and one entry kept, which costs
          // time but needs only one work array.
          COMPLEX part[3];
          compressivePart(u, k, count, part);
          return part[a];
        },
        compressive[static_cast<size_t>(a)]);
    // The inverse takes its input as const, so `work` still holds the compressive half here.
    // Subtracting it from the component in place gives the solenoidal half, without a second
    // projection.
    const COMPLEX* half = spectrum.component(a).half();
    PARALLEL_ROWS::shared().run(spectrum.yRes() * spectrum.zRes(), [&](int first, int end) {
      const size_t width = static_cast<size_t>(spectrum.frequencies().halfWidth());
      // Rows become elements by the width: rows 2 to 3 at width 5 are elements 10 to 19.
      for (size_t i = first * width; i < end * width; i++) {
        work[i] = half[i] - work[i];
      }
    });
    solenoidal[static_cast<size_t>(a)].resize(static_cast<size_t>(spectrum.cells()));
    spectrum.inverse(work.data(), solenoidal[static_cast<size_t>(a)].data());
  }
}
