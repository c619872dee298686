// Independent references for the spectrum-editing tests: the filter formulas
// written out again, frequencies of DFT elements, the conjugate cell of the
// shifted layout, and a naive complex inverse DFT.
#ifndef FILTER_REFERENCE_H
#define FILTER_REFERENCE_H

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "FREQUENCY_FILTER.h"

namespace reference {

using COMPLEX = std::complex<double>;

// Signed frequency of element k of n: k up to n / 2, k - n above.
inline int frequencyOf(int k, int n) {
  return 2 * k <= n ? k : k - n;
}

// Cycles per pixel of element (k, l) of a w x h spectrum.
inline double radiusOf(int k, int l, int w, int h) {
  const double u = static_cast<double>(frequencyOf(k, w)) / w;
  const double v = static_cast<double>(frequencyOf(l, h)) / h;
  return std::sqrt(u * u + v * v);
}

// The shifted cell (along one axis of n) of the conjugate of the element
// that cell `cell` holds.
inline int conjugateCell(int cell, int n) {
  const int k = (cell + n / 2) % n;
  const int conjugate = (n - k) % n;
  return (conjugate - n / 2 + n) % n;
}

inline double lowPass(FILTER_SHAPE shape, int order, double period, double f) {
  const double fc = 1.0 / period;
  switch (shape) {
    case FILTER_SHAPE::IDEAL:
      return f <= fc ? 1 : 0;
    case FILTER_SHAPE::GAUSSIAN:
      return std::exp(-f * f / (2 * fc * fc));
    case FILTER_SHAPE::BUTTERWORTH:
      return 1 / (1 + std::pow(f / fc, 2 * order));
  }
  return -1;
}

inline double filterWeight(const FREQUENCY_FILTER& filter, double f) {
  switch (filter.kind) {
    case FILTER_KIND::NONE:
      return 1;
    case FILTER_KIND::LOW:
      return lowPass(filter.shape, filter.order, filter.period, f);
    case FILTER_KIND::HIGH:
      return 1 - lowPass(filter.shape, filter.order, filter.period, f);
    case FILTER_KIND::BAND:
      return lowPass(filter.shape, filter.order, filter.bandShort, f) *
             (1 - lowPass(filter.shape, filter.order, filter.bandLong, f));
  }
  return -1;
}

// (1 / (w h)) sum X(u, v) exp(+2 pi i (u x / w + v y / h)), X and the
// result stored at v * w + u (y * w + x).
inline std::vector<COMPLEX> naiveInverse(const std::vector<COMPLEX>& spectrum, int w, int h) {
  const double pi = 3.14159265358979323846;
  std::vector<COMPLEX> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      COMPLEX sum = 0;
      for (int v = 0; v < h; v++) {
        for (int u = 0; u < w; u++) {
          const double angle =
              2 * pi * (static_cast<double>(u) * x / w + static_cast<double>(v) * y / h);
          sum += spectrum[v * w + u] * COMPLEX(std::cos(angle), std::sin(angle));
        }
      }
      out[y * w + x] = sum / static_cast<double>(w * h);
    }
  }
  return out;
}

// Every kind and shape, with cutoffs that fall inside small spectra.
inline std::vector<FREQUENCY_FILTER> everyFilter() {
  std::vector<FREQUENCY_FILTER> filters;
  for (FILTER_KIND kind : {FILTER_KIND::LOW, FILTER_KIND::HIGH, FILTER_KIND::BAND}) {
    for (FILTER_SHAPE shape :
         {FILTER_SHAPE::IDEAL, FILTER_SHAPE::GAUSSIAN, FILTER_SHAPE::BUTTERWORTH}) {
      for (int order : {1, 3}) {
        if (order != 1 && shape != FILTER_SHAPE::BUTTERWORTH) {
          continue;
        }
        FREQUENCY_FILTER filter;
        filter.kind = kind;
        filter.shape = shape;
        filter.order = order;
        filter.period = 3;  // fc = 1/3: between the cells of 5 to 9 wide spectra
        filter.bandShort = 2.5;
        filter.bandLong = 4;
        filters.push_back(filter);
      }
    }
  }
  // cutoffs exactly on elements of even sizes (f = 1/2, f = 1/4): where
  // f <= fc and f < fc part
  for (double period : {2.0, 4.0}) {
    for (FILTER_KIND kind : {FILTER_KIND::LOW, FILTER_KIND::HIGH}) {
      FREQUENCY_FILTER filter;
      filter.kind = kind;
      filter.shape = FILTER_SHAPE::IDEAL;
      filter.period = period;
      filters.push_back(filter);
    }
  }
  return filters;
}

inline std::string filterName(const FREQUENCY_FILTER& filter) {
  return std::string(kindName(filter.kind)) + " " + shapeName(filter.shape) +
         " n=" + std::to_string(filter.order) + " P=" + std::to_string(filter.period) + " band " +
         std::to_string(filter.bandShort) + ":" + std::to_string(filter.bandLong);
}

}  // namespace reference

#endif
