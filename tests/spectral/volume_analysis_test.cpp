// The analysis of volumes: the windowed volume against the product of the
// three axes' weights, written out; the 3-D periodic plus smooth
// decomposition against its definition checked without a transform (the
// faces' boundary field, the periodic 7-point Laplacian of s equal to it, s
// of mean 0, p + s = f), and on a plane against the 2-D decomposition; the
// 3-D filters against the naive DFT weighted by the filter formulas at the
// 3-D radius; the analyser's three settings.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "DATA_WINDOW.h"
#include "FIELD_3D.h"
#include "FREQUENCY_FILTER.h"
#include "PERIODIC_SMOOTH.h"
#include "PERIODIC_SMOOTH_3D.h"
#include "REAL_FFT_3D.h"
#include "VOLUME_ANALYSIS.h"
#include "VOLUME_FILTER.h"
#include "VOLUME_WINDOW.h"
#include "filter_reference.h"
#include "volume_reference.h"

namespace {

using volume_reference::COMPLEX;
using volume_reference::lopsidedVolume;
using volume_reference::naiveDFT3;
using volume_reference::naiveInverse3;

// Checks volume windows, decomposition, filters and analyser against direct sums, written-out
// formulas and the 2-D code. Each test builds a repeatable volume with lopsidedVolume from a seed
// of its own, runs the library on it and compares element by element, with x varying fastest, then
// y, then z. The two parameterised tests run once for each size in the list they share, while the
// others fix one size. The analyser test takes its windowed and periodic inputs from library
// functions that the earlier tests check. A window text that does not parse is recorded as a
// failure, but the calling test goes on.
DATA_WINDOW windowNamed(const std::string& name) {
  DATA_WINDOW window;
  std::string message;
  EXPECT_TRUE(parseDataWindow(name, window, message)) << message;
  return window;
}

// Holds no state of its own: each test reads its size through GetParam and builds its own volume,
// so the sizes do not influence one another.
class VolumeSizesTest : public testing::TestWithParam<Volume> {};

TEST_P(VolumeSizesTest, EachCellIsTheCentredValueTimesTheWeightsOfItsThreeAxes) {
  const Volume s = GetParam();
  const FIELD_3D f = lopsidedVolume(s.x, s.y, s.z, 30);
  double mean = 0;
  for (long long i = 0; i < f.totalCells(); i++) {
    mean += f[i];
  }
  mean /= f.totalCells();
  // hann written out: 0.5 - 0.5 cos(2 pi i / (n - 1)), 1 for n = 1
  auto hann = [](int i, int n) {
    // A side of 1 would divide by 0, hence the case of its own. For n = 5 the weights are 0, 0.5,
    // 1, 0.5, 0.
    return n == 1 ? 1.0 : 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
  };
  std::vector<double> out;
  windowedVolume(f, windowNamed("hann"), out);
  ASSERT_EQ(out.size(), static_cast<size_t>(f.totalCells()));
  for (int z = 0; z < s.z; z++) {
    for (int y = 0; y < s.y; y++) {
      for (int x = 0; x < s.x; x++) {
        // The mean is taken off before weighting. A side of 2 has hann weights 0 and 0, so every
        // cell of the 5x1x2 volume is expected to be 0.
        const double expected = (f(x, y, z) - mean) * hann(x, s.x) * hann(y, s.y) * hann(z, s.z);
        ASSERT_NEAR(out[x + s.x * (y + static_cast<size_t>(s.y) * z)], expected, 1e-12)
            << x << " " << y << " " << z;
      }
    }
  }
  // Here the weights come from the window itself, so this loop checks how the three axes are
  // combined and not the weight formulas. The same vector is passed in again each time, so values
  // left from the window before would show.
  for (const char* name : {"blackman", "tukey:0.3", "kaiser:5"}) {
    const DATA_WINDOW window = windowNamed(name);
    const std::vector<double> wx = window.weights(s.x), wy = window.weights(s.y),
                              wz = window.weights(s.z);
    windowedVolume(f, window, out);
    for (int z = 0; z < s.z; z++) {
      for (int y = 0; y < s.y; y++) {
        for (int x = 0; x < s.x; x++) {
          ASSERT_NEAR(out[x + s.x * (y + static_cast<size_t>(s.y) * z)],
                      (f(x, y, z) - mean) * wx[x] * wy[y] * wz[z], 1e-12)
              << name;
        }
      }
    }
  }
  centredVolume(f, out);
  for (long long i = 0; i < f.totalCells(); i++) {
    ASSERT_NEAR(out[static_cast<size_t>(i)], f[i] - mean, 1e-12);
  }
}

// The boundary field of the faces, as its definition reads.
std::vector<double> boundaryOf(const FIELD_3D& f) {
  // A cell on several faces gathers a term from each, which is why the conditions below are
  // separate and not alternatives. A row 2, 5, 9 along x gives 7, 0, -7: the two ends cancel, so v
  // sums to 0 over the volume, as a periodic Laplacian must. On a side of 1 both conditions hold
  // and both terms are 0.
  const int w = f.xRes(), h = f.yRes(), d = f.zRes();
  std::vector<double> v(static_cast<size_t>(f.totalCells()), 0.0);
  auto at = [&](int x, int y, int z) { return x + w * (y + static_cast<size_t>(h) * z); };
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        if (x == 0)
          v[at(x, y, z)] += static_cast<double>(f(w - 1, y, z)) - f(0, y, z);
        if (x == w - 1)
          v[at(x, y, z)] += static_cast<double>(f(0, y, z)) - f(w - 1, y, z);
        if (y == 0)
          v[at(x, y, z)] += static_cast<double>(f(x, h - 1, z)) - f(x, 0, z);
        if (y == h - 1)
          v[at(x, y, z)] += static_cast<double>(f(x, 0, z)) - f(x, h - 1, z);
        if (z == 0)
          v[at(x, y, z)] += static_cast<double>(f(x, y, d - 1)) - f(x, y, 0);
        if (z == d - 1)
          v[at(x, y, z)] += static_cast<double>(f(x, y, 0)) - f(x, y, d - 1);
      }
    }
  }
  return v;
}

TEST_P(VolumeSizesTest, TheSmoothPartSolvesItsDefinitionAndThePartsAddUp) {
  const Volume s = GetParam();
  const int w = s.x, h = s.y, d = s.z;
  FIELD_3D f = lopsidedVolume(w, h, d, 31);
  PERIODIC_SMOOTH_3D decomposition;
  decomposition.decompose(f);
  decomposition.decompose(f);  // again, with the boundary of the first kept
  ASSERT_EQ(decomposition.zRes(), d);
  const std::vector<double>& sm = decomposition.smooth();
  const std::vector<double>& p = decomposition.periodic();
  const std::vector<double> v = boundaryOf(f);
  auto cell = [&](int x, int y, int z) {
    // Adding the side before the remainder turns -1 into the last index, and a coordinate equal to
    // the side wraps to 0. Steps of one cell are all this needs to handle. On a side of 1 both
    // neighbours are the cell itself, so that axis adds nothing to the Laplacian.
    return sm[(x + w) % w + w * ((y + h) % h + static_cast<size_t>(h) * ((z + d) % d))];
  };
  double mean = 0, largest = 0;
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const size_t i = x + w * (y + static_cast<size_t>(h) * z);
        const double laplacian = cell(x + 1, y, z) + cell(x - 1, y, z) + cell(x, y + 1, z) +
                                 cell(x, y - 1, z) + cell(x, y, z + 1) + cell(x, y, z - 1) -
                                 6 * cell(x, y, z);
        ASSERT_NEAR(laplacian, v[i], 1e-9) << x << " " << y << " " << z;
        ASSERT_NEAR(decomposition.boundary()[i], v[i], 1e-12);
        ASSERT_NEAR(p[i] + sm[i], f(x, y, z), 1e-12);
        // The Laplacian does not change when a constant is added to s, so the check above cannot
        // fix its level. The sum gathered here, divided after the loops, does.
        mean += sm[i];
        largest = std::max(largest, std::fabs(sm[i]));
      }
    }
  }
  EXPECT_NEAR(mean / f.totalCells(), 0.0, 1e-12);
  // A single cell has no differing faces: its boundary field is 0 and so is s, so the check for a
  // nonzero smooth part would fail there.
  if (f.totalCells() > 1) {
    EXPECT_GT(largest, 1e-3) << "the faces differ, so s is not 0";
  }
}

// The sizes mix even and odd sides, sides of 1 on each axis in turn, a side of 2, and one larger
// volume. volumeName turns each into a suffix such as 6x5x3, which has to be different for every
// entry.
INSTANTIATE_TEST_SUITE_P(Sizes, VolumeSizesTest,
                         testing::Values(Volume{6, 5, 3}, Volume{7, 4, 5}, Volume{1, 1, 1},
                                         Volume{1, 4, 3}, Volume{5, 1, 2}, Volume{4, 6, 1},
                                         Volume{2, 3, 9}, Volume{40, 33, 18}),
                         volumeName);

TEST(PeriodicSmooth3D, APlaneDecomposesAsThe2DDecomposition) {
  // With one plane the two z faces coincide, so z adds nothing to the boundary or the Laplacian,
  // and the 3-D problem becomes the 2-D one.
  const FIELD_3D f = lopsidedVolume(9, 7, 1, 32);
  PERIODIC_SMOOTH_3D volume;
  volume.decompose(f);
  PERIODIC_SMOOTH plane;
  plane.decompose(f.plane(0));
  ASSERT_EQ(volume.smooth().size(), plane.smooth().size());
  for (size_t i = 0; i < plane.smooth().size(); i++) {
    ASSERT_NEAR(volume.smooth()[i], plane.smooth()[i], 1e-12) << i;
    ASSERT_NEAR(volume.periodic()[i], plane.periodic()[i], 1e-12) << i;
  }
}

// Fills the single period and both band limits whatever the kind, so one helper serves every
// filter in the list below.
FREQUENCY_FILTER filterOf(FILTER_KIND kind, FILTER_SHAPE shape, int order) {
  FREQUENCY_FILTER filter;
  filter.kind = kind;
  filter.shape = shape;
  filter.order = order;
  filter.period = 2.5;
  filter.bandShort = 2.2;
  filter.bandLong = 4.0;
  return filter;
}

TEST(VolumeFilter, TheFilteredVolumeIsTheNaiveDFTWeighedAtThe3DRadius) {
  const int w = 7, h = 6, d = 5;
  const FIELD_3D f = lopsidedVolume(w, h, d, 33);
  const std::vector<COMPLEX> dft = naiveDFT3(f);
  REAL_FFT_3D spectrum;
  // Transformed once and used for all twelve combinations of cell size and filter, so
  // filteredVolume must leave the spectrum as it found it; otherwise the later combinations would
  // fail.
  spectrum.forward(f);
  const std::vector<FREQUENCY_FILTER> filters = {
      filterOf(FILTER_KIND::LOW, FILTER_SHAPE::IDEAL, 2),
      filterOf(FILTER_KIND::LOW, FILTER_SHAPE::GAUSSIAN, 2),
      filterOf(FILTER_KIND::HIGH, FILTER_SHAPE::BUTTERWORTH, 3),
      filterOf(FILTER_KIND::BAND, FILTER_SHAPE::GAUSSIAN, 2),
      filterOf(FILTER_KIND::BAND, FILTER_SHAPE::BUTTERWORTH, 5),
      filterOf(FILTER_KIND::NONE, FILTER_SHAPE::IDEAL, 2)};
  // The second cell size differs on each axis, so mixing up the axes shows. Its sides are 7 * 0.5
  // = 3.5, 6 * 1 = 6 and 5 * 2 = 10, giving frequency steps of 1/3.5, 1/6 and 1/10.
  for (const CELL_SIZE& cell : {CELL_SIZE{}, CELL_SIZE{0.5, 1.0, 2.0}}) {
    for (const FREQUENCY_FILTER& filter : filters) {
      // A fresh copy for each filter, because the weights are multiplied in place.
      std::vector<COMPLEX> weighted = dft;
      for (int m = 0; m < d; m++) {
        for (int l = 0; l < h; l++) {
          for (int k = 0; k < w; k++) {
            const double fx = reference::frequencyOf(k, w) / (w * cell.x),
                         fy = reference::frequencyOf(l, h) / (h * cell.y),
                         fz = reference::frequencyOf(m, d) / (d * cell.z);
            weighted[k + w * (l + h * m)] *=
                reference::filterWeight(filter, std::sqrt(fx * fx + fy * fy + fz * fz));
          }
        }
      }
      const std::vector<COMPLEX> expected = naiveInverse3(weighted, w, h, d);
      std::vector<double> out;
      filteredVolume(spectrum, filter, out, cell);
      ASSERT_EQ(out.size(), expected.size());
      for (size_t i = 0; i < out.size(); i++) {
        // The weight depends on the radius alone, which is the same for an element and its mirror,
        // so the inverse of a real volume's spectrum stays real up to rounding and the real part
        // is enough.
        ASSERT_NEAR(out[i], expected[i].real(), 1e-12)
            << kindName(filter.kind) << " " << shapeName(filter.shape) << " " << i;
      }
    }
  }
}

TEST(VolumeAnalysis, EachSettingTransformsItsOwnVolume) {
  const FIELD_3D f = lopsidedVolume(6, 5, 4, 34);
  const DATA_WINDOW window = windowNamed("tukey:0.6");
  std::vector<double> windowed;
  windowedVolume(f, window, windowed);
  PERIODIC_SMOOTH_3D decomposition;
  decomposition.decompose(f);
  struct SETTING {
    ANALYSIS analysis;
    std::vector<COMPLEX> cells;
  };
  // The first entry is the volume as it is, with its mean left in; centring belongs to the
  // windowed setting.
  std::vector<SETTING> settings = {
      {ANALYSIS::none(), std::vector<COMPLEX>(f.data(), f.data() + f.totalCells())},
      {ANALYSIS::windowed(window), std::vector<COMPLEX>(windowed.begin(), windowed.end())},
      {ANALYSIS::periodicSmooth(),
       std::vector<COMPLEX>(decomposition.periodic().begin(), decomposition.periodic().end())}};
  // One analyser and one output serve all three settings in turn, so anything carried over from
  // the setting before would make the next comparison fail.
  VOLUME_ANALYSER analyser;
  REAL_FFT_3D out;
  for (const SETTING& s : settings) {
    const std::vector<COMPLEX> expected = volume_reference::naiveDFT3(s.cells, 6, 5, 4, -1);
    analyser.analyse(f, s.analysis, out);
    for (int m = 0; m < 4; m++) {
      for (int l = 0; l < 5; l++) {
        for (int k = 0; k < 6; k++) {
          // k runs over the full width, so at() has to answer for the mirrored half of a real
          // volume's spectrum too.
          ASSERT_NEAR(std::abs(out.at(k, l, m) - expected[k + 6 * (l + 5 * m)]), 0, 1e-11)
              << s.analysis.name();
        }
      }
    }
  }
}

}  // namespace
