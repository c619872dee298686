// Field benchmarks: reading and writing the PNG picture, and the idle pass's
// per-frame work on the shown field (the copy, and normalising it).
#include <benchmark/benchmark.h>

#include "FIELD_2D.h"
#include "bench_inputs.h"
#include "bench_sizes.h"

namespace {

void BM_readPNG(benchmark::State& state) {
  const std::string path = bench::picturePath(state.range(0), state.range(1));
  for (auto _ : state) {
    FIELD_2D field;
    {
      bench::QuietStdout quiet;
      field.readPNG(path);
    }
    benchmark::DoNotOptimize(field.data());
  }
}
BENCHMARK(BM_readPNG)->Apply(bench::pictureSizes);

void BM_writePNG(benchmark::State& state) {
  FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  bench::TempFolder folder;
  const std::string path = folder.file("written.png");
  for (auto _ : state) {
    bench::QuietStdout quiet;
    field.writePNG(path);
  }
}
BENCHMARK(BM_writePNG)->Apply(bench::pictureSizes);

// The idle pass copies the shown field before it is uploaded.
void BM_idleCopy(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  for (auto _ : state) {
    FIELD_2D copy(field);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * field.totalCells() * 4);
}
BENCHMARK(BM_idleCopy)->Apply(bench::pictureSizes);

// With normalising on, the idle pass copies and normalises.
void BM_idleCopyNormalize(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  for (auto _ : state) {
    FIELD_2D copy(field);
    copy.normalize();
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * field.totalCells() * 4);
}
BENCHMARK(BM_idleCopyNormalize)->Apply(bench::pictureSizes);

void BM_normalize(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  FIELD_2D copy(field);
  for (auto _ : state) {
    state.PauseTiming();
    copy = field;
    state.ResumeTiming();
    copy.normalize();
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_normalize)->Apply(bench::pictureSizes);

}  // namespace
