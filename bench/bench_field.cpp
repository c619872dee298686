// Field benchmarks: reading and writing the PNG picture, and the idle pass's
// per-frame work on the shown field (copying it, and normalising it).
#include <benchmark/benchmark.h>

#include "FIELD_2D.h"
#include "bench_inputs.h"
#include "bench_sizes.h"
#include "temp_dir.h"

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
  TempDir folder;
  const std::string path = folder.file("written.png");
  for (auto _ : state) {
    bench::QuietStdout quiet;
    field.writePNG(path);
  }
}
BENCHMARK(BM_writePNG)->Apply(bench::pictureSizes);

// A copy of a field: what the idle pass once made of the shown field on
// every pass. It now uploads the shown field itself unless normalising.
void BM_fieldCopy(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  for (auto _ : state) {
    FIELD_2D copy(field);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * field.totalCells() * 4);
}
BENCHMARK(BM_fieldCopy)->Apply(bench::pictureSizes);

// The idle pass with normalising on: the shown field copied into the copy
// kept from the last pass, then normalised.
void BM_idleNormalize(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  FIELD_2D kept;
  for (auto _ : state) {
    kept = field;
    kept.normalize();
    benchmark::DoNotOptimize(kept.data());
  }
  state.SetBytesProcessed(state.iterations() * field.totalCells() * 4);
}
BENCHMARK(BM_idleNormalize)->Apply(bench::pictureSizes);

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
