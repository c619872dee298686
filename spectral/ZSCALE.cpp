/*
 * Finds display limits in two steps: zscaleSamples picks finite cells at a regular stride, and
 * zscaleLimits sorts them, fits a line with repeated rejection of outliers and spreads its slope
 * around the median. checkZscale tests the ranges this arithmetic relies on, such as a sample
 * count of at least 1, which is a divisor. A field without finite cells gives no samples, and such
 * an empty vector must not be passed to zscaleLimits.
 */
#include "ZSCALE.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "PARALLEL_ROWS.h"

bool checkZscale(const ZSCALE_SETTINGS& s, std::string& message) {
  // Only the first setting out of range is reported. The negated comparisons turn away NaN too,
  // since NaN >= 0 is false.
  if (s.samples < 1) {
    message = "zscale takes at least 1 sample, not " + std::to_string(s.samples);
  } else if (!(std::isfinite(s.contrast) && s.contrast >= 0)) {
    message = "the zscale contrast must be a finite number of at least 0";
  } else if (!(s.maxReject >= 0 && s.maxReject <= 1)) {
    message = "the zscale share of samples rejected at most must lie in [0, 1]";
  } else if (s.minPixels < 1) {
    message = "zscale keeps at least 1 sample, not " + std::to_string(s.minPixels);
  } else if (!(std::isfinite(s.krej) && s.krej > 0)) {
    message = "the zscale rejection threshold must be a finite number above 0";
  } else if (s.maxIterations < 1) {
    message = "zscale takes at least 1 round of fitting, not " + std::to_string(s.maxIterations);
  } else {
    return true;
  }
  return false;
}

std::vector<float> zscaleSamples(const FIELD_2D& field, int samples) {
  const int w = field.xRes();
  const int h = field.yRes();
  // Once summed up below, finite[y] counts the finite cells above row y, so that row holds the
  // ranks finite[y] to finite[y + 1] - 1. Rows with 3, 0 and 4 finite cells give 0, 3, 3, 7.
  std::vector<long long> finite(static_cast<size_t>(h) + 1, 0);
  PARALLEL_ROWS::shared().run(h, [&](int first, int end) {
    for (int y = first; y < end; y++) {
      const float* row = field.data() + static_cast<long long>(y) * w;
      int count = 0;
      for (int x = 0; x < w; x++) {
        count += std::isfinite(row[x]) ? 1 : 0;
      }
      finite[static_cast<size_t>(y) + 1] = count;
    }
  });
  // Serial, as each entry needs the finished one before it.
  for (int y = 0; y < h; y++) {
    finite[static_cast<size_t>(y) + 1] += finite[static_cast<size_t>(y)];
  }
  const long long total = finite[static_cast<size_t>(h)];
  // astropy's int(max(1.0, size / n_samples))
  const long long stride =
      static_cast<long long>(std::max(1.0, static_cast<double>(total) / samples));
  // Rounding the stride down can leave too many cells, hence the cap: 2500 finite cells for 1000
  // samples give stride 2 and 1250 candidates, of which the first 1000 are taken. The ranks stay
  // below total.
  const long long count = std::min<long long>(samples, total == 0 ? 0 : (total - 1) / stride + 1);
  std::vector<float> out;
  out.reserve(static_cast<size_t>(count));
  int y = 0;
  for (long long i = 0; i < count; i++) {
    const long long rank = i * stride;
    // Ranks only grow, so y never goes back. The <= also steps over rows without a finite cell.
    while (finite[static_cast<size_t>(y) + 1] <= rank) {
      y++;
    }
    const float* row = field.data() + static_cast<long long>(y) * w;
    long long within = rank - finite[static_cast<size_t>(y)];
    if (finite[static_cast<size_t>(y) + 1] - finite[static_cast<size_t>(y)] == w) {
      out.push_back(row[within]);  // a row without missing cells
      continue;
    }
    // Needs no bound on x: within is less than the row's finite count, so the break comes first.
    // The decrement runs for finite cells only.
    for (int x = 0;; x++) {
      if (std::isfinite(row[x]) && within-- == 0) {
        out.push_back(row[x]);
        break;
      }
    }
  }
  return out;
}

namespace {

// The least squares line y = slope i + intercept through the samples not
// rejected.
void fitLine(const std::vector<float>& y, const std::vector<char>& rejected, double& slope,
             double& intercept) {
  const size_t n = y.size();
  double count = 0, sumX = 0, sumY = 0;
  for (size_t i = 0; i < n; i++) {
    if (!rejected[i]) {
      count++;
      sumX += static_cast<double>(i);
      sumY += y[i];
    }
  }
  const double meanX = sumX / count, meanY = sumY / count;
  double sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; i++) {
    if (!rejected[i]) {
      const double dx = static_cast<double>(i) - meanX;
      sxx += dx * dx;
      sxy += dx * (y[i] - meanY);
    }
  }
  // For values 1, 3, 5 at indices 0, 1, 2, sxx = 2 and sxy = 4, so the slope is 2 and the
  // intercept 3 - 2 * 1 = 1. A single kept sample makes sxx 0 and the slope NaN.
  slope = sxy / sxx;
  intercept = meanY - slope * meanX;
}

// np.median of the sorted samples as doubles: the middle one, or the mean
// of the two middle ones (NumPy's mean of float32 samples would round it
// to float).
double medianOf(const std::vector<float>& sorted) {
  const size_t n = sorted.size();
  if (n % 2 == 1) {
    return sorted[n / 2];
  }
  return (static_cast<double>(sorted[n / 2 - 1]) + sorted[n / 2]) / 2;
}

}  // namespace

void zscaleLimits(std::vector<float> samples, const ZSCALE_SETTINGS& s, double& low, double& high) {
  assert(!samples.empty());
  std::sort(samples.begin(), samples.end());
  const int npix = static_cast<int>(samples.size());
  // The extremes stand as the limits when too few samples survive the fit.
  low = samples.front();
  high = samples.back();
  const int minPixels = std::max(s.minPixels, static_cast<int>(npix * s.maxReject));
  // the rejected samples are grown by a window of `grow` samples, as
  // np.convolve(mask, ones(grow), "same") grows them
  const int grow = std::max(1, static_cast<int>(npix * 0.01));
  std::vector<char> rejected(static_cast<size_t>(npix), 0), grown(static_cast<size_t>(npix));
  std::vector<double> flat(static_cast<size_t>(npix));
  int good = npix;
  // Above npix, so that the first round passes the test for progress.
  int lastGood = npix + 1;
  double slope = 0, intercept = 0;
  for (int round = 0; round < s.maxIterations; round++) {
    // Stops when the last round rejected nothing more, or too much. The slope then is that of the
    // last fit made, before the last rejection.
    if (good >= lastGood || good < minPixels) {
      break;
    }
    fitLine(samples, rejected, slope, intercept);
    double sum = 0;
    for (int i = 0; i < npix; i++) {
      flat[i] = samples[i] - (slope * i + intercept);
      if (!rejected[i]) {
        sum += flat[i];
      }
    }
    const double mean = sum / good;
    double squares = 0;
    for (int i = 0; i < npix; i++) {
      if (!rejected[i]) {
        squares += (flat[i] - mean) * (flat[i] - mean);
      }
    }
    const double threshold = s.krej * std::sqrt(squares / good);
    for (int i = 0; i < npix; i++) {
      // Compared without taking off the mean, which for least squares residuals of the kept
      // samples is zero but for rounding. Marks are never cleared, so a rejected sample stays out.
      if (flat[i] < -threshold || flat[i] > threshold) {
        rejected[i] = 1;
      }
    }
    // Grown into a second array, so that marks added by growing are not grown again in the same
    // round.
    std::fill(grown.begin(), grown.end(), 0);
    for (int i = 0; i < npix; i++) {
      if (rejected[i]) {
        // With grow = 10 each mark covers 4 samples below and 5 above it; with grow = 1, itself
        // alone.
        const int from = std::max(0, i - (grow - 1) / 2);
        const int to = std::min(npix - 1, i + grow / 2);
        std::fill(grown.begin() + from, grown.begin() + to + 1, 1);
      }
    }
    rejected.swap(grown);
    lastGood = good;
    good = static_cast<int>(std::count(rejected.begin(), rejected.end(), 0));
  }
  if (good >= minPixels) {
    // A contrast of 0 leaves the slope as fitted instead of dividing by zero; 0.25 makes it four
    // times steeper.
    if (s.contrast > 0) {
      slope /= s.contrast;
    }
    const int centre = (npix - 1) / 2;
    const double median = medianOf(samples);
    // With 1000 samples centre is 499, so the limits reach 498 slopes below the median and 501
    // above. A NaN slope fails the comparisons in max and min, which then return their first
    // argument, the extreme.
    low = std::max(low, median - (centre - 1) * slope);
    high = std::min(high, median + (npix - centre) * slope);
  }
}
