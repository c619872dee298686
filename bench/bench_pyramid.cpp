// View pyramid benchmarks: what a pane pays per frame for its levels of
// detail. A whole new view (a spectrum after a stroke: every cell changed,
// every level pooled again) and a stroke's few cells of the picture view
// (the changed box found, a few pooled cells made again), against a plain
// copy of the view's cells, the least any frame that shows a new view pays.
#include <algorithm>
#include <cstring>

#include <benchmark/benchmark.h>

#include "FIELD_2D.h"
#include "VIEW_PYRAMID.h"
#include "bench_inputs.h"

namespace {

void pyramidSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side"});
  for (int side : {1024, 4096}) b->Arg(side);
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

void BM_pyramidWholeView(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D a = bench::patternField(side, side);
  FIELD_2D b = a;
  b += 0.25f;
  VIEW_PYRAMID pyramid;
  FIELD_2D values = a;
  pyramid.replace(values, POOLING::LARGEST);
  bool second = true;
  for (auto _ : state) {
    values = second ? b : a;
    benchmark::DoNotOptimize(pyramid.replace(values, POOLING::LARGEST));
    second = !second;
  }
}
BENCHMARK(BM_pyramidWholeView)->Apply(pyramidSizes);

void BM_pyramidStroke(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  FIELD_2D f = bench::patternField(side, side);
  VIEW_PYRAMID pyramid;
  FIELD_2D values = f;
  pyramid.replace(values, POOLING::MEAN);
  int y = 0;
  for (auto _ : state) {
    // a brush of radius 2 moved along a row
    const int x = (y * 7) % (side - 5);
    for (int j = 0; j < 5; j++)
      for (int i = 0; i < 5; i++) f(x + i, (y + j) % side) += 0.125f;
    values = f;
    benchmark::DoNotOptimize(pyramid.replace(values, POOLING::MEAN));
    y = (y + 1) % side;
  }
}
BENCHMARK(BM_pyramidStroke)->Apply(pyramidSizes);

void BM_copyView(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D a = bench::patternField(side, side);
  FIELD_2D values = a;
  for (auto _ : state) {
    values = a;
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_copyView)->Apply(pyramidSizes);

}  // namespace
