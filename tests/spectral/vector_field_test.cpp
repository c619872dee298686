// Vector fields on planes and volumes: the energy spectrum and its
// solenoidal and compressive parts against the naive DFT and the split
// written out here (full spectrum, no half-spectrum weights); Parseval; a
// divergence-free field and a gradient, each wholly one part, with zero
// divergence or vorticity; the Helmholtz fields adding back to the field,
// their divergence and curl by a naive spectral derivative; the divergence
// and vorticity against analytic derivatives with cells of two sizes; the
// mean flow and the Nyquist elements on the solenoidal side.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_3D.h"
#include "VECTOR_CALCULUS.h"
#include "VECTOR_FIELD.h"
#include "VECTOR_SPECTRUM.h"
#include "volume_reference.h"

namespace {

using volume_reference::COMPLEX;
using volume_reference::longestSide;
using volume_reference::lopsidedVolume;
using volume_reference::naiveDFT3;
using volume_reference::naiveInverse3;
using volume_reference::signedOf;

// The derivative's wave number of element k of n cells of size `size`:
// 2 pi u / (n size), 0 for the Nyquist element.
double waveNumber(int k, int n, double size) {
  // The test is in integers, so it only holds for even n: of 6 cells element 3 gives 0, and 5
  // cells have no such element. An i k factor there would break the conjugate symmetry of a real
  // field's spectrum and leave an imaginary part in its derivative.
  return 2 * k == n ? 0.0 : 2 * M_PI * signedOf(k, n) / (n * size);
}

// Each component gets its own seed, 7 apart: 40, 47 and 54 for three components from seed 40.
VECTOR_FIELD lopsidedVectors(int components, int w, int h, int d, unsigned seed) {
  VECTOR_FIELD u(components, w, h, d);
  for (int a = 0; a < components; a++) {
    u[a] = lopsidedVolume(w, h, d, seed + 7 * a);
  }
  return u;
}

// Widens real cells through the vector's range constructor, so that naiveDerivative can hand them
// to the complex naive DFT.
std::vector<COMPLEX> complexCells(const std::vector<double>& cells) {
  return std::vector<COMPLEX>(cells.begin(), cells.end());
}

// Sums over the elements of one shell. A count of 0 marks a shell that no element fell into, which
// the comparison skips; solenoidal and compressive add up to energy apart from rounding.
struct REFERENCE_SHELL {
  long long cells = 0;
  double energy = 0, solenoidal = 0, compressive = 0;
};

// Every element of the full naive DFTs into its shell, split along k.
std::vector<REFERENCE_SHELL> referenceEnergies(const VECTOR_FIELD& u, const CELL_SIZE& cell) {
  const int w = u.xRes(), h = u.yRes(), d = u.zRes(), count = u.components();
  // The squared cell count, 90 * 90 = 8100 for 6x5x3. Dividing |U|^2 by it makes the shells add up
  // to a mean over the cells and not a sum. The cast comes first so that the whole product is
  // taken in double and cannot overflow an int.
  const double m2 = static_cast<double>(w) * h * d * w * h * d;
  std::vector<std::vector<COMPLEX>> dft;
  for (int a = 0; a < count; a++) {
    dft.push_back(naiveDFT3(u[a]));
  }
  std::vector<REFERENCE_SHELL> shells;
  // The split needs k . U over all components before any one of them can be projected, hence two
  // loops over the components for each element.
  volume_reference::overShells(
      w, h, d, cell, shells, [&](int k, int l, int m, size_t i, REFERENCE_SHELL& s) {
        const double kv[3] = {waveNumber(k, w, cell.x), waveNumber(l, h, cell.y),
                              waveNumber(m, d, cell.z)};
        COMPLEX dot = 0;
        double k2 = 0;
        for (int a = 0; a < count; a++) {
          dot += kv[a] * dft[a][i];
          k2 += kv[a] * kv[a];
        }
        s.cells++;
        for (int a = 0; a < count; a++) {
          // The projection of U on k, k (k . U) / k^2. With k = (1, 1) and U = (2, 0), dot is 2
          // and k2 is 2, so c = (1, 1) and the rest is (1, -1): the energy 2 splits into 1 and 1.
          // Where k2 is 0 there is no direction to project on; c is then 0, which avoids 0 / 0 and
          // leaves the whole element solenoidal.
          const COMPLEX c = k2 > 0 ? dot * kv[a] / k2 : 0.0;
          s.energy += 0.5 * std::norm(dft[a][i]) / m2;
          s.compressive += 0.5 * std::norm(c) / m2;
          // The remainder is at right angles to k, so the two parts' squares add up to the energy
          // with no cross term.
          s.solenoidal += 0.5 * std::norm(dft[a][i] - c) / m2;
        }
      });
  return shells;
}

// One parameter set. Two components go with a depth of 1 throughout the lists here; an empty cell
// {} takes the defaults of CELL_SIZE.
struct CASE {
  int components;
  Volume size;
  CELL_SIZE cell;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of CASE;
// a failing case is then named by its shape and not by its raw bytes.
void PrintTo(const CASE& c, std::ostream* os) {
  *os << c.components << " components on ";
  PrintTo(c.size, os);
  *os << " ";
  PrintTo(c.cell, os);
}

class EnergySpectrumTest : public testing::TestWithParam<CASE> {};

// The reference is indexed by shell number and may hold empty shells, while the spectrum lists
// only shells with elements. The index next therefore advances only on filled shells, and the bin
// number is checked to keep the two in step.
TEST_P(EnergySpectrumTest, EveryShellMatchesTheNaiveSplitOfTheFullSpectrum) {
  const CASE c = GetParam();
  const VECTOR_FIELD u = lopsidedVectors(c.components, c.size.x, c.size.y, c.size.z, 40);
  const std::vector<REFERENCE_SHELL> expected = referenceEnergies(u, c.cell);
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(u, c.cell);
  const std::vector<ENERGY_BIN> got = energySpectrum(spectrum);
  const double longest = longestSide(c.size.x, c.size.y, c.size.z, c.cell);
  size_t next = 0;
  for (size_t b = 0; b < expected.size(); b++) {
    if (expected[b].cells == 0) {
      continue;
    }
    // Fatal, because the next line would otherwise read past the end of got.
    ASSERT_LT(next, got.size());
    const ENERGY_BIN& bin = got[next++];
    ASSERT_EQ(bin.bin, static_cast<int>(b));
    EXPECT_EQ(bin.cells, expected[b].cells) << b;
    // With a longest side of 6, shell 2 has radius 1/3 and period 3; shell 0 has no finite period.
    EXPECT_DOUBLE_EQ(bin.radius, b / longest);
    EXPECT_DOUBLE_EQ(bin.period, b == 0 ? INFINITY : longest / b);
    // Both parts are held to the shell's whole energy, since one part may be close to 0 and would
    // make a relative bound on itself meaningless. The floor of 1e-9 keeps the tolerance at 1e-21
    // or more when the shell is almost empty of energy.
    const double scale = 1e-12 * std::max(expected[b].energy, 1e-9);
    EXPECT_NEAR(bin.energy, expected[b].energy, scale) << b;
    EXPECT_NEAR(bin.solenoidal, expected[b].solenoidal, scale) << b;
    EXPECT_NEAR(bin.compressive, expected[b].compressive, scale) << b;
  }
  // Fails if the spectrum lists shells beyond those of the reference.
  EXPECT_EQ(next, got.size());
}

// Parseval: the shells' energies add up to (1/2) <|u|^2>, and each shell's
// parts to its energy.
TEST_P(EnergySpectrumTest, TheEnergiesAddUpToTheMeanKineticEnergy) {
  const CASE c = GetParam();
  const VECTOR_FIELD u = lopsidedVectors(c.components, c.size.x, c.size.y, c.size.z, 41);
  double kinetic = 0;
  const long long cells = u[0].totalCells();
  for (int a = 0; a < c.components; a++) {
    for (long long i = 0; i < cells; i++) {
      // The cast makes the product of two float cells a double one, which the 1e-13 tolerance
      // below needs.
      kinetic += 0.5 * static_cast<double>(u[a][i]) * u[a][i] / cells;
    }
  }
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(u, c.cell);
  double total = 0;
  long long counted = 0;
  for (const ENERGY_BIN& bin : energySpectrum(spectrum)) {
    total += bin.energy;
    counted += bin.cells;
    // Measured against the whole kinetic energy, because a weak shell's rounding error need not be
    // small beside its own energy.
    EXPECT_NEAR(bin.solenoidal + bin.compressive, bin.energy, 1e-13 * kinetic) << bin.bin;
  }
  // Each element of the full spectrum has to be counted exactly once, mirrored ones included: 30
  // for 6x5x1.
  EXPECT_EQ(counted, cells);
  EXPECT_NEAR(total, kinetic, 1e-13 * kinetic);
}

// Even and odd sides are mixed, so that axes with and without a Nyquist element occur. In the last
// case the cell sizes decide the longest side: 8 cells of 1 make 8, but 3 cells of 3 make 9.
INSTANTIATE_TEST_SUITE_P(Shapes, EnergySpectrumTest,
                         testing::Values(CASE{2, {6, 5, 1}, {}}, CASE{2, {7, 4, 1}, {}},
                                         CASE{3, {6, 5, 3}, {}}, CASE{3, {7, 4, 5}, {}},
                                         CASE{3, {5, 6, 1}, {}}, CASE{3, {4, 3, 6}, {0.5, 2, 1}},
                                         CASE{2, {8, 3, 1}, {1, 3, 1}}));

// Each component a function of the other coordinates only: its DFT lies
// where its own wave number is 0, so k . U = 0 everywhere.
VECTOR_FIELD divergenceFree(int components, int w, int h, int d) {
  VECTOR_FIELD u(components, w, h, d);
  const FIELD_3D a = lopsidedVolume(w, h, d, 50), b = lopsidedVolume(w, h, d, 51),
                 c = lopsidedVolume(w, h, d, 52);
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // Values are copied along x, not computed, so they repeat exactly and no rounding brings
        // in a dependence on x.
        u[0](x, y, z) = a(0, y, z);
        u[1](x, y, z) = b(x, 0, components == 3 ? z : 0);
        if (components == 3) {
          u[2](x, y, z) = c(x, y, 0);
        }
      }
    }
  }
  return u;
}

// The gradient of a potential of a few plane waves, none at a Nyquist
// frequency, analytically: wholly compressive.
VECTOR_FIELD gradient(int components, int w, int h, int d, const CELL_SIZE& cell) {
  // A term amplitude * cos(k . x + phase) of the potential, with p, q and r whole periods along x,
  // y and z, so that it closes on itself at the volume's edges.
  struct WAVE {
    double amplitude;
    int p, q, r;
    double phase;
  };
  // The highest count is r = 2, so a volume needs more than 4 cells in depth to keep it below the
  // Nyquist frequency; the depths used are 7 and 6. Along x and y more than 2 cells are enough.
  const std::vector<WAVE> waves = {{1.0, 1, 0, 0, 0.3}, {0.7, 1, -1, 1, 1.1}, {0.4, 0, 1, 2, -0.5}};
  VECTOR_FIELD u(components, w, h, d);
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        double g[3] = {0, 0, 0};
        for (const WAVE& wave : waves) {
          // On a plane the z periods are dropped, which turns the third wave into one along y
          // alone.
          const int r = components == 3 ? wave.r : 0;
          const double kx = 2 * M_PI * wave.p / (w * cell.x), ky = 2 * M_PI * wave.q / (h * cell.y),
                       kz = 2 * M_PI * r / (d * cell.z);
          // The derivative of the cosine along an axis is that axis's wave number times this
          // common factor, so s is computed once for all three. Positions are index times cell
          // size, matching the wave numbers per unit length.
          const double s = -wave.amplitude * std::sin(kx * x * cell.x + ky * y * cell.y +
                                                      kz * z * cell.z + wave.phase);
          g[0] += kx * s;
          g[1] += ky * s;
          g[2] += kz * s;
        }
        for (int a = 0; a < components; a++) {
          u[a](x, y, z) = static_cast<float>(g[a]);
        }
      }
    }
  }
  return u;
}

// The largest absolute value over all components, 0 when there are no cells. A single field is
// passed by wrapping it in braces.
double largestCell(const COMPONENT_CELLS& fields) {
  double most = 0;
  for (const auto& f : fields) {
    for (double v : f) {
      most = std::max(most, std::fabs(v));
    }
  }
  return most;
}

// The part is chosen by a pointer to member, so one loop serves energy, solenoidal and compressive
// alike.
double totalOf(const std::vector<ENERGY_BIN>& bins, double ENERGY_BIN::*part) {
  double sum = 0;
  for (const ENERGY_BIN& bin : bins) {
    sum += bin.*part;
  }
  return sum;
}

struct SHAPE {
  int components;
  Volume size;
};

class PurePartsTest : public testing::TestWithParam<SHAPE> {};

TEST_P(PurePartsTest, ADivergenceFreeFieldIsWhollySolenoidal) {
  const SHAPE s = GetParam();
  const VECTOR_FIELD u = divergenceFree(s.components, s.size.x, s.size.y, s.size.z);
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(u);
  const std::vector<ENERGY_BIN> bins = energySpectrum(spectrum);
  const double energy = totalOf(bins, &ENERGY_BIN::energy);
  // Without this a field of nearly no energy could meet the relative bounds below without showing
  // anything.
  ASSERT_GT(energy, 0.01);
  // Energies are squares of amplitudes: a ratio of 1e-14 still allows a relative amplitude of
  // 1e-7.
  EXPECT_LT(totalOf(bins, &ENERGY_BIN::compressive), 1e-14 * energy);
  EXPECT_NEAR(totalOf(bins, &ENERGY_BIN::solenoidal), energy, 1e-13 * energy);
  std::vector<double> divergence;
  divergenceField(spectrum, divergence);
  EXPECT_LT(largestCell({divergence}), 1e-12);
  COMPONENT_CELLS solenoidal, compressive;
  helmholtzFields(spectrum, solenoidal, compressive);
  EXPECT_LT(largestCell(compressive), 1e-12);
  for (int a = 0; a < s.components; a++) {
    for (long long i = 0; i < u[a].totalCells(); i++) {
      // With no compressive part to remove, the solenoidal field has to return the input itself.
      ASSERT_NEAR(solenoidal[a][static_cast<size_t>(i)], u[a][i], 1e-12) << a << " " << i;
    }
  }
}

TEST_P(PurePartsTest, AGradientIsWhollyCompressive) {
  const SHAPE s = GetParam();
  // Three different sizes, so the field is parallel to k only if the spectrum scales each axis by
  // its own cell size.
  const CELL_SIZE cell{0.5, 1.5, 2.0};
  const VECTOR_FIELD u = gradient(s.components, s.size.x, s.size.y, s.size.z, cell);
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(u, cell);
  const std::vector<ENERGY_BIN> bins = energySpectrum(spectrum);
  const double energy = totalOf(bins, &ENERGY_BIN::energy);
  ASSERT_GT(energy, 0.01);
  // the cells are floats: the rounding of the gradient leaves a trace
  EXPECT_LT(totalOf(bins, &ENERGY_BIN::solenoidal), 1e-12 * energy);
  EXPECT_NEAR(totalOf(bins, &ENERGY_BIN::compressive), energy, 1e-12 * energy);
  COMPONENT_CELLS vorticity;
  vorticityField(spectrum, vorticity);
  // Vorticity has a single component on a plane, normal to it, and three in a volume.
  EXPECT_EQ(vorticity.size(), s.components == 2 ? 1u : 3u);
  // Looser than the bounds of the divergence-free test: the gradient's cells are rounded to float,
  // and a derivative multiplies that rounding by the wave number.
  EXPECT_LT(largestCell(vorticity), 1e-5);
  COMPONENT_CELLS solenoidal, compressive;
  helmholtzFields(spectrum, solenoidal, compressive);
  EXPECT_LT(largestCell(solenoidal), 1e-6);
  for (int a = 0; a < s.components; a++) {
    for (long long i = 0; i < u[a].totalCells(); i++) {
      ASSERT_NEAR(compressive[a][static_cast<size_t>(i)], u[a][i], 1e-6) << a << " " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PurePartsTest,
                         testing::Values(SHAPE{2, {7, 6, 1}}, SHAPE{2, {8, 5, 1}},
                                         SHAPE{3, {6, 5, 7}}, SHAPE{3, {7, 8, 6}}));

// The naive spectral derivative written out here: the inverse DFT of i k_a
// times the DFT of `cells`, along axis a.
std::vector<COMPLEX> naiveDerivative(const std::vector<double>& cells, int axis, int w, int h,
                                     int d, const CELL_SIZE& cell) {
  std::vector<COMPLEX> spectrum = naiveDFT3(complexCells(cells), w, h, d, -1);
  for (int m = 0; m < d; m++) {
    for (int l = 0; l < h; l++) {
      for (int k = 0; k < w; k++) {
        const double kv[3] = {waveNumber(k, w, cell.x), waveNumber(l, h, cell.y),
                              waveNumber(m, d, cell.z)};
        // Each plane wave's derivative is i k times itself. The index runs fastest along x, then
        // y, then z.
        spectrum[k + w * (l + static_cast<size_t>(h) * m)] *= COMPLEX(0, kv[axis]);
      }
    }
  }
  return naiveInverse3(spectrum, w, h, d);
}

// The split is checked without the library's own divergence and vorticity: the derivatives of both
// parts come from naiveDerivative.
TEST(HelmholtzFields, ThePartsAddUpToTheFieldWithoutDivergenceOrCurlLeft) {
  for (const SHAPE& s : std::vector<SHAPE>{{2, {6, 5, 1}}, {3, {5, 4, 6}}, {3, {4, 7, 3}}}) {
    const int w = s.size.x, h = s.size.y, d = s.size.z;
    const CELL_SIZE cell{1.0, 0.7, 1.3};
    const VECTOR_FIELD u = lopsidedVectors(s.components, w, h, d, 60);
    VECTOR_SPECTRUM spectrum;
    spectrum.forward(u, cell);
    COMPONENT_CELLS solenoidal, compressive;
    helmholtzFields(spectrum, solenoidal, compressive);
    ASSERT_EQ(solenoidal.size(), static_cast<size_t>(s.components));
    ASSERT_EQ(compressive.size(), static_cast<size_t>(s.components));
    for (int a = 0; a < s.components; a++) {
      for (long long i = 0; i < u[a].totalCells(); i++) {
        ASSERT_NEAR(solenoidal[a][i] + compressive[a][i], u[a][i], 1e-12) << a << " " << i;
      }
    }
    // div of the solenoidal part and curl of the compressive part, naively
    std::vector<COMPLEX> divergence(static_cast<size_t>(u[0].totalCells()), 0.0);
    // Each component is differentiated along its own axis and the terms are summed before the
    // bound is applied, since only their sum has to vanish.
    for (int a = 0; a < s.components; a++) {
      const std::vector<COMPLEX> da = naiveDerivative(solenoidal[a], a, w, h, d, cell);
      for (size_t i = 0; i < divergence.size(); i++) {
        divergence[i] += da[i];
      }
    }
    for (const COMPLEX& c : divergence) {
      // The modulus covers the imaginary part too, so a derivative that came out complex would
      // also fail.
      ASSERT_LT(std::abs(c), 1e-10);
    }
    // Three components give the pairs xy, xz and yz, each met in both orders; two components give
    // xy alone. Equal indices would compare a derivative with itself.
    for (int a = 0; a < s.components; a++) {
      for (int b = 0; b < s.components; b++) {
        if (a == b) {
          continue;
        }
        // d c_b / d x_a = d c_a / d x_b for a curl-free c
        const std::vector<COMPLEX> dab = naiveDerivative(compressive[b], a, w, h, d, cell);
        const std::vector<COMPLEX> dba = naiveDerivative(compressive[a], b, w, h, d, cell);
        for (size_t i = 0; i < dab.size(); i++) {
          ASSERT_LT(std::abs(dab[i] - dba[i]), 1e-10) << a << " " << b;
        }
      }
    }
  }
}

TEST(VectorCalculus, DivergenceAndVorticityMatchTheNaiveDerivatives) {
  for (const SHAPE& s : std::vector<SHAPE>{{2, {7, 4, 1}}, {3, {6, 5, 3}}, {3, {5, 4, 4}}}) {
    const int w = s.size.x, h = s.size.y, d = s.size.z;
    const CELL_SIZE cell{1.5, 1.0, 0.25};
    const VECTOR_FIELD u = lopsidedVectors(s.components, w, h, d, 70);
    std::vector<std::vector<double>> cells(static_cast<size_t>(s.components));
    for (int a = 0; a < s.components; a++) {
      for (long long i = 0; i < u[a].totalCells(); i++) {
        cells[a].push_back(u[a][i]);
      }
    }
    // derivative[a][b]: d u_a / d x_b
    std::vector<std::vector<std::vector<COMPLEX>>> derivative(s.components);
    for (int a = 0; a < s.components; a++) {
      // Runs to 3 even for two components; along a depth of 1 the only wave number is 0, so that
      // derivative is 0.
      for (int b = 0; b < 3; b++) {
        derivative[a].push_back(naiveDerivative(cells[a], b, w, h, d, cell));
      }
    }
    VECTOR_SPECTRUM spectrum;
    spectrum.forward(u, cell);
    std::vector<double> divergence;
    divergenceField(spectrum, divergence);
    COMPONENT_CELLS vorticity;
    vorticityField(spectrum, vorticity);
    const size_t n = cells[0].size();
    ASSERT_EQ(divergence.size(), n);
    for (size_t i = 0; i < n; i++) {
      COMPLEX div = 0;
      for (int a = 0; a < s.components; a++) {
        div += derivative[a][a][i];
      }
      ASSERT_NEAR(divergence[i], div.real(), 1e-10) << i;
      if (s.components == 2) {
        // The plane's one component is dv/dx - du/dy, the same expression as the z component of a
        // volume below.
        ASSERT_NEAR(vorticity[0][i], (derivative[1][0][i] - derivative[0][1][i]).real(), 1e-10);
      } else {
        // The components are expected in the order x, y, z, each the curl's difference of two
        // cross derivatives; swapping the terms would flip the sign.
        ASSERT_NEAR(vorticity[0][i], (derivative[2][1][i] - derivative[1][2][i]).real(), 1e-10);
        ASSERT_NEAR(vorticity[1][i], (derivative[0][2][i] - derivative[2][0][i]).real(), 1e-10);
        ASSERT_NEAR(vorticity[2][i], (derivative[1][0][i] - derivative[0][1][i]).real(), 1e-10);
      }
    }
  }
}

// u = sin(2 pi y / (H dy)), v = sin(2 pi x / (W dx)) on cells of two sizes:
// div 0, vorticity (2 pi / (W dx)) cos(2 pi x / W) - (2 pi / (H dy)) cos(2 pi y / H).
TEST(VectorCalculus, AShearFlowHasTheAnalyticDerivatives) {
  const int w = 9, h = 6;
  const CELL_SIZE cell{0.5, 2.0, 1.0};
  FIELD_2D u(w, h), v(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The cell size cancels from the phase, y dy / (H dy) = y / H, and enters only through the
      // derivative.
      u(x, y) = static_cast<float>(std::sin(2 * M_PI * y / h));
      v(x, y) = static_cast<float>(std::sin(2 * M_PI * x / w));
    }
  }
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(VECTOR_FIELD(u, v), cell);
  std::vector<double> divergence;
  divergenceField(spectrum, divergence);
  COMPONENT_CELLS vorticity;
  vorticityField(spectrum, vorticity);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The sides are 9 * 0.5 = 4.5 and 6 * 2 = 12, so at x = y = 0 this is 1.3963 - 0.5236 =
      // 0.8727. Mixing up the two cell sizes would change it.
      const double expected = 2 * M_PI / (w * cell.x) * std::cos(2 * M_PI * x / w) -
                              2 * M_PI / (h * cell.y) * std::cos(2 * M_PI * y / h);
      EXPECT_NEAR(divergence[x + w * y], 0, 1e-6);
      EXPECT_NEAR(vorticity[0][x + w * y], expected, 1e-5) << x << " " << y;
    }
  }
}

// The mean flow and a Nyquist wave along x: k is 0 for both, so they stay
// solenoidal, with no divergence and no vorticity.
TEST(VectorCalculus, TheMeanFlowAndNyquistElementsAreSolenoidal) {
  const int w = 6, h = 5, d = 4;
  VECTOR_FIELD u(3, w, h, d);
  for (int z = 0; z < d; z++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // Alternating signs along an even side of 6 put the wave wholly in element 3. It points
        // along its own axis, so only the zero wave number keeps it out of the compressive part.
        u[0](x, y, z) = 0.25f + (x % 2 == 0 ? 1.0f : -1.0f);
        u[1](x, y, z) = -1.5f;
        u[2](x, y, z) = z % 2 == 0 ? 0.5f : -0.5f;
      }
    }
  }
  VECTOR_SPECTRUM spectrum;
  spectrum.forward(u);
  const std::vector<ENERGY_BIN> bins = energySpectrum(spectrum);
  // Compared exactly, so even a trace of rounding in the compressive part would fail.
  EXPECT_EQ(totalOf(bins, &ENERGY_BIN::compressive), 0.0);
  // The alternating terms average to 0 against the mean, so the squares simply add: 0.5 * (0.0625
  // + 1 + 2.25 + 0.25) = 1.78125.
  EXPECT_NEAR(totalOf(bins, &ENERGY_BIN::energy), 0.5 * (0.25 * 0.25 + 1 + 1.5 * 1.5 + 0.25),
              1e-12);
  ASSERT_EQ(bins[0].bin, 0);
  // Shell 0 holds the mean flow alone, 0.5 * (0.0625 + 2.25) = 1.15625; the other 0.625 belongs to
  // the two alternating waves.
  EXPECT_NEAR(bins[0].energy, 0.5 * (0.25 * 0.25 + 1.5 * 1.5), 1e-12);
  std::vector<double> divergence;
  divergenceField(spectrum, divergence);
  COMPONENT_CELLS vorticity, solenoidal, compressive;
  vorticityField(spectrum, vorticity);
  helmholtzFields(spectrum, solenoidal, compressive);
  EXPECT_LT(largestCell({divergence}), 1e-14);
  EXPECT_LT(largestCell(vorticity), 1e-14);
  EXPECT_LT(largestCell(compressive), 1e-14);
  // Cell 3 is x = 3, y = z = 0, where the first component is 0.25 - 1 = -0.75: both the mean and
  // the wave have to survive the split.
  EXPECT_NEAR(solenoidal[0][3], u[0][3], 1e-14);
}

}  // namespace
