// Spectrum editing benchmarks: one mask stroke to the new filtered field, one
// cutoff change to the new filtered field, and the bare loop they are held
// against, FFTW's complex-to-real inverse of the same size with the same
// threads (estimated plans, as REAL_FFT makes them) and nothing else.
// Wall-clock time: the work runs on every core.
#include <algorithm>
#include <thread>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "PASS_MASK.h"
#include "REAL_FFT.h"
#include "FREQUENCY_FILTER.h"
#include "bench_inputs.h"

namespace {

void editSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side"});
  for (int side : {1024, 2048}) b->Arg(side);
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

void BM_maskStrokeToFilteredField(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D field = bench::patternField(side, side);
  REAL_FFT spectrum;
  spectrum.forward(field);
  PASS_MASK mask(side, side);
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  filter.period = 4;
  FILTERED_FIELD filtered;
  filtered.update(spectrum, mask, filter);  // plans and buffers, once
  MASK_BRUSH brush;
  brush.radius = 6;
  brush.soft = true;
  int step = 0;
  for (auto _ : state) {
    // a short drag, somewhere new each time
    const int x = (step * 37) % (side / 2);
    const int y = (step * 53) % side;
    step++;
    mask.paintLine(x, y, x + 12, y + 5, brush);
    filtered.update(spectrum, mask, filter);
    benchmark::DoNotOptimize(filtered.filtered().data());
  }
}
BENCHMARK(BM_maskStrokeToFilteredField)->Apply(editSizes);

void BM_cutoffChangeToFilteredField(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D field = bench::patternField(side, side);
  REAL_FFT spectrum;
  spectrum.forward(field);
  const PASS_MASK mask(side, side);
  FREQUENCY_FILTER filter;
  filter.kind = FILTER_KIND::LOW;
  filter.shape = FILTER_SHAPE::BUTTERWORTH;
  FILTERED_FIELD filtered;
  filtered.update(spectrum, mask, filter);
  int step = 0;
  for (auto _ : state) {
    filter.period = 3 + (step++ % 50);  // a slider drag
    filtered.update(spectrum, mask, filter);
    benchmark::DoNotOptimize(filtered.filtered().data());
  }
}
BENCHMARK(BM_cutoffChangeToFilteredField)->Apply(editSizes);

void BM_bareInverse(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D field = bench::patternField(side, side);
  REAL_FFT spectrum;
  spectrum.forward(field);  // initialises FFTW's threads
  const long long halfCells = spectrum.halfCells();
  fftw_complex* in = fftw_alloc_complex(halfCells);
  double* out = fftw_alloc_real(static_cast<size_t>(side) * side);
  fftw_plan_with_nthreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  fftw_plan plan = fftw_plan_dft_c2r_2d(side, side, in, out, FFTW_ESTIMATE);
  for (auto _ : state) {
    state.PauseTiming();
    // the inverse overwrites its input: a fresh spectrum each time, untimed
    for (long long i = 0; i < halfCells; i++) {
      in[i][0] = spectrum.half()[i].real();
      in[i][1] = spectrum.half()[i].imag();
    }
    state.ResumeTiming();
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}
BENCHMARK(BM_bareInverse)->Apply(editSizes);

}  // namespace
