// The spectrum's readout, window-free, on non-square fields of even and odd
// sides: the frequency of named cells of the shifted layout (the axes, the
// four quadrants, the edges where the Nyquist frequency sits), then every
// cell's frequency, radius, period and angle from this test's own formulas,
// and its |F| and phase from the naive DFT.
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "READOUT.h"
#include "REAL_FFT.h"
#include "fft_reference.h"

namespace {

const double kPi = 3.14159265358979323846;

// The signed frequency shown by cell `cell` of a side of n cells: the zero
// frequency sits at cell n - n / 2 (the centre, or one past it for odd n),
// and frequencies are taken in (-n / 2, n / 2], so an even side's first cell
// holds +n / 2.
int frequencyOfCell(int cell, int n) {
  int u = ((cell - (n - n / 2)) % n + n) % n;
  if (2 * u > n) {
    u -= n;
  }
  return u;
}

// The angle of (fu, fv) in degrees, in (-180, 180], 0 at the origin: the
// angle from +x through acos, below the x axis negative.
double angleOf(double fu, double fv) {
  const double r = std::hypot(fu, fv);
  if (r == 0) {
    return 0;
  }
  const double fromX = std::acos(std::fmax(-1.0, std::fmin(1.0, fu / r))) * 180 / kPi;
  return fv < 0 ? -fromX : fromX;
}

enum QUADRANT {
  ORIGIN,
  POSITIVE_X,
  POSITIVE_Y,
  NEGATIVE_X,
  NEGATIVE_Y,
  FIRST,
  SECOND,
  THIRD,
  FOURTH
};

// Where an angle of that part of the plane lies.
void expectAngleIn(double angle, QUADRANT where) {
  switch (where) {
    case ORIGIN:
    case POSITIVE_X:
      EXPECT_EQ(angle, 0);
      break;
    case POSITIVE_Y:
      EXPECT_NEAR(angle, 90, 1e-12);
      break;
    case NEGATIVE_X:
      EXPECT_EQ(angle, 180) << "the negative x axis is 180, never -180";
      break;
    case NEGATIVE_Y:
      EXPECT_NEAR(angle, -90, 1e-12);
      break;
    case FIRST:
      EXPECT_GT(angle, 0);
      EXPECT_LT(angle, 90);
      break;
    case SECOND:
      EXPECT_GT(angle, 90);
      EXPECT_LT(angle, 180);
      break;
    case THIRD:
      EXPECT_GT(angle, -180);
      EXPECT_LT(angle, -90);
      break;
    case FOURTH:
      EXPECT_GT(angle, -90);
      EXPECT_LT(angle, 0);
      break;
  }
}

struct NAMED_CELL {
  int x, y;  // shifted cell
  int u, v;  // its frequency, worked out by hand
  QUADRANT where;
};

struct READOUT_FIELD {
  int w, h;
  std::vector<NAMED_CELL> cells;
};

const std::vector<READOUT_FIELD>& readoutFields() {
  static const std::vector<READOUT_FIELD> fields = {
      // 12 wide: zero at x = 6, u from -5 to 6, +6 in column 0;
      // 7 high: zero at y = 4, v from -3 to 3, +3 in row 0, -3 in row 1.
      {12,
       7,
       {{6, 4, 0, 0, ORIGIN},
        {7, 4, 1, 0, POSITIVE_X},
        {11, 4, 5, 0, POSITIVE_X},
        {0, 4, 6, 0, POSITIVE_X},
        {5, 4, -1, 0, NEGATIVE_X},
        {1, 4, -5, 0, NEGATIVE_X},
        {6, 5, 0, 1, POSITIVE_Y},
        {6, 0, 0, 3, POSITIVE_Y},
        {6, 3, 0, -1, NEGATIVE_Y},
        {6, 1, 0, -3, NEGATIVE_Y},
        {0, 0, 6, 3, FIRST},
        {11, 6, 5, 2, FIRST},
        {1, 6, -5, 2, SECOND},
        {1, 0, -5, 3, SECOND},
        {1, 1, -5, -3, THIRD},
        {5, 3, -1, -1, THIRD},
        {11, 1, 5, -3, FOURTH},
        {0, 1, 6, -3, FOURTH}}},
      // 9 wide: zero at x = 5, u from -4 to 4, +4 in column 0, -4 in
      // column 1; 16 high: zero at y = 8, v from -7 to 8, +8 in row 0.
      {9,
       16,
       {{5, 8, 0, 0, ORIGIN},
        {8, 8, 3, 0, POSITIVE_X},
        {0, 8, 4, 0, POSITIVE_X},
        {1, 8, -4, 0, NEGATIVE_X},
        {4, 8, -1, 0, NEGATIVE_X},
        {5, 0, 0, 8, POSITIVE_Y},
        {5, 15, 0, 7, POSITIVE_Y},
        {5, 1, 0, -7, NEGATIVE_Y},
        {0, 0, 4, 8, FIRST},
        {8, 15, 3, 7, FIRST},
        {1, 15, -4, 7, SECOND},
        {1, 0, -4, 8, SECOND},
        {1, 1, -4, -7, THIRD},
        {8, 1, 3, -7, FOURTH},
        {0, 7, 4, -1, FOURTH}}},
  };
  return fields;
}

}  // namespace

TEST(Readout, NamedCellsOfTheShiftedLayout) {
  for (const READOUT_FIELD& field : readoutFields()) {
    REAL_FFT spectrum;
    spectrum.forward(lopsidedField(field.w, field.h, 5));
    for (const NAMED_CELL& c : field.cells) {
      SCOPED_TRACE(testing::Message()
                   << field.w << "x" << field.h << " cell (" << c.x << ", " << c.y << ")");
      const FREQUENCY_READOUT r = frequencyReadout(spectrum, c.x, c.y);
      EXPECT_EQ(r.u, c.u);
      EXPECT_EQ(r.v, c.v);
      expectAngleIn(r.angle, c.where);
    }
  }
}

TEST(Readout, EveryCellFollowsTheFormulas) {
  for (const READOUT_FIELD& field : readoutFields()) {
    const int w = field.w, h = field.h;
    const FIELD_2D f = lopsidedField(w, h, 9);
    const std::vector<std::complex<double>> dft = naiveDFT(f);
    REAL_FFT spectrum;
    spectrum.forward(f);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " cell (" << x << ", " << y << ")");
        const FREQUENCY_READOUT r = frequencyReadout(spectrum, x, y);
        const int u = frequencyOfCell(x, w), v = frequencyOfCell(y, h);
        ASSERT_EQ(r.u, u);
        ASSERT_EQ(r.v, v);
        const double fu = double(u) / w, fv = double(v) / h;
        const double radius = std::sqrt(fu * fu + fv * fv);
        EXPECT_NEAR(r.radius, radius, 1e-12);
        if (u == 0 && v == 0) {
          EXPECT_EQ(r.period, std::numeric_limits<double>::infinity());
        } else {
          EXPECT_NEAR(r.period, 1 / radius, 1e-9);
        }
        EXPECT_NEAR(r.angle, angleOf(fu, fv), 1e-9);
        EXPECT_GT(r.angle, -180);
        EXPECT_LE(r.angle, 180);
        // |F| and the phase are those of the element of (u, v)
        const std::complex<double> e = dft[((v + h) % h) * w + (u + w) % w];
        EXPECT_NEAR(r.magnitude, std::abs(e), 1e-9);
        const std::complex<double> polar = std::polar(r.magnitude, r.phase * kPi / 180);
        EXPECT_NEAR(polar.real(), e.real(), 1e-9);
        EXPECT_NEAR(polar.imag(), e.imag(), 1e-9);
        EXPECT_GT(r.phase, -180);
        EXPECT_LE(r.phase, 180);
      }
    }
  }
}
