// The MPI library as a simulation calls it, under mpirun with any number of
// ranks: each rank holds its slab of a volume in memory, and the shell
// profile and energy spectrum reduced on rank 0 must equal the one-machine
// shellProfile and energySpectrum of the whole volume to rounding, on
// lopsided volumes, with ranks that hold no plane, with cell sizes, for
// calls repeated at one size and at another; a wrong slab, sizes that
// differ between ranks or a wrong cell size stop every rank with one
// message. Every rank runs every test; all collective calls of a test come
// before its checks, so that a failed check on one rank leaves no other
// waiting.
#include <mpi.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MPI_SHELL_PROFILER.h"
#include "SHELL_PROFILE.h"
#include "VECTOR_SPECTRUM.h"
#include "volume_reference.h"
#include "mpi_ranks.h"

namespace {

// Planes [z0, z0 + depth) of f; an empty FIELD_3D for none.
FIELD_3D slabOf(const FIELD_3D& f, const MPI_SLAB& slab) {
  if (slab.depth == 0) {
    return FIELD_3D();
  }
  FIELD_3D out(f.xRes(), f.yRes(), slab.depth);
  std::memcpy(out.data(), f.data() + f.planeCells() * slab.z0,
              sizeof(float) * static_cast<size_t>(out.totalCells()));
  return out;
}

struct SIZE_CASE {
  int w, h, d;
  CELL_SIZE cell;
};

// Sizes whose planes do not divide among 2 or 3 ranks, a depth below the
// ranks (the last hold nothing), odd and even widths, one-cell axes.
std::vector<SIZE_CASE> sizeCases() {
  CELL_SIZE unit;
  CELL_SIZE odd;
  odd.x = 0.5;
  odd.y = 2.0;
  odd.z = 1.5;
  return {{12, 10, 9, unit}, {16, 8, 7, unit}, {7, 5, 4, unit},  {5, 3, 2, unit},
          {9, 6, 1, unit},   {1, 6, 5, unit},  {12, 10, 9, odd}, {6, 7, 11, odd}};
}

// The same shells, cells, radii and periods, and values that match(got,
// want) finds equal to rounding.
template <typename BIN, typename MATCH>
void expectSameBins(const std::vector<BIN>& got, const std::vector<BIN>& want,
                    const std::string& where, const MATCH& match) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (size_t i = 0; i < want.size(); i++) {
    const std::string bin = where + " bin " + std::to_string(want[i].bin);
    EXPECT_EQ(got[i].bin, want[i].bin) << bin;
    EXPECT_EQ(got[i].cells, want[i].cells) << bin;
    EXPECT_EQ(got[i].radius, want[i].radius) << bin;
    EXPECT_EQ(got[i].period, want[i].period) << bin;
    match(got[i], want[i], bin);
  }
}

void expectSameBins(const std::vector<PROFILE_BIN>& got, const std::vector<PROFILE_BIN>& want,
                    const std::string& where) {
  expectSameBins(got, want, where,
                 [](const PROFILE_BIN& g, const PROFILE_BIN& w, const std::string& bin) {
                   EXPECT_NEAR(g.meanPower, w.meanPower, 1e-12 * std::fabs(w.meanPower)) << bin;
                   EXPECT_EQ(g.hasAnisotropy, w.hasAnisotropy) << bin;
                   if (w.hasAnisotropy && g.hasAnisotropy) {
                     EXPECT_NEAR(g.anisotropyDb, w.anisotropyDb, 1e-8) << bin;
                   }
                 });
}

void expectSameBins(const std::vector<ENERGY_BIN>& got, const std::vector<ENERGY_BIN>& want,
                    const std::string& where) {
  double total = 0;
  for (const ENERGY_BIN& w : want) {
    total += w.energy;
  }
  expectSameBins(got, want, where,
                 [total](const ENERGY_BIN& g, const ENERGY_BIN& w, const std::string& bin) {
                   EXPECT_NEAR(g.energy, w.energy, 1e-12 * total) << bin;
                   EXPECT_NEAR(g.solenoidal, w.solenoidal, 1e-12 * total) << bin;
                   EXPECT_NEAR(g.compressive, w.compressive, 1e-12 * total) << bin;
                 });
}

// The bins of every call, kept until all the collective calls of a test are
// made; then rank 0's must be the one machine's, and the others get none.
template <typename BIN>
struct CALLS {
  std::vector<std::vector<BIN>> got, want;
  std::vector<std::string> names;
  void add(const std::vector<BIN>& g, const std::vector<BIN>& w, const std::string& name) {
    got.push_back(g);
    want.push_back(w);
    names.push_back(name);
  }
  void check() const {
    for (size_t i = 0; i < got.size(); i++) {
      if (rankOf() == 0) {
        expectSameBins(got[i], want[i], names[i]);
      } else {
        EXPECT_TRUE(got[i].empty()) << names[i] << ": only rank 0 gets the bins";
      }
    }
  }
};

std::string nameOf(const SIZE_CASE& c) {
  return std::to_string(c.w) + " x " + std::to_string(c.h) + " x " + std::to_string(c.d) +
         " cells of " + std::to_string(c.cell.x) + " x " + std::to_string(c.cell.y) + " x " +
         std::to_string(c.cell.z);
}

TEST(MpiShellProfiler, SlabsCoverTheVolumeInRankOrder) {
  MPI_SHELL_PROFILER profiler(MPI_COMM_WORLD);
  for (const SIZE_CASE& c : sizeCases()) {
    const MPI_SLAB mine = profiler.slab(c.w, c.h, c.d);
    const int sent[2] = {mine.z0, mine.depth};
    std::vector<int> all(2 * static_cast<size_t>(ranks()));
    MPI_Allgather(sent, 2, MPI_INT, all.data(), 2, MPI_INT, MPI_COMM_WORLD);
    int next = 0;
    for (int r = 0; r < ranks(); r++) {
      const int z0 = all[2 * r], depth = all[2 * r + 1];
      EXPECT_GE(depth, 0) << nameOf(c);
      if (depth > 0) {
        EXPECT_EQ(z0, next) << nameOf(c) << " rank " << r;
        next = z0 + depth;
      }
    }
    EXPECT_EQ(next, c.d) << nameOf(c);
  }
}

TEST(MpiShellProfiler, ProfileEqualsTheOneMachineShellProfile) {
  MPI_SHELL_PROFILER profiler(MPI_COMM_WORLD);
  CALLS<PROFILE_BIN> calls;
  unsigned seed = 1;
  for (const SIZE_CASE& c : sizeCases()) {
    // twice at each size, with other cells: the plan and the shells'
    // cells are kept, the powers are not
    for (int call = 0; call < 2; call++) {
      const FIELD_3D volume = volume_reference::lopsidedVolume(c.w, c.h, c.d, seed++);
      std::vector<PROFILE_BIN> bins;
      std::string error;
      const bool ok = profiler.profile(slabOf(volume, profiler.slab(c.w, c.h, c.d)), c.w, c.h, c.d,
                                       bins, error, c.cell);
      EXPECT_TRUE(ok) << error;
      REAL_FFT_3D spectrum;
      spectrum.forward(volume);
      calls.add(bins, shellProfile(spectrum, c.cell), nameOf(c) + " call " + std::to_string(call));
    }
  }
  calls.check();
}

TEST(MpiShellProfiler, EnergySpectrumEqualsTheOneMachineOne) {
  MPI_SHELL_PROFILER profiler(MPI_COMM_WORLD);
  CALLS<ENERGY_BIN> calls;
  unsigned seed = 100;
  for (const SIZE_CASE& c : sizeCases()) {
    FIELD_3D u = volume_reference::lopsidedVolume(c.w, c.h, c.d, seed++);
    FIELD_3D v = volume_reference::lopsidedVolume(c.w, c.h, c.d, seed++);
    FIELD_3D w = volume_reference::lopsidedVolume(c.w, c.h, c.d, seed++);
    // a gradient added to u and v: a compressive part of its own
    for (int z = 0; z < c.d; z++) {
      for (int y = 0; y < c.h; y++) {
        for (int x = 0; x < c.w; x++) {
          const double a = 2 * M_PI * x / c.w, b = 2 * M_PI * y / c.h;
          u(x, y, z) += static_cast<float>(std::cos(a) * std::sin(b));
          v(x, y, z) += static_cast<float>(std::sin(a) * std::cos(b));
        }
      }
    }
    const MPI_SLAB slab = profiler.slab(c.w, c.h, c.d);
    std::vector<ENERGY_BIN> bins;
    std::string error;
    const bool ok = profiler.energySpectrum(slabOf(u, slab), slabOf(v, slab), slabOf(w, slab), c.w,
                                            c.h, c.d, bins, error, c.cell);
    EXPECT_TRUE(ok) << error;
    VECTOR_SPECTRUM spectrum;
    spectrum.forward(VECTOR_FIELD(u, v, w), c.cell);
    calls.add(bins, energySpectrum(spectrum), nameOf(c));
  }
  calls.check();
}

// A call every rank makes, the last rank with its own arguments.
struct BAD_CALL {
  const char* name;
  int lastW, lastH, lastD;  // the last rank's size
  int lastSlabDepthChange;  // added to the last rank's slab depth
  CELL_SIZE cell;
  const char* says;
};

TEST(MpiShellProfiler, AWrongCallStopsEveryRankWithOneMessage) {
  MPI_SHELL_PROFILER profiler(MPI_COMM_WORLD);
  const int w = 12, h = 10, d = 9;
  CELL_SIZE unit, zero;
  zero.y = 0;
  const std::string last = "rank " + std::to_string(ranks() - 1);
  std::vector<BAD_CALL> cases = {
      {"slab too deep", w, h, d, 1, unit, " holds a slab of "},
      {"cell size", w, h, d, 0, zero, "cell size along y"},
      {"no cells", 0, 0, 0, 0, unit, "has no cells"},
  };
  if (ranks() > 1) {
    cases.push_back({"sizes differ", w, h, d + 1, 0, unit, "volumes of different sizes"});
  }
  std::vector<bool> results;
  std::vector<std::string> errors;
  for (const BAD_CALL& c : cases) {
    const bool lastRank = rankOf() == ranks() - 1;
    const bool everyRankWrong = std::string(c.name) == "no cells";
    const int cw = lastRank || everyRankWrong ? c.lastW : w;
    const int ch = lastRank || everyRankWrong ? c.lastH : h;
    const int cd = lastRank || everyRankWrong ? c.lastD : d;
    FIELD_3D slab;
    if (cw > 0) {
      MPI_SLAB share = profiler.slab(w, h, d);
      if (lastRank) {
        share.depth += c.lastSlabDepthChange;
      }
      if (share.depth > 0) {
        slab = FIELD_3D(w, h, share.depth);
      }
    }
    std::vector<PROFILE_BIN> bins;
    std::string error;
    results.push_back(profiler.profile(slab, cw, ch, cd, bins, error, c.cell));
    errors.push_back(error);
  }
  // and a right call after them all goes through
  const FIELD_3D volume = volume_reference::lopsidedVolume(w, h, d, 9);
  std::vector<PROFILE_BIN> bins;
  std::string error;
  EXPECT_TRUE(profiler.profile(slabOf(volume, profiler.slab(w, h, d)), w, h, d, bins, error))
      << error;
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_FALSE(results[i]) << cases[i].name;
    EXPECT_NE(errors[i].find(cases[i].says), std::string::npos)
        << cases[i].name << ": " << errors[i];
    if (cases[i].lastSlabDepthChange != 0) {
      EXPECT_NE(errors[i].find(last), std::string::npos) << errors[i];
    }
  }
}

}  // namespace
