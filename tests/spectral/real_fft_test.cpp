// The forward transform against the naive DFT, by both of its paths (FFTW's
// own 2-D plan and the rows and columns split over the cores), on prime,
// odd, even and lopsided sizes: half spectra narrower than a block of
// columns, exact blocks, a narrower last block, one row, one column, and
// sizes whose rows or column blocks are spread over the threads; the double
// input too, and the inverse giving the field back; the transform begun
// from rows given as they are read; and a field edited in a few rows,
// transformed again from those rows alone.
#include <algorithm>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "REAL_FFT.h"
#include "fft_reference.h"

namespace {

struct TRANSFORM_CASE {
  Size size;
  bool split;
};

void PrintTo(const TRANSFORM_CASE& c, std::ostream* os) {
  *os << c.size.x << "x" << c.size.y << (c.split ? " split" : " 2-D");
}

// Makes the transforms planned while it lives take the path asked for.
class PATH_CHOICE {
 public:
  explicit PATH_CHOICE(bool split) : _before(REAL_FFT::splitFrom()) {
    REAL_FFT::splitFrom(split ? 1 : (1LL << 62));
  }
  ~PATH_CHOICE() { REAL_FFT::splitFrom(_before); }

 private:
  long long _before;
};

// Every element of the full spectrum, and the half as stored, within a
// tolerance relative to the spectrum's largest element.
void expectNaiveSpectrum(const REAL_FFT& got, const FIELD_2D& f) {
  const int w = f.xRes();
  const int h = f.yRes();
  const std::vector<std::complex<double>> expected = naiveDFT(f);
  double largest = 0;
  for (const std::complex<double>& e : expected) largest = std::max(largest, std::abs(e));
  const double tolerance = 1e-9 * std::max(1.0, largest);
  ASSERT_EQ(got.xRes(), w);
  ASSERT_EQ(got.yRes(), h);
  for (int l = 0; l < h; l++) {
    for (int k = 0; k < w; k++) {
      const std::complex<double> e = expected[static_cast<size_t>(l) * w + k];
      ASSERT_LT(std::abs(got.at(k, l) - e), tolerance) << "element (" << k << ", " << l << ")";
      if (k < got.halfWidth()) {
        ASSERT_LT(std::abs(got.half()[static_cast<long long>(l) * got.halfWidth() + k] - e),
                  tolerance)
            << "half element (" << k << ", " << l << ")";
      }
    }
  }
}

class RealFftTest : public testing::TestWithParam<TRANSFORM_CASE> {};

TEST_P(RealFftTest, ForwardIsTheNaiveDft) {
  const TRANSFORM_CASE c = GetParam();
  PATH_CHOICE path(c.split);
  const FIELD_2D f = lopsidedField(c.size.x, c.size.y, 3);
  REAL_FFT transform;
  transform.forward(f);
  EXPECT_EQ(transform.split(), c.split);
  expectNaiveSpectrum(transform, f);
  // planned once: a second field of the same size goes through the same plans
  const FIELD_2D g = lopsidedField(c.size.x, c.size.y, 4);
  transform.forward(g);
  expectNaiveSpectrum(transform, g);
}

TEST_P(RealFftTest, DoubleInputIsTheNaiveDftAndTheInverseGivesItBack) {
  const TRANSFORM_CASE c = GetParam();
  PATH_CHOICE path(c.split);
  const FIELD_2D f = lopsidedField(c.size.x, c.size.y, 5);
  std::vector<double> cells(f.data(), f.data() + f.totalCells());
  const std::vector<double> kept = cells;
  REAL_FFT transform;
  transform.forward(cells.data(), c.size.x, c.size.y);
  EXPECT_TRUE(cells == kept) << "the input changed";
  expectNaiveSpectrum(transform, f);
  std::vector<double> back(cells.size());
  transform.inverse(transform.half(), back.data());
  for (size_t i = 0; i < back.size(); i++) ASSERT_NEAR(back[i], kept[i], 1e-12) << "cell " << i;
}

// The half spectra of two transforms, bit for bit.
void expectSameHalf(const REAL_FFT& got, const REAL_FFT& expected, const char* what) {
  ASSERT_EQ(got.xRes(), expected.xRes()) << what;
  ASSERT_EQ(got.yRes(), expected.yRes()) << what;
  for (long long i = 0; i < got.halfCells(); i++) {
    ASSERT_EQ(got.half()[i], expected.half()[i]) << what << ": element " << i;
  }
}

// Rows given as they are read, on several threads and not all of them, and
// the rest done by finishRows: the very spectrum of forward. Rows given of
// another field are forgotten by a plain forward, and a start with no rows
// given is forward too.
TEST_P(RealFftTest, RowsGivenWhileReadGiveTheForwardSpectrum) {
  const TRANSFORM_CASE c = GetParam();
  PATH_CHOICE path(c.split);
  const FIELD_2D f = lopsidedField(c.size.x, c.size.y, 6);
  const FIELD_2D g = lopsidedField(c.size.x, c.size.y, 7);
  REAL_FFT expected;
  expected.forward(f);

  REAL_FFT fed;
  fed.startRows(c.size.x, c.size.y);
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; t++) {
    readers.emplace_back([&, t] {
      // thread t gives rows t, t + 3, ...; one row in four is left to finishRows
      for (int y = t; y < c.size.y; y += 3) {
        if (y % 4 != 1)
          fed.transformRows(f, y, y + 1);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  fed.finishRows(f);
  EXPECT_EQ(fed.split(), c.split);
  expectSameHalf(fed, expected, "rows given on three threads");

  fed.startRows(c.size.x, c.size.y);
  fed.transformRows(g, 0, c.size.y);
  fed.forward(f);
  expectSameHalf(fed, expected, "rows of another field, then forward");

  REAL_FFT none;
  none.startRows(c.size.x, c.size.y);
  none.finishRows(f);
  expectSameHalf(none, expected, "no rows given");
}

// The rows [first, end) of f changed (another field's cells in them).
FIELD_2D editedRows(const FIELD_2D& f, int first, int end, unsigned seed) {
  const FIELD_2D other = lopsidedField(f.xRes(), f.yRes(), seed);
  FIELD_2D g = f;
  for (int y = first; y < end; y++)
    for (int x = 0; x < f.xRes(); x++) g(x, y) = other(x, y);
  return g;
}

// Edits of a few rows, each transformed again from its rows alone: the very
// spectrum of the split path's whole transform, whichever path the size
// takes otherwise. Rows at both ends, in the middle, more than a thread's
// chunk of them, none; and after a transform of another kind, or of another
// size, the rows named are not trusted (all of them are done again).
TEST_P(RealFftTest, AFieldEditedInAFewRowsGivesTheWholeTransform) {
  const TRANSFORM_CASE c = GetParam();
  const int h = c.size.y;
  PATH_CHOICE path(c.split);
  const auto splitForward = [](const FIELD_2D& f) {
    PATH_CHOICE split(true);
    REAL_FFT fresh;
    fresh.forward(f);
    return std::vector<REAL_FFT::COMPLEX>(fresh.half(), fresh.half() + fresh.halfCells());
  };
  const auto expectSplitSpectrum = [&](const REAL_FFT& got, const FIELD_2D& f, const char* what) {
    const std::vector<REAL_FFT::COMPLEX> expected = splitForward(f);
    ASSERT_EQ(got.halfCells(), static_cast<long long>(expected.size())) << what;
    for (long long i = 0; i < got.halfCells(); i++)
      ASSERT_EQ(got.half()[i], expected[static_cast<size_t>(i)]) << what << ": element " << i;
  };
  FIELD_2D f = lopsidedField(c.size.x, h, 8);
  REAL_FFT edited;
  edited.forwardEdited(f, 0, 0);  // nothing kept yet: the whole field
  expectSplitSpectrum(edited, f, "first transform");
  expectNaiveSpectrum(edited, f);
  const struct {
    int first, end;
  } edits[] = {{0, 1}, {h - 1, h},    {h / 2, h / 2 + 1}, {1, std::min(h, 20)},
               {0, h}, {h / 3, h / 3}};
  unsigned seed = 20;
  for (const auto& e : edits) {
    f = editedRows(f, e.first, e.end, seed++);
    edited.forwardEdited(f, e.first, e.end);
    expectSplitSpectrum(edited, f, "edited rows");
  }
  expectNaiveSpectrum(edited, f);

  // transforms of another kind in between: the rows kept are not the field's
  const FIELD_2D other = lopsidedField(c.size.x, h, 40);
  std::vector<double> otherCells(other.data(), other.data() + other.totalCells());
  for (int kind = 0; kind < 3; kind++) {
    if (kind == 0) {
      edited.forward(other);
    } else if (kind == 1) {
      edited.forward(otherCells.data(), c.size.x, h);
    } else {
      edited.startRows(c.size.x, h);
      edited.finishRows(other);
    }
    // differs from the last transform's field in row 0 alone, from the last
    // edited one everywhere
    const FIELD_2D g = editedRows(other, 0, 1, seed++);
    edited.forwardEdited(g, 0, 1);
    expectSplitSpectrum(edited, g, "after a transform of another kind");
  }
  // another size in between
  REAL_FFT sizes;
  sizes.forwardEdited(f, 0, h);
  const FIELD_2D wider = lopsidedField(c.size.x + 1, h, 41);
  sizes.forwardEdited(wider, 0, 1);
  expectSplitSpectrum(sizes, wider, "another size");
  f = editedRows(f, 0, 1, seed++);
  sizes.forwardEdited(f, 0, 1);
  expectSplitSpectrum(sizes, f, "back to the first size");
}

std::vector<TRANSFORM_CASE> cases() {
  const Size sizes[] = {
      {1, 1},   {1, 7},   {7, 1}, {2, 3}, {5, 3},  // half narrower than a block
      {13, 11}, {17, 5},                           // a block and one column
      {30, 7},  {31, 9},                           // two exact blocks
      {29, 12}, {47, 23},                          // blocks and a narrower last one
      {3, 401},                                    // rows spread over the threads
      {467, 3},                                    // column blocks spread too
      {64, 32},                                    // powers of two
  };
  std::vector<TRANSFORM_CASE> all;
  for (const Size& s : sizes) {
    all.push_back({s, false});
    all.push_back({s, true});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Paths, RealFftTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TRANSFORM_CASE>& info) {
                           return std::to_string(info.param.size.x) + "x" +
                                  std::to_string(info.param.size.y) +
                                  (info.param.split ? "_split" : "_fftw2d");
                         });

}  // namespace
