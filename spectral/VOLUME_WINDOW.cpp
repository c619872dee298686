/*
 * Takes the mean off a volume and multiplies each cell by one weight per axis, in two parallel
 * passes over the rows. The first pass sums each row and the second writes the result; the row
 * sums are joined serially in between, as the second pass needs the finished mean. The windowed
 * and the centred volume differ only in the weights they pass in.
 */
#include "VOLUME_WINDOW.h"

#include "PARALLEL_ROWS.h"

namespace {

// (f - mean f) across(x) down(y) deep(z), over the y-z rows on all cores.
void centredAndWeighted(const FIELD_3D& f, const std::vector<double>& across,
                        const std::vector<double>& down, const std::vector<double>& deep,
                        std::vector<double>& out) {
  out.resize(static_cast<size_t>(f.totalCells()));
  // Without cells the mean would be 0 / 0.
  if (out.empty()) {
    return;
  }
  const int w = f.xRes(), h = f.yRes();
  const int rows = h * f.zRes();
  // row sums added in row order: a mean that does not depend on the threads
  std::vector<double> rowSums(static_cast<size_t>(rows));
  PARALLEL_ROWS& pool = PARALLEL_ROWS::shared();
  pool.run(rows, [&](int first, int end) {
    for (int r = first; r < end; r++) {
      const float* row = f.data() + static_cast<long long>(r) * w;
      double sum = 0;
      for (int x = 0; x < w; x++) {
        sum += row[x];
      }
      // One slot per row, so the threads share no running sum.
      rowSums[static_cast<size_t>(r)] = sum;
    }
  });
  double total = 0;
  for (double s : rowSums) {
    total += s;
  }
  const double mean = total / static_cast<double>(f.totalCells());
  pool.run(rows, [&](int first, int end) {
    for (int r = first; r < end; r++) {
      const float* row = f.data() + static_cast<long long>(r) * w;
      double* target = out.data() + static_cast<long long>(r) * w;
      // Constant along a row, so multiplied once here. With h = 3, row 7 is y = 1 of plane z = 2.
      const double weight = down[static_cast<size_t>(r % h)] * deep[static_cast<size_t>(r / h)];
      for (int x = 0; x < w; x++) {
        // The mean goes before the weights apply: taken off afterwards, it would leave the
        // window's own transform, scaled by the mean, in the spectrum.
        target[x] = (row[x] - mean) * across[static_cast<size_t>(x)] * weight;
      }
    }
  });
}

}  // namespace

void windowedVolume(const FIELD_3D& f, const DATA_WINDOW& window, std::vector<double>& out) {
  // Returns before the window is asked for weights along an axis of length 0.
  if (f.totalCells() == 0) {
    out.clear();
    return;
  }
  centredAndWeighted(f, window.weights(f.xRes()), window.weights(f.yRes()),
                     window.weights(f.zRes()), out);
}

void centredVolume(const FIELD_3D& f, std::vector<double>& out) {
  centredAndWeighted(f, std::vector<double>(f.xRes(), 1.0), std::vector<double>(f.yRes(), 1.0),
                     std::vector<double>(f.zRes(), 1.0), out);
}
