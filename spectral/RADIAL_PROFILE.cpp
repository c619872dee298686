#include "RADIAL_PROFILE.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "FREQUENCY.h"
#include "PARALLEL_ROWS.h"

int profileBinOf(int u, int v, int w, int h) {
  const int n = w > h ? w : h;
  return static_cast<int>(std::floor(frequencyRadius(u, v, w, h) * n + 0.5));
}

namespace {

// Runs perRow(l, sums...) over the half spectrum's rows in bands, each band
// into arrays of its own, and adds the bands up in row order, so the result
// does not depend on the number of threads or on which band ends first.
template <typename ACCUMULATE>
void overBands(int rows, int bins, std::vector<double>& total, ACCUMULATE accumulate) {
  std::mutex mutex;
  std::map<int, std::vector<double>> bands;
  PARALLEL_ROWS::shared().run(rows, [&](int first, int end) {
    std::vector<double> local(bins, 0.0);
    for (int l = first; l < end; l++) {
      accumulate(l, local);
    }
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

}  // namespace

std::vector<PROFILE_BIN> RADIAL_PROFILER::profile(const REAL_FFT& spectrum) {
  const int w = spectrum.xRes();
  const int h = spectrum.yRes();
  std::vector<PROFILE_BIN> out;
  if (w <= 0 || h <= 0) {
    return out;
  }
  const int n = w > h ? w : h;
  const int halfWidth = spectrum.halfWidth();
  const int bins = profileBinOf(w / 2, h / 2, w, h) + 1;
  const double cellsScale = 1.0 / (static_cast<double>(w) * h);
  const REAL_FFT::COMPLEX* half = spectrum.half();
  // The stored element (k, l) stands for itself and for its conjugate twin
  // (W - k, -l), which has the same power and the same radius, except in
  // the columns that are their own twins (k = 0, and k = W / 2 for even W).
  std::vector<double> weight(halfWidth, 2.0);
  weight[0] = 1;
  if (w % 2 == 0) {
    weight[w / 2] = 1;
  }

  // The bins of one row's elements: worked out as each row is read instead
  // of kept for every element, which would cost half an int a cell for as
  // long as the profile is shown.
  const auto binsOfRow = [&](int l, std::vector<int>& row) {
    row.resize(static_cast<size_t>(halfWidth));
    const int v = signedFrequency(l, h);
    for (int k = 0; k < halfWidth; k++) {
      row[k] = profileBinOf(k, v, w, h);
    }
  };
  // The cells of every bin depend on the size only: counted once and kept
  // while the size stays (the profile follows every stroke).
  if (_tableW != w || _tableH != h) {
    overBands(h, bins, _counts, [&](int l, std::vector<double>& local) {
      thread_local std::vector<int> row;
      binsOfRow(l, row);
      for (int k = 0; k < halfWidth; k++) {
        local[row[k]] += weight[k];
      }
    });
    _tableW = w;
    _tableH = h;
  }
  const std::vector<double>& counts = _counts;

  // One pass for the sum and the sum of squares of every bin's powers. The
  // variance E[x^2] - mean^2 loses about 1e-16 of mean^2 to rounding (1e-13
  // summed over a large bin), far below the 1e-6 of mean^2 under which a bin
  // has no anisotropy; above it, that is at most 1e-7 of the variance.
  std::vector<double> moments;
  overBands(h, 2 * bins, moments, [&](int l, std::vector<double>& local) {
    const REAL_FFT::COMPLEX* row = half + static_cast<size_t>(l) * halfWidth;
    thread_local std::vector<int> bin;
    binsOfRow(l, bin);
    for (int k = 0; k < halfWidth; k++) {
      const double power = std::norm(row[k]) * cellsScale;
      local[2 * bin[k]] += weight[k] * power;
      local[2 * bin[k] + 1] += weight[k] * power * power;
    }
  });
  for (int b = 0; b < bins; b++) {
    if (counts[b] == 0) {
      continue;
    }
    const double mean = moments[2 * b] / counts[b];
    const double variance = std::fmax(0.0, moments[2 * b + 1] / counts[b] - mean * mean);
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

std::vector<PROFILE_BIN> radialProfile(const REAL_FFT& spectrum) {
  return RADIAL_PROFILER().profile(spectrum);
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
  const std::string text = profileCsv(bins);
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}
