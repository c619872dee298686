// Display scales against references written here from their definitions:
// the values at ranks, the sorted copy and the percentiles against a full
// sort of the finite cells (and NumPy's rule of linear interpolation);
// histogram equalisation against np.interp's rule over the sorted cells;
// every stretch against its formula; zscale's samples against a walk over
// the cells and its limits on samples of a known line; missing, infinite
// and equal cells; and a table of settings and fields that must be refused.
// The Python tests check the same scales against astropy itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DISPLAY_SCALE.h"
#include "FIELD_2D.h"
#include "VALUE_ORDER.h"
#include "ZSCALE.h"
#include "fft_reference.h"

namespace {

// Builds fields with known awkward contents, works out by plain sorting, walking and formula what
// the scaling code must return for them, and compares. The field makers feed the tests;
// sortedFinite turns a field into the sorted list from which the references for ranks, percentiles
// and equalisation start. intervalOf maps a cell to 0..1 under some limits, and its result goes
// into a stretch formula or into EQUALISED to give the expected output cell. Ranks, percentiles
// and equalised cells are compared exactly, so the references must round as the tested code does;
// the closed formulas get a tolerance. The random makers use fixed seeds, which makes a failure
// repeatable.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A lopsided sky: a sloped background with noise, a few bright spots,
// outliers both ways, missing cells and an infinite one.
FIELD_2D skyField(int w, int h, unsigned seed) {
  // Needs at least 2 columns, 2 rows and 6 cells, because the fixed places below, such as (1, h /
  // 2), (w / 2, 1) and index 5, are written without a check.
  FIELD_2D f(w, h);
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 3.0f);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      f(x, y) = 100.0f + 0.2f * x - 0.05f * y + noise(random);
    }
  }
  f(w / 3, h / 4) = 1e4f;
  // For a field of 2 rows h - 3 is -1, so the row is held at 0; the 1000 x 2 case of the zscale
  // test depends on it.
  f(w - 2, std::max(0, h - 3)) = 5e3f;
  f(1, h / 2) = 2.5e3f;
  f(w / 2, 1) = -400.0f;
  // The missing cells are at 7, 26, 45 and so on, written after the spots, so a spot that falls on
  // one of these indices is lost. Index 5 is not among them, so the infinite cell below stays.
  for (int i = 7; i < f.totalCells(); i += 19) {
    f[i] = kNaN;
  }
  f[5] = kInf;
  return f;
}

// Values whose keys share their top 16 bits, more of them than a bucket
// has low keys, many repeated: the counted path of a big bucket.
FIELD_2D oneBucketField(int w, int h) {
  FIELD_2D f(w, h);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> step(0, 40000);
  for (int i = 0; i < f.totalCells(); i++) {
    // A float has 23 fraction bits, so a step k only sets the lowest bits of the fraction: 0 gives
    // 0.125 and 40000 about 0.125596. As 40000 is below 2^16, the upper 16 bits of the float are
    // the same for each k. The 120000 cells of the 400 x 300 field draw on 40001 possible values,
    // which forces repeats.
    f[i] = std::ldexp(1.0f + std::ldexp(static_cast<float>(step(random)), -23), -3);
  }
  f[17] = kNaN;
  return f;
}

// Signs, zeros of both signs, subnormals, huge values and repeats.
FIELD_2D oddValuesField() {
  // 21 of the 24 values are finite. The finite ones run from -3e38 to 3e38, a range of 6e38 that
  // overflows a float, so differences between cells have to be taken in double.
  const float values[] = {0.0f,   -0.0f, 1e-42f, -1e-42f, 3.0f,  -3.0f, 3e38f,    -3e38f,
                          kNaN,   1.0f,  1.0f,   1.0f,    -kInf, 0.5f,  -0.0f,    2.0f,
                          1e-30f, 7.25f, -7.25f, 0.0f,    kNaN,  1.0f,  65504.0f, 6e-8f};
  FIELD_2D f(6, 4);
  for (int i = 0; i < 24; i++) {
    f[i] = values[i];
  }
  return f;
}

// Few distinct values, each many times: ties everywhere.
FIELD_2D tiedField(int w, int h) {
  FIELD_2D f(w, h);
  for (int i = 0; i < f.totalCells(); i++) {
    // Gives the whole numbers 0 to 9. The i / 13 term shifts the pattern after each 13 cells: cell
    // 12 is 84 % 10 = 4, cell 13 is (91 + 1) % 10 = 2.
    f[i] = static_cast<float>((i * 7 + i / 13) % 10);
  }
  f[3] = kNaN;
  return f;
}

// The finite cells in ascending order, the base of the other references. NaN has to be dropped
// before the sort, since it has no place in the order std::sort relies on. Zeros of both signs
// compare equal, so their order among themselves is open. A field without finite cells gives an
// empty list, and callers that take front() or back() must not pass one.
std::vector<float> sortedFinite(const FIELD_2D& f) {
  std::vector<float> out;
  for (int i = 0; i < f.totalCells(); i++) {
    if (std::isfinite(f[i])) {
      out.push_back(f[i]);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// np.percentile(values, q), its "linear" method: the sorted values around
// the virtual index (n - 1) q / 100 interpolated as NumPy's _lerp does.
double numpyPercentile(const std::vector<float>& sorted, double q) {
  // The list must not be empty, or size() - 1 wraps round. For 20 values and q = 25 the index is
  // 19 * 0.25 = 4.75, three quarters of the way from rank 4 to rank 5.
  const double index = static_cast<double>(sorted.size() - 1) * (q / 100);
  // At q = 100, or with a single value, there is no element after the index, and sorted[below + 1]
  // would read past the end.
  if (index >= static_cast<double>(sorted.size() - 1)) {
    return sorted.back();
  }
  const size_t below = static_cast<size_t>(std::floor(index));
  const double t = index - static_cast<double>(below);
  const double a = sorted[below], b = sorted[below + 1];
  // Interpolates from the nearer end. The two forms are equal in exact arithmetic but can differ
  // in the last bit, and the tests compare the result with EXPECT_EQ, so they must not be merged
  // into one.
  return t >= 0.5 ? b - (b - a) * (1 - t) : a + (b - a) * t;
}

// The name goes into the failure messages, as one loop runs over many fields and the line alone
// would not tell which one failed.
struct NAMED_FIELD {
  const char* name;
  FIELD_2D field;
};

// The fields shared by the rank, sorting and limit tests, built anew at each call. Each one has at
// least one finite cell, which the tests need for sorted.front() and sorted.back(); a field added
// here must keep to that.
std::vector<NAMED_FIELD> orderFields() {
  std::vector<NAMED_FIELD> fields;
  fields.push_back({"sky 53x37", skyField(53, 37, 1)});
  fields.push_back({"one bucket 400x300", oneBucketField(400, 300)});
  fields.push_back({"odd values 6x4", oddValuesField()});
  fields.push_back({"ties 61x29", tiedField(61, 29)});
  // over 2^19 cells: more than one chunk of the passes
  FIELD_2D big = lopsidedField(1031, 517, 5);
  // 1031 x 517 is 533027 cells against 2^19 = 524288, so the field just passes the chunk size.
  // 1031 is not a multiple of 7, so the missing cells move to other columns from row to row.
  for (int i = 0; i < big.totalCells(); i += 7) {
    big[i] = kNaN;
  }
  fields.push_back({"chunks 1031x517", big});
  FIELD_2D single(1, 1);
  // With one cell the lowest and highest rank are the same, so the limits for any percentile must
  // both be -2.5.
  single[0] = -2.5f;
  fields.push_back({"one cell", single});
  return fields;
}

TEST(ValueOrder, KeysKeepTheOrderOfTheValuesAndGiveThemBack) {
  const FIELD_2D odd = oddValuesField();
  std::vector<float> values = sortedFinite(odd);
  for (size_t i = 0; i < values.size(); i++) {
    const uint32_t key = orderKey(values[i]);
    const float back = keyValue(key);
    // Compared as bytes because == would accept -0 where +0 went in.
    EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << values[i];
    // Equal neighbours are skipped: repeats share a key, and the sort may have left -0 and +0 in
    // either order. Checking adjacent pairs is enough, as the order carries over from pair to
    // pair.
    if (i > 0 && values[i - 1] < values[i]) {
      EXPECT_LT(orderKey(values[i - 1]), key) << values[i - 1] << " " << values[i];
    }
  }
  // The two zeros take neighbouring keys, -0 first, so a search by key tells them apart although a
  // float comparison does not.
  EXPECT_EQ(orderKey(-0.0f) + 1, orderKey(0.0f));
}

TEST(ValueOrder, ValuesAtRanksAreTheSortedCells) {
  for (const NAMED_FIELD& named : orderFields()) {
    const std::vector<float> sorted = sortedFinite(named.field);
    const FINITE_COUNTS counts(named.field);
    ASSERT_EQ(counts.finite(), static_cast<long long>(sorted.size())) << named.name;
    std::vector<long long> ranks;
    // Keeps the list near 3000 ranks on big fields: 119999 finite cells give a step of 39. Small
    // fields get step 1, which asks for each rank.
    const long long step = std::max<long long>(1, static_cast<long long>(sorted.size()) / 3000);
    for (long long r = 0; r < static_cast<long long>(sorted.size()); r += step) {
      ranks.push_back(r);
    }
    // The step can jump over the last rank, so it is added by hand. With step 1 the loop has
    // reached it already and it appears twice; the single cell asks for ranks 0 and 0. Repeated
    // ranks must therefore be answered too, each in its own place in the result.
    ranks.push_back(static_cast<long long>(sorted.size()) - 1);
    const std::vector<float> got = counts.valuesAtRanks(named.field, ranks);
    for (size_t i = 0; i < ranks.size(); i++) {
      ASSERT_EQ(got[i], sorted[static_cast<size_t>(ranks[i])])
          << named.name << " rank " << ranks[i];
    }
    const FINITE_RANGE range = finiteRange(named.field);
    EXPECT_EQ(range.count, static_cast<long long>(sorted.size())) << named.name;
    EXPECT_EQ(range.minimum, sorted.front()) << named.name;
    EXPECT_EQ(range.maximum, sorted.back()) << named.name;
  }
}

TEST(ValueOrder, SortedValuesAndTheirPlacesAreThoseOfAFullSort) {
  for (const NAMED_FIELD& named : orderFields()) {
    const std::vector<float> sorted = sortedFinite(named.field);
    const SORTED_VALUES values(named.field);
    ASSERT_EQ(values.size(), static_cast<long long>(sorted.size())) << named.name;
    for (size_t i = 0; i < sorted.size(); i++) {
      ASSERT_EQ(values.values()[i], sorted[i]) << named.name << " at " << i;
    }
    // every value held, its neighbours in float, and values between
    const size_t step = std::max<size_t>(1, sorted.size() / 2000);
    for (size_t i = 0; i < sorted.size(); i += step) {
      // One float step to either side of a held value is where a count of values at most the probe
      // would show an error of one place.
      for (float probe :
           {sorted[i], std::nextafter(sorted[i], -kInf), std::nextafter(sorted[i], kInf)}) {
        // The step up from the greatest float leads to infinity, which is not a finite value to
        // look up.
        if (!std::isfinite(probe)) {
          continue;
        }
        // -0 and +0 are one value to a float comparison but two keys
        const long long want =
            probe == 0.0f ? std::count_if(sorted.begin(), sorted.end(),
                                          [&](float v) { return orderKey(v) <= orderKey(probe); })
                          : std::upper_bound(sorted.begin(), sorted.end(), probe) - sorted.begin();
        // In the odd values field four finite cells are negative and there are two zeros of each
        // sign. The probe -0 must count 4 + 2 = 6 and the probe +0 must count 8, while upper_bound
        // would say 8 for both.
        ASSERT_EQ(values.atMost(probe), want) << named.name << " probe " << probe;
      }
    }
    EXPECT_EQ(values.keysBelow(0), 0);
    // The bound is exclusive, so covering the highest 32-bit key takes 2^32, which no longer fits
    // in 32 bits; hence the 64-bit constant.
    EXPECT_EQ(values.keysBelow(uint64_t{1} << 32), values.size());
  }
}

TEST(DisplayLimits, MinMaxAndPercentilesAreThoseOfTheSortedFiniteCells) {
  // 100 cuts nothing and must give the extremes, while 1e-3 cuts 49.9995 % from each side and
  // leaves limits close around the median.
  const double percentiles[] = {100, 99.5, 99, 90, 50, 37.1, 1, 1e-3};
  for (const NAMED_FIELD& named : orderFields()) {
    const std::vector<float> sorted = sortedFinite(named.field);
    DISPLAY_LIMITS limits;
    std::string message;
    ASSERT_TRUE(displayLimits(named.field, DISPLAY_INTERVAL::minMax(), limits, message));
    EXPECT_EQ(limits.low, sorted.front()) << named.name;
    EXPECT_EQ(limits.high, sorted.back()) << named.name;
    for (double p : percentiles) {
      ASSERT_TRUE(displayLimits(named.field, DISPLAY_INTERVAL::percentileOf(p), limits, message))
          << message;
      // The percentage is the share kept in the middle, so half of the rest goes at each end: 90
      // cuts 5 and puts the limits at the 5th and 95th percentile.
      const double cut = (100 - p) * 0.5;
      EXPECT_EQ(limits.low, numpyPercentile(sorted, cut)) << named.name << " p " << p;
      EXPECT_EQ(limits.high, numpyPercentile(sorted, 100 - cut)) << named.name << " p " << p;
    }
    // Limits given by the caller come back unchanged, whatever the field holds.
    ASSERT_TRUE(displayLimits(named.field, DISPLAY_INTERVAL::limits(-1.5, 2.25), limits, message));
    EXPECT_EQ(limits.low, -1.5);
    EXPECT_EQ(limits.high, 2.25);
  }
}

// x of a cell under the limits, as astropy's interval gives it.
double intervalOf(float v, const DISPLAY_LIMITS& limits) {
  double x = static_cast<double>(v) - limits.low;
  // Equal limits would divide by zero; the plain difference is kept instead, so a cell equal to
  // both limits gives 0.
  if (limits.high != limits.low) {
    x /= limits.high - limits.low;
  }
  // Clipping also brings infinite cells to 0 or 1. NaN would pass through as NaN, which is why the
  // callers deal with missing cells first.
  return std::min(std::max(x, 0.0), 1.0);
}

// np.interp(x, t, i / (n - 1)) over the sorted cells: j the last index
// with t_j <= x, found by bisection of the t.
class EQUALISED {
 public:
  // Needs sorted finite values that are not all equal: with a range of 0 the positions become 0 /
  // 0, and with one value the step is 1 / 0.
  explicit EQUALISED(const std::vector<float>& sorted) : _t(sorted.size()), _y(sorted.size()) {
    const size_t n = sorted.size();
    // Taken in double, because the range of the odd values field does not fit in a float.
    const double least = sorted.front(), range = static_cast<double>(sorted.back()) - least;
    for (size_t i = 0; i < n; i++) {
      _t[i] = (sorted[i] - least) / range;
      _y[i] = static_cast<double>(i) * (1.0 / static_cast<double>(n - 1));
    }
    // (n - 1) * (1 / (n - 1)) can round to just below 1, as 49 * (1.0 / 49) does, so the end is
    // set outright.
    _y[n - 1] = 1.0;
  }
  double operator()(double x) const {
    // _t[0] is 0 and x is at least 0, so upper_bound returns an iterator past the first element
    // and the subtraction cannot wrap. Among tied cells j is the last one, so ties take the
    // highest share.
    const size_t j =
        static_cast<size_t>(std::upper_bound(_t.begin(), _t.end(), x) - _t.begin()) - 1;
    // The last index has no right neighbour to interpolate with. For cells 0, 1, 1, 3 the
    // positions are 0, 1/3, 1/3, 1 and the shares 0, 1/3, 2/3, 1, so x = 1/3 stops at j = 2 and
    // returns 2/3.
    if (j == _t.size() - 1 || _t[j] == x) {
      return _y[j];
    }
    // _t[j + 1] is above x and so above _t[j], which keeps the divisor from being 0 even with
    // ties. With the cells 0, 1, 1, 3 and x = 2/3 this gives 2/3 + (1/3) / (2/3) * 1/3 = 5/6.
    return (_y[j + 1] - _y[j]) / (_t[j + 1] - _t[j]) * (x - _t[j]) + _y[j];
  }

 private:
  // Parallel arrays with one entry per finite cell, repeats included: the cell's position between
  // the least and greatest cell, ascending, and its share of the ranks.
  std::vector<double> _t, _y;
};

TEST(DisplayScale, HistogramEqualisationIsTheInterpolatedDistributionOfTheCells) {
  std::vector<NAMED_FIELD> fields;
  fields.push_back({"sky 53x37", skyField(53, 37, 2)});
  fields.push_back({"ties 61x29", tiedField(61, 29)});
  fields.push_back({"odd values 6x4", oddValuesField()});
  fields.push_back({"one bucket 400x300", oneBucketField(400, 300)});
  FIELD_2D crowded = skyField(1031, 517, 4);  // a few buckets counted, the rest sorted
  fields.push_back({"crowded sky 1031x517", crowded});
  const DISPLAY_INTERVAL intervals[] = {
      DISPLAY_INTERVAL::minMax(), DISPLAY_INTERVAL::percentileOf(90),
      DISPLAY_INTERVAL::percentileOf(33.3), DISPLAY_INTERVAL::limits(95.5, 103.25),
      DISPLAY_INTERVAL::limits(2, 7), DISPLAY_INTERVAL::zscaleOf(),
      // x a hair below the t of the tied cells' own values: the value nearest
      // the t sought is then one past the cells wanted
      DISPLAY_INTERVAL::limits(0, 9 + 1e-9)};
  // The parameter a is left at its default, since histogram equalisation refuses one that is set.
  DISPLAY_STRETCH histeq;
  histeq.kind = STRETCH_KIND::HISTEQ;
  for (const NAMED_FIELD& named : fields) {
    const EQUALISED equalised(sortedFinite(named.field));
    for (const DISPLAY_INTERVAL& interval : intervals) {
      FIELD_2D out;
      DISPLAY_LIMITS limits;
      std::string message;
      ASSERT_TRUE(displayScale(named.field, interval, histeq, out, limits, message)) << message;
      for (int i = 0; i < named.field.totalCells(); i++) {
        const float v = named.field[i];
        if (std::isnan(v)) {
          ASSERT_TRUE(std::isnan(out[i])) << named.name << " cell " << i;
          continue;
        }
        // x is measured between the interval's limits, but the distribution it is looked up in
        // spans the extremes of the whole field. With limits narrower than the extremes a cell is
        // thus not looked up at its own value, so passing the value's place among the sorted cells
        // would be wrong here.
        const double want = equalised(intervalOf(v, limits));
        ASSERT_EQ(out[i], static_cast<float>(want))
            << named.name << " limits " << limits.low << " " << limits.high << " cell " << i
            << " value " << v;
      }
    }
  }
}

struct STRETCH_CASE {
  STRETCH_KIND kind;
  double a;  // NaN: the default
  double (*formula)(double x, double a);
  // What the kind must report as its default, whatever a the row itself uses: the LOG row with a =
  // 10 still expects 1000. NaN marks a kind without a parameter.
  double defaultA;
};

// Each formula gives 0 at x = 0 and 1 at x = 1, which the checks of the ends rely on. LOG with a =
// 10 takes 0.5 to log(6) / log(11), about 0.747. HISTEQ is absent because its result depends on
// the cells and not on x and a alone.
const STRETCH_CASE kStretchCases[] = {
    {STRETCH_KIND::LINEAR, NAN, [](double x, double) { return x; }, NAN},
    {STRETCH_KIND::SQRT, NAN, [](double x, double) { return std::sqrt(x); }, NAN},
    {STRETCH_KIND::SQUARE, NAN, [](double x, double) { return std::pow(x, 2.0); }, NAN},
    {STRETCH_KIND::LOG, NAN,
     [](double x, double a) { return std::log(a * x + 1) / std::log(a + 1); }, 1000},
    {STRETCH_KIND::LOG, 10,
     [](double x, double a) { return std::log(a * x + 1) / std::log(a + 1); }, 1000},
    {STRETCH_KIND::ASINH, NAN,
     [](double x, double a) { return std::asinh(x / a) / std::asinh(1 / a); }, 0.1},
    {STRETCH_KIND::ASINH, 1,
     [](double x, double a) { return std::asinh(x / a) / std::asinh(1 / a); }, 0.1},
    {STRETCH_KIND::SINH, NAN,
     [](double x, double a) { return std::sinh(x / a) / std::sinh(1 / a); }, 1.0 / 3},
    {STRETCH_KIND::SINH, 0.05,
     [](double x, double a) { return std::sinh(x / a) / std::sinh(1 / a); }, 1.0 / 3},
};

TEST(DisplayScale, EveryStretchIsItsFormulaOfTheClippedInterval) {
  const FIELD_2D sky = skyField(13, 7, 3);
  const DISPLAY_LIMITS given{96.0, 104.5};
  for (const STRETCH_CASE& c : kStretchCases) {
    DISPLAY_STRETCH stretch;
    stretch.kind = c.kind;
    stretch.a = c.a;
    const double a = std::isnan(c.a) ? c.defaultA : c.a;
    // NaN is unequal to itself, so a missing default is compared through isnan and the value only
    // when there is one.
    EXPECT_EQ(std::isnan(defaultStretchParameter(c.kind)), std::isnan(c.defaultA));
    if (!std::isnan(c.defaultA)) {
      EXPECT_EQ(defaultStretchParameter(c.kind), c.defaultA) << stretchName(c.kind);
    }
    FIELD_2D out;
    DISPLAY_LIMITS limits;
    std::string message;
    ASSERT_TRUE(displayScale(sky, DISPLAY_INTERVAL::limits(given.low, given.high), stretch, out,
                             limits, message))
        << message;
    ASSERT_EQ(out.xRes(), 13);
    ASSERT_EQ(out.yRes(), 7);
    for (int y = 0; y < 7; y++) {
      for (int x = 0; x < 13; x++) {
        const float v = sky(x, y);
        if (std::isnan(v)) {
          EXPECT_TRUE(std::isnan(out(x, y)));
          continue;
        }
        const double want = c.formula(intervalOf(v, given), a);
        // The output is a float, whose rounding alone costs up to about 6e-8 of the value. Below
        // 1e-3 the tolerance stops shrinking and stays at 2e-10, so an expected 0 does not leave a
        // tolerance of 0.
        EXPECT_NEAR(out(x, y), want, 2e-7 * std::max(1e-3, want))
            << stretchName(c.kind) << " a " << a << " at " << x << "," << y;
        // Checked apart from the tolerance, which would let a result slightly above 1 pass.
        EXPECT_GE(out(x, y), 0.0f);
        EXPECT_LE(out(x, y), 1.0f);
      }
    }
    // stretchOf works on a double without a field, so it can be held to a far tighter tolerance
    // than the float cells.
    for (double x : {0.0, 1e-4, 0.01, 0.3, 0.5, 0.97, 1.0}) {
      EXPECT_NEAR(stretchOf(stretch, x), c.formula(x, a), 1e-15) << stretchName(c.kind) << " " << x;
    }
    EXPECT_EQ(stretchOf(stretch, 0), 0.0) << stretchName(c.kind);
    EXPECT_NEAR(stretchOf(stretch, 1), 1.0, 1e-15) << stretchName(c.kind);
  }
}

TEST(DisplayScale, MissingCellsStayMissingAndInfiniteOnesClipToTheEnds) {
  FIELD_2D f = lopsidedField(9, 5, 4);
  f(2, 1) = kNaN;
  f(7, 3) = kInf;
  f(0, 4) = -kInf;
  for (const STRETCH_CASE& c : kStretchCases) {
    DISPLAY_STRETCH stretch;
    // Only the kind is taken from the row; a keeps its default, so a kind with two rows runs the
    // same check twice.
    stretch.kind = c.kind;
    for (const DISPLAY_INTERVAL& interval :
         {DISPLAY_INTERVAL::minMax(), DISPLAY_INTERVAL::percentileOf(80)}) {
      FIELD_2D out;
      DISPLAY_LIMITS limits;
      std::string message;
      ASSERT_TRUE(displayScale(f, interval, stretch, out, limits, message)) << message;
      EXPECT_TRUE(std::isnan(out(2, 1))) << stretchName(c.kind);
      EXPECT_EQ(out(7, 3), 1.0f) << stretchName(c.kind);
      EXPECT_EQ(out(0, 4), 0.0f) << stretchName(c.kind);
      // The infinite cells must not become the minimum or maximum, or the division by the range
      // would spoil the finite cells.
      EXPECT_TRUE(std::isfinite(limits.low) && std::isfinite(limits.high));
    }
  }
}

TEST(DisplayScale, EqualLimitsLeaveTheDifferenceUndivided) {
  // a field of one value: every stretch gives 0
  FIELD_2D flat(6, 3);
  flat = 4.5f;
  flat(1, 1) = kNaN;
  DISPLAY_STRETCH histeq;
  histeq.kind = STRETCH_KIND::HISTEQ;
  for (const DISPLAY_INTERVAL& interval :
       {DISPLAY_INTERVAL::minMax(), DISPLAY_INTERVAL::percentileOf(50),
        DISPLAY_INTERVAL::zscaleOf()}) {
    // Each present cell lies on the low limit, so x is 0 and both the linear stretch and the
    // equalisation must give 0. EQUALISED cannot supply this case, as its range would be 0.
    for (DISPLAY_STRETCH stretch : {DISPLAY_STRETCH(), histeq}) {
      FIELD_2D out;
      DISPLAY_LIMITS limits;
      std::string message;
      ASSERT_TRUE(displayScale(flat, interval, stretch, out, limits, message)) << message;
      EXPECT_EQ(limits.low, 4.5);
      EXPECT_EQ(limits.high, 4.5);
      for (int i = 0; i < flat.totalCells(); i++) {
        // Index 1 + 6 is the missing cell (1, 1) of a field 6 wide.
        if (i != 1 + 6) {
          EXPECT_EQ(out[i], 0.0f) << i;
        }
      }
    }
  }
  // the middle cells at 5: the 50 % interval (sorted ranks 4.75 and 14.25
  // of 20) is 5 to 5
  FIELD_2D run(4, 5);
  // Sorted, these are 1, 2, 3, 4, then twelve fives at ranks 4 to 15, then 5.25, 6, 7, 8. Both
  // percentile ranks fall between two fives, which makes the limits equal although the field is
  // not flat.
  const float values[] = {7, 5, 5, 1, 5, 5, 5.25f, 5, 5, 2, 5, 8, 5, 5, 3, 5, 6, 5, 4, 5};
  for (int i = 0; i < 20; i++) {
    run[i] = values[i];
  }
  FIELD_2D out;
  DISPLAY_LIMITS limits;
  std::string message;
  ASSERT_TRUE(displayScale(run, DISPLAY_INTERVAL::percentileOf(50), DISPLAY_STRETCH(), out, limits,
                           message));
  EXPECT_EQ(limits.low, 5.0);
  EXPECT_EQ(limits.high, 5.0);
  for (int i = 0; i < 20; i++) {
    // The undivided difference is still clipped: 5.25 gives 0.25, while 6, 7 and 8 give 1 and the
    // cells below 5 give 0.
    EXPECT_EQ(out[i], std::min(std::max(values[i] - 5.0f, 0.0f), 1.0f)) << values[i];
  }
}

// The samples by their definition: every finite cell in the field's order,
// every stride-th of them from the first, at most `samples`.
std::vector<float> walkedSamples(const FIELD_2D& f, int samples) {
  std::vector<float> finite;
  for (int i = 0; i < f.totalCells(); i++) {
    if (std::isfinite(f[i])) {
      finite.push_back(f[i]);
    }
  }
  // With fewer finite cells than samples the division gives 0 and the walk would stand still,
  // hence at least 1. 2500 finite cells and 1000 samples give stride 2; the walk then ends at the
  // cap, at finite cell 1998, and does not reach the rest.
  const long long stride = std::max(1LL, static_cast<long long>(finite.size()) / samples);
  std::vector<float> out;
  for (size_t i = 0; i < finite.size() && static_cast<int>(out.size()) < samples; i += stride) {
    out.push_back(finite[i]);
  }
  return out;
}

TEST(Zscale, SamplesAreEveryStrideThFiniteCellInTheFieldsOrder) {
  // The sizes put the finite cells both above and below the sample count. In 1000 x 2 the blanked
  // row is half the field, which leaves 946 finite cells for 1000 samples and so a stride of 1.
  const struct {
    int w, h, samples;
  } cases[] = {{97, 61, 1000}, {41, 29, 1000}, {20, 3, 1000},
               {301, 7, 1000}, {13, 11, 7},    {1000, 2, 1000}};
  for (const auto& c : cases) {
    FIELD_2D f = skyField(c.w, c.h, 6);
    // a row with no finite cell, and one of all finite cells after it
    for (int x = 0; x < c.w; x++) {
      f(x, c.h / 2) = kNaN;
    }
    const std::vector<float> want = walkedSamples(f, c.samples);
    const std::vector<float> got = zscaleSamples(f, c.samples);
    ASSERT_EQ(got.size(), want.size()) << c.w << "x" << c.h;
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0) << c.w << "x" << c.h << " " << i;
    }
  }
}

TEST(Zscale, LimitsOfALineWithOutliersAreItsSlopeFromTheMedian) {
  // 990 samples on the line i and 10 far above it: the first fit rejects
  // the 10 (grown by 10 samples), the later ones are the line exactly, and
  // the limits are the median 499.5 -/+ (499 - 1) and (1000 - 499) times
  // slope / contrast, within the extremes.
  FIELD_2D f(50, 20);
  for (int i = 0; i < 1000; i++) {
    f[i] = i < 990 ? static_cast<float>(i) : 1e6f;
  }
  ZSCALE_SETTINGS plain;
  // A contrast of 1 leaves the slope undivided, so the limits are 1.5 and 1000.5. The default
  // settings used further down widen the slope by 4.
  plain.contrast = 1;
  double low, high;
  zscaleLimits(zscaleSamples(f, 1000), plain, low, high);
  EXPECT_EQ(low, 499.5 - 498);
  EXPECT_EQ(high, 499.5 + 501);
  DISPLAY_LIMITS limits;
  std::string message;
  ASSERT_TRUE(displayLimits(f, DISPLAY_INTERVAL::zscaleOf(), limits, message));
  EXPECT_EQ(limits.low, 0);  // 499.5 - 498 * 4 lies below the least sample
  // 2503.5 lies below the greatest sample of 1e6, so unlike the low limit it is not cut back to an
  // extreme.
  EXPECT_EQ(limits.high, 499.5 + 501 * 4);
  // one rejection round only: the fit of the line with its outliers
  ZSCALE_SETTINGS once;
  once.maxIterations = 1;
  zscaleLimits(zscaleSamples(f, 1000), once, low, high);
  EXPECT_GT(high, 499.5 + 501 * 4 + 1) << "the outliers' pull on the first fit";
}

TEST(Zscale, TooFewSamplesLeftGiveTheExtremes) {
  FIELD_2D f(3, 2);
  const float values[] = {5, kNaN, -1, 8, kNaN, 2};
  for (int i = 0; i < 6; i++) {
    f[i] = values[i];
  }
  DISPLAY_LIMITS limits;
  std::string message;
  ASSERT_TRUE(displayLimits(f, DISPLAY_INTERVAL::zscaleOf(), limits, message));
  EXPECT_EQ(limits.low, -1);
  EXPECT_EQ(limits.high, 8);
}

// One setting that must be refused: finiteField picks the ordinary field or the one with nothing
// to scale, and words is a piece of the message that shows it was refused for the expected reason.
struct REFUSED {
  const char* name;
  DISPLAY_INTERVAL interval;
  DISPLAY_STRETCH stretch;
  bool finiteField;
  const char* words;
};

DISPLAY_STRETCH stretchWith(STRETCH_KIND kind, double a) {
  DISPLAY_STRETCH s;
  s.kind = kind;
  s.a = a;
  return s;
}

// Starts from the default settings and lets the caller change one, so a refusal can be put down to
// that one alone.
ZSCALE_SETTINGS zscaleWith(void (*change)(ZSCALE_SETTINGS&)) {
  ZSCALE_SETTINGS s;
  change(s);
  return s;
}

TEST(DisplayScale, RefusesWhatIsNoScaleOrHasNothingToScale) {
  const DISPLAY_STRETCH linear;
  // NaN rows are needed beside the plain bad numbers because NaN fails each ordering comparison
  // and could slip through a check written as "too small or too big". The infinite limit is in the
  // right order, so it has to be caught as not finite.
  const REFUSED cases[] = {
      {"percentile 0", DISPLAY_INTERVAL::percentileOf(0), linear, true, "(0, 100]"},
      {"percentile -5", DISPLAY_INTERVAL::percentileOf(-5), linear, true, "(0, 100]"},
      {"percentile 100.5", DISPLAY_INTERVAL::percentileOf(100.5), linear, true, "(0, 100]"},
      {"percentile NaN", DISPLAY_INTERVAL::percentileOf(NAN), linear, true, "(0, 100]"},
      {"low = high", DISPLAY_INTERVAL::limits(2, 2), linear, true, "below the high"},
      {"low > high", DISPLAY_INTERVAL::limits(3, -1), linear, true, "below the high"},
      {"limit infinite", DISPLAY_INTERVAL::limits(0, INFINITY), linear, true, "finite"},
      {"limit NaN", DISPLAY_INTERVAL::limits(NAN, 1), linear, true, "finite"},
      {"log a = 0", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::LOG, 0), true, "above 0"},
      {"log a < 0", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::LOG, -2), true,
       "above 0"},
      {"asinh a = 0", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::ASINH, 0), true,
       "(0, 1]"},
      {"asinh a > 1", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::ASINH, 1.5), true,
       "(0, 1]"},
      {"sinh a = 0", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::SINH, 0), true,
       "(0, 1]"},
      {"sqrt with a", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::SQRT, 2), true,
       "no parameter"},
      {"histeq with a", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::HISTEQ, 1), true,
       "no parameter"},
      {"zscale 0 samples",
       DISPLAY_INTERVAL::zscaleOf(zscaleWith([](ZSCALE_SETTINGS& s) { s.samples = 0; })), linear,
       true, "sample"},
      {"zscale krej 0",
       DISPLAY_INTERVAL::zscaleOf(zscaleWith([](ZSCALE_SETTINGS& s) { s.krej = 0; })), linear, true,
       "rejection"},
      {"zscale 0 rounds",
       DISPLAY_INTERVAL::zscaleOf(zscaleWith([](ZSCALE_SETTINGS& s) { s.maxIterations = 0; })),
       linear, true, "round"},
      {"no finite cell, minmax", DISPLAY_INTERVAL::minMax(), linear, false, "no finite cell"},
      {"no finite cell, percentile", DISPLAY_INTERVAL::percentileOf(99), linear, false,
       "no finite cell"},
      {"no finite cell, zscale", DISPLAY_INTERVAL::zscaleOf(), linear, false, "no finite cell"},
      {"no finite cell, limits", DISPLAY_INTERVAL::limits(0, 1), linear, false, "no finite cell"},
      {"no finite cell, histeq", DISPLAY_INTERVAL::minMax(), stretchWith(STRETCH_KIND::HISTEQ, NAN),
       false, "no finite cell"},
  };
  FIELD_2D finite = lopsidedField(5, 3, 9);
  FIELD_2D missing(5, 3);
  missing = kNaN;
  // Infinite cells of both signs are present, yet the field must still count as having no finite
  // cell.
  missing(4, 2) = kInf;
  missing(0, 0) = -kInf;
  for (const REFUSED& c : cases) {
    // The output starts with a size and value that the 5 x 3 inputs would not leave behind, and
    // the limits with -3 to 3, so a call that writes before it refuses is noticed.
    FIELD_2D out(2, 2);
    out = 7.0f;
    DISPLAY_LIMITS limits{-3, 3};
    std::string message;
    EXPECT_FALSE(
        displayScale(c.finiteField ? finite : missing, c.interval, c.stretch, out, limits, message))
        << c.name;
    EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(out.xRes(), 2) << c.name << ": the output was touched";
    EXPECT_EQ(out[0], 7.0f) << c.name;
    EXPECT_EQ(limits.low, -3) << c.name;
  }
}

TEST(DisplayScale, StretchNamesParseBackAndOthersAreRefusedWithTheList) {
  for (STRETCH_KIND kind :
       {STRETCH_KIND::LINEAR, STRETCH_KIND::SQRT, STRETCH_KIND::SQUARE, STRETCH_KIND::LOG,
        STRETCH_KIND::ASINH, STRETCH_KIND::SINH, STRETCH_KIND::HISTEQ}) {
    STRETCH_KIND parsed = STRETCH_KIND::LINEAR;
    std::string message;
    ASSERT_TRUE(parseStretch(stretchName(kind), parsed, message)) << stretchName(kind);
    EXPECT_EQ(parsed, kind);
    // These kinds are the ones with an a in the formula table; the others must refuse one.
    EXPECT_EQ(stretchTakesParameter(kind), kind == STRETCH_KIND::LOG ||
                                               kind == STRETCH_KIND::ASINH ||
                                               kind == STRETCH_KIND::SINH);
  }
  // Names match in full and by case: a capital, a trailing blank or a shortened form is refused.
  for (const char* name : {"", "Linear", "power", "asinh ", "hist"}) {
    STRETCH_KIND parsed;
    std::string message;
    EXPECT_FALSE(parseStretch(name, parsed, message)) << name;
    EXPECT_NE(message.find("linear, sqrt, square, log, asinh, sinh, histeq"), std::string::npos)
        << message;
  }
}

}  // namespace
