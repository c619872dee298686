// The explorer's forward transform (REAL_FFT, planned) at big sizes, powers
// of two and not (20000 x 10000, a prime width), by FFTW's own threaded 2-D
// plan (path 0) and by the rows and columns split over the cores by hand
// (path 1): a size must cost about what its neighbours cost.
#include <benchmark/benchmark.h>

#include "FIELD_2D.h"
#include "REAL_FFT.h"
#include "bench_inputs.h"

namespace {

void BM_realFFT(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool split = state.range(2) != 0;
  const FIELD_2D field = bench::patternField(width, height);
  const long long before = REAL_FFT::splitFrom();
  REAL_FFT::splitFrom(split ? 1 : static_cast<long long>(width) * height + 1);
  {
    REAL_FFT transform;
    transform.forward(field);  // plans and buffers first
    for (auto _ : state) {
      transform.forward(field);
      benchmark::ClobberMemory();
    }
  }
  REAL_FFT::splitFrom(before);
  state.counters["cells"] = static_cast<double>(width) * height;
}

void bigSizes(benchmark::internal::Benchmark* b) {
  for (const auto& size : std::vector<std::pair<int, int>>{
           {4096, 4096}, {8192, 8192}, {10007, 6000}, {20000, 10000}, {16384, 16384}}) {
    for (int split : {0, 1}) {
      b->Args({size.first, size.second, split});
    }
  }
}
BENCHMARK(BM_realFFT)->Apply(bigSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
