// The spectral analysis that follows every edit in the explorer, at
// 1024 x 1024: the periodic plus smooth decomposition, the analysed
// spectrum under it, the radial profile, and the two together.
#include <benchmark/benchmark.h>

#include "PERIODIC_SMOOTH.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "FOURIER_ANALYSIS.h"
#include "bench_inputs.h"

namespace {

void sides(benchmark::internal::Benchmark* b) {
  b->Arg(1024)->Unit(benchmark::kMillisecond);
}

void BM_periodicSmoothDecompose(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D field = bench::patternField(side, side);
  PERIODIC_SMOOTH decomposition;
  decomposition.decompose(field);  // plans made before timing
  for (auto _ : state) {
    decomposition.decompose(field);
    benchmark::DoNotOptimize(decomposition.periodic().data());
  }
}
BENCHMARK(BM_periodicSmoothDecompose)->Apply(sides);

void BM_radialProfile(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  REAL_FFT spectrum;
  spectrum.forward(bench::patternField(side, side));
  for (auto _ : state) {
    std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
    benchmark::DoNotOptimize(profile.data());
  }
}
BENCHMARK(BM_radialProfile)->Apply(sides);

// What one edit costs under periodic-smooth: the analysed spectrum FFT(p)
// and its profile.
void BM_periodicSmoothAndProfile(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D field = bench::patternField(side, side);
  FOURIER_ANALYSER analyser;
  REAL_FFT spectrum;
  analyser.analyse(field, ANALYSIS::periodicSmooth(), spectrum);
  for (auto _ : state) {
    analyser.analyse(field, ANALYSIS::periodicSmooth(), spectrum);
    std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
    benchmark::DoNotOptimize(profile.data());
  }
}
BENCHMARK(BM_periodicSmoothAndProfile)->Apply(sides);

// The same edit without analysis, for comparison: FFT(f) and its profile.
void BM_plainSpectrumAndProfile(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D field = bench::patternField(side, side);
  FOURIER_ANALYSER analyser;
  REAL_FFT spectrum;
  analyser.analyse(field, ANALYSIS::none(), spectrum);
  for (auto _ : state) {
    analyser.analyse(field, ANALYSIS::none(), spectrum);
    std::vector<PROFILE_BIN> profile = radialProfile(spectrum);
    benchmark::DoNotOptimize(profile.data());
  }
}
BENCHMARK(BM_plainSpectrumAndProfile)->Apply(sides);

}  // namespace
