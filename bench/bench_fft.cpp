// Transform benchmarks: the forward transform of a fresh object (buffers and
// plan included, as at start-up) and of one already planned, the shifted and
// scaled real and imaginary fields, and the whole start-up work: read the
// picture, transform it, take both parts.
#include <benchmark/benchmark.h>

#include "FIELD_2D.h"
#include "FIELD_2D_FFT.h"
#include "bench_inputs.h"
#include "bench_sizes.h"

namespace {

void BM_FFT(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  for (auto _ : state) {
    FIELD_2D_FFT transform;
    transform.FFT(field);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FFT)->Apply(bench::pictureSizes);

void BM_FFTPlanned(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  FIELD_2D_FFT transform(field);
  for (auto _ : state) {
    transform.FFT(field);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FFTPlanned)->Apply(bench::pictureSizes);

void BM_realImaginary(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  FIELD_2D_FFT transform(field);
  for (auto _ : state) {
    FIELD_2D real = transform.real();
    FIELD_2D imaginary = transform.imaginary();
    benchmark::DoNotOptimize(real.data());
    benchmark::DoNotOptimize(imaginary.data());
  }
}
BENCHMARK(BM_realImaginary)->Apply(bench::pictureSizes);

// What the viewer does before its window opens.
void BM_startup(benchmark::State& state) {
  const std::string path = bench::picturePath(state.range(0), state.range(1));
  for (auto _ : state) {
    FIELD_2D field;
    FIELD_2D_FFT fieldFFT;
    FIELD_2D realField;
    FIELD_2D imaginaryField;
    {
      bench::QuietStdout quiet;
      field.readPNG(path);
    }
    fieldFFT.FFT(field);
    realField = fieldFFT.real();
    imaginaryField = fieldFFT.imaginary();
    benchmark::DoNotOptimize(realField.data());
    benchmark::DoNotOptimize(imaginaryField.data());
  }
}
BENCHMARK(BM_startup)->Apply(bench::pictureSizes);

}  // namespace
