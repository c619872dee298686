// The spectral analysis that follows every edit in the explorer, at
// 1024 x 1024: the periodic plus smooth decomposition, the analysed
// spectrum under it, the radial profile, and the two together; and the
// profile of a big field's spectrum, which the explorer makes before the
// first frame of a newly opened field.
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

// A field opened at 20000 x 10000: the first profile counts the cells of
// every bin as well; later ones at the same size reuse the counts.
void BM_bigRadialProfile(benchmark::State& state) {
  const bool kept = state.range(0) != 0;
  REAL_FFT spectrum;
  spectrum.forward(bench::patternField(20000, 10000));
  RADIAL_PROFILER profiler;
  if (kept) {
    profiler.profile(spectrum);
  }
  for (auto _ : state) {
    std::vector<PROFILE_BIN> profile =
        kept ? profiler.profile(spectrum) : RADIAL_PROFILER().profile(spectrum);
    benchmark::DoNotOptimize(profile.data());
  }
}
BENCHMARK(BM_bigRadialProfile)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
