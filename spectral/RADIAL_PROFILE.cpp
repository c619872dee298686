#include "RADIAL_PROFILE.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "FREQUENCY.h"
#include "HALF_ROWS_PASS.h"
#include "PARALLEL_ROWS.h"

int profileBinOf(int u, int v, int w, int h) {
  const int n = w > h ? w : h;
  return static_cast<int>(std::floor(frequencyRadius(u, v, w, h) * n + 0.5));
}

namespace {

// Runs accumulate(first, end, sums) over `rows` (pairs of the half
// spectrum's rows) in bands, each band into arrays of its own, and adds the bands up in row order,
// so the result does not depend on the number of threads or on which band ends first.
template <typename ACCUMULATE>
void overBands(int rows, int bins, std::vector<double>& total, ACCUMULATE accumulate) {
  std::mutex mutex;
  std::map<int, std::vector<double>> bands;
  PARALLEL_ROWS::shared().run(rows, [&](int first, int end) {
    std::vector<double> local(bins, 0.0);
    accumulate(first, end, local);
    std::lock_guard<std::mutex> lock(mutex);
    bands.emplace(first, std::move(local));
  });
  total.assign(bins, 0.0);
  for (const auto& band : bands) {
    for (int b = 0; b < bins; b++) {
      total[b] += band.second[b];
    }
  }
}

// The bin profileBinOf gives a cell whose squared radius (k / W)^2 +
// (v / H)^2 is q: the same double operations on the same operands. The
// value floored is never negative, so floor is truncation.
inline int binOfSquare(double q, double n) {
  return static_cast<int>(std::sqrt(q) * n + 0.5);
}

// The least squared radius of each bin: thresholds[b] is the least q with
// binOfSquare(q) >= b, for b = 1 .. bins - 1, and thresholds[bins] is
// infinite. binOfSquare only grows with q (the root, the product and the
// sum are rounded correctly, so they keep the order), so a cell's bin is
// the number of thresholds at or below its q: found from an estimate a few
// steps of one unit in the last place away.
std::vector<double> binThresholds(int bins, double n) {
  std::vector<double> thresholds(static_cast<size_t>(bins) + 1, 0.0);
  const double infinity = std::numeric_limits<double>::infinity();
  for (int b = 1; b < bins; b++) {
    const double r = (b - 0.5) / n;
    double q = r * r;
    while (q > 0 && binOfSquare(q, n) >= b) {
      q = std::nextafter(q, 0.0);
    }
    while (binOfSquare(q, n) < b) {
      q = std::nextafter(q, infinity);
    }
    thresholds[b] = q;
  }
  thresholds[bins] = infinity;
  return thresholds;
}

// Adds elements [first, end) of one row (their squared magnitudes in
// `norms`), each of weight `weight`, into a band's sums: per bin, the sum of
// the weighted powers and of the weighted squared powers, and with COUNT the
// weights too, at local[STRIDE * bin + 0, 1, 2]. With PAIR the elements of
// the row of the opposite vertical frequency (`twinNorms`), whose cells have
// the same radii, are added with them. An element's bin is found as
// profileBinOf puts it: the squared radii squares[k] + rowSquare grow along
// the row (the table of (k / W)^2 does), so each bin follows from the one
// before it (`bin`, the bin of an element at or before `first`; the bin of
// the last element is returned) by comparisons with the thresholds, with no
// root a cell. The sums of a run of elements in one bin stay in registers
// until the bin changes.
template <bool COUNT, bool PAIR>
int addElements(const double* __restrict norms, const double* __restrict twinNorms,
                const double* __restrict squares, double rowSquare,
                const double* __restrict thresholds, int bin, int first, int end, double weight,
                double cellsScale, double* __restrict local) {
  constexpr int STRIDE = COUNT ? 3 : 2;
  const double rowWeight = PAIR ? 2 * weight : weight;
  double next = thresholds[bin + 1];
  double* sums = local + STRIDE * bin;
  double power = sums[0];
  double squared = sums[1];
  double weights = COUNT ? sums[2] : 0;
  for (int k = first; k < end; k++) {
    const double q = squares[k] + rowSquare;
    if (q >= next) {
      sums[0] = power;
      sums[1] = squared;
      if (COUNT) {
        sums[2] = weights;
      }
      do {
        bin++;
      } while (q >= thresholds[bin + 1]);
      next = thresholds[bin + 1];
      sums = local + STRIDE * bin;
      power = sums[0];
      squared = sums[1];
      weights = COUNT ? sums[2] : 0;
    }
    const double p = norms[k] * cellsScale;
    power += weight * p;
    squared += weight * p * p;
    if (PAIR) {
      const double twin = twinNorms[k] * cellsScale;
      power += weight * twin;
      squared += weight * twin * twin;
    }
    if (COUNT) {
      weights += rowWeight;
    }
  }
  sums[0] = power;
  sums[1] = squared;
  if (COUNT) {
    sums[2] = weights;
  }
  return bin;
}

// One row, or with PAIR two rows of opposite vertical frequencies. The
// stored element (k, l) stands for itself and for its conjugate twin
// (W - k, -l), which has the same power and the same radius, except in the
// columns that are their own twins (k = 0, and k = W / 2 for even W).
template <bool COUNT, bool PAIR>
void addRows(const double* norms, const double* twinNorms, const double* squares, double rowSquare,
             const std::vector<double>& thresholds, double n, int w, int halfWidth,
             double cellsScale, double* local) {
  const int twins = w % 2 == 0 ? halfWidth - 1 : halfWidth;
  int bin = binOfSquare(squares[0] + rowSquare, n);
  const double* t = thresholds.data();
  bin = addElements<COUNT, PAIR>(norms, twinNorms, squares, rowSquare, t, bin, 0, 1, 1.0,
                                 cellsScale, local);
  bin = addElements<COUNT, PAIR>(norms, twinNorms, squares, rowSquare, t, bin, 1, twins, 2.0,
                                 cellsScale, local);
  addElements<COUNT, PAIR>(norms, twinNorms, squares, rowSquare, t, bin, twins, halfWidth, 1.0,
                           cellsScale, local);
}

// The rows of pair p: rows p and h - p, whose vertical frequencies are
// opposite, and row 0 and (for even h) row h / 2 alone, each its own twin.
// Pairs 0 .. h / 2 hold every row once.
int pairCount(int h) {
  return h / 2 + 1;
}
int twinRow(int p, int h) {
  return p == 0 || 2 * p == h ? -1 : h - p;
}

}  // namespace

std::vector<PROFILE_BIN> RADIAL_PROFILER::profile(const REAL_FFT& spectrum,
                                                  HALF_ROWS_VISITOR* sharing) {
  return profile(spectrum, CELL_SIZE(), sharing);
}

std::vector<PROFILE_BIN> RADIAL_PROFILER::profile(const REAL_FFT& spectrum, const CELL_SIZE& cell,
                                                  HALF_ROWS_VISITOR* sharing) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  std::vector<PROFILE_BIN> out;
  if (w <= 0 || h <= 0) {
    return out;
  }
  assert(std::isfinite(cell.x) && cell.x > 0 && std::isfinite(cell.y) && cell.y > 0);
  // The sides in units of length; with unit cells W and H, so that every
  // operation below is profileBinOf's on the same numbers.
  const double width = w * cell.x;
  const double height = h * cell.y;
  const double n = std::max(width, height);
  const int halfWidth = spectrum.halfWidth();
  const double cornerU = (w / 2) / width, cornerV = (h / 2) / height;
  const int bins = binOfSquare(cornerU * cornerU + cornerV * cornerV, n) + 1;
  const double cellsScale = 1.0 / (static_cast<double>(w) * h);
  const REAL_FFT::COMPLEX* half = spectrum.half();
  // (u / W)^2 of every stored column, as frequencyRadius squares it.
  std::vector<double> squares(halfWidth);
  for (int k = 0; k < halfWidth; k++) {
    const double fu = static_cast<double>(k) / width;
    squares[k] = fu * fu;
  }

  const std::vector<double> thresholds = binThresholds(bins, n);

  // One pass for the sum and the sum of squares of every bin's powers. The
  // variance E[x^2] - mean^2 loses about 1e-16 of mean^2 to rounding (1e-13
  // summed over a large bin), far below the 1e-6 of mean^2 under which a bin
  // has no anisotropy; above it, that is at most 1e-7 of the variance.
  // The cells of every bin depend on the size only: counted in the same
  // pass when the size is new, and kept while it stays (the profile follows
  // every stroke). The bins of a row are worked out as it is read instead
  // of kept for every element, which would cost half an int a cell for as
  // long as the profile is shown.
  const bool count = _tableW != w || _tableH != h || _tableDx != cell.x || _tableDy != cell.y;
  const int stride = count ? 3 : 2;
  std::vector<double> sums;
  // The rows go in pairs of opposite vertical frequencies, whose cells have
  // the same radii and so the same bins: found once for both.
  overBands(pairCount(h), stride * bins, sums, [&](int first, int end, std::vector<double>& local) {
    const std::unique_ptr<HALF_ROWS_VISITOR::BAND> shared =
        sharing != nullptr ? sharing->band() : nullptr;
    std::vector<double> norms(static_cast<size_t>(halfWidth));
    std::vector<double> twinNorms(static_cast<size_t>(halfWidth));
    for (int p = first; p < end; p++) {
      const int twin = twinRow(p, h);
      halfRowNorms(half + static_cast<size_t>(p) * halfWidth, halfWidth, norms.data());
      if (twin >= 0) {
        halfRowNorms(half + static_cast<size_t>(twin) * halfWidth, halfWidth, twinNorms.data());
      }
      if (shared) {
        shared->row(p, norms.data());
        if (twin >= 0) {
          shared->row(twin, twinNorms.data());
        }
      }
      const double fv = static_cast<double>(signedFrequency(p, h)) / height;
      const double* a = norms.data();
      const double* b = twinNorms.data();
      const double* q = squares.data();
      double* into = local.data();
      if (count && twin >= 0) {
        addRows<true, true>(a, b, q, fv * fv, thresholds, n, w, halfWidth, cellsScale, into);
      } else if (count) {
        addRows<true, false>(a, b, q, fv * fv, thresholds, n, w, halfWidth, cellsScale, into);
      } else if (twin >= 0) {
        addRows<false, true>(a, b, q, fv * fv, thresholds, n, w, halfWidth, cellsScale, into);
      } else {
        addRows<false, false>(a, b, q, fv * fv, thresholds, n, w, halfWidth, cellsScale, into);
      }
    }
  });
  if (count) {
    _counts.resize(static_cast<size_t>(bins));
    for (int b = 0; b < bins; b++) {
      _counts[b] = sums[3 * static_cast<size_t>(b) + 2];
    }
    _tableW = w;
    _tableH = h;
    _tableDx = cell.x;
    _tableDy = cell.y;
  }
  const std::vector<double>& counts = _counts;
  for (int b = 0; b < bins; b++) {
    if (counts[b] == 0) {
      continue;
    }
    const double mean = sums[stride * b] / counts[b];
    const double variance = std::fmax(0.0, sums[stride * b + 1] / counts[b] - mean * mean);
    PROFILE_BIN bin;
    bin.bin = b;
    bin.radius = static_cast<double>(b) / n;
    bin.period = b == 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(n) / b;
    bin.cells = static_cast<long long>(counts[b]);
    bin.meanPower = mean;
    bin.hasAnisotropy = bin.cells > 1 && mean != 0 && variance > 1e-6 * mean * mean;
    bin.anisotropyDb = bin.hasAnisotropy ? 10 * std::log10(variance / (mean * mean))
                                         : std::numeric_limits<double>::quiet_NaN();
    out.push_back(bin);
  }
  return out;
}

std::vector<PROFILE_BIN> radialProfile(const REAL_FFT& spectrum, const CELL_SIZE& cell) {
  return RADIAL_PROFILER().profile(spectrum, cell);
}

std::string profileCsv(const std::vector<PROFILE_BIN>& bins) {
  std::string text = "bin,radius,period,cells,mean_power,anisotropy_db\n";
  char line[256];
  char period[64];
  char anisotropy[64];
  for (const PROFILE_BIN& bin : bins) {
    if (std::isinf(bin.period)) {
      std::snprintf(period, sizeof period, "inf");
    } else {
      std::snprintf(period, sizeof period, "%.12g", bin.period);
    }
    anisotropy[0] = '\0';
    if (bin.hasAnisotropy) {
      std::snprintf(anisotropy, sizeof anisotropy, "%.12g", bin.anisotropyDb);
    }
    std::snprintf(line, sizeof line, "%d,%.12g,%s,%lld,%.12g,%s\n", bin.bin, bin.radius, period,
                  bin.cells, bin.meanPower, anisotropy);
    text += line;
  }
  return text;
}

bool writeProfileCsv(FILE* file, const std::vector<PROFILE_BIN>& bins, std::string& reason) {
  return writeCsvText(file, profileCsv(bins), reason);
}

bool writeCsvText(FILE* file, const std::string& text, std::string& reason) {
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}
