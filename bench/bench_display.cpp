// Display scales on big fields: the limits of each interval, and whole
// scales (limits and stretch) of each kind, at up to 20000 x 10000 cells
// (200 M); beside them the percentiles by std::nth_element on a copy of
// the finite cells, the way the counting passes avoid. The field is a sky:
// a background of 100 to 110 with 8-bit noise, one cell in 101 missing and
// a thousand bright cells. Wall-clock time: the passes run on every core.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "DISPLAY_SCALE.h"
#include "FIELD_2D.h"
#include "bench_inputs.h"

namespace {

const FIELD_2D& skyOf(const benchmark::State& state) {
  static std::map<std::pair<int, int>, FIELD_2D> made;
  const std::pair<int, int> size{static_cast<int>(state.range(0)),
                                 static_cast<int>(state.range(1))};
  auto found = made.find(size);
  if (found == made.end()) {
    made.clear();  // one big field at a time
    FIELD_2D f = bench::patternField(size.first, size.second);
    f *= 10.0f;
    f += 100.0f;
    for (int i = 0; i < f.totalCells(); i += 101) {
      f[i] = NAN;
    }
    for (int i = 0; i < 1000; i++) {
      f[static_cast<int>((static_cast<long long>(i) * 7919 * 104729) % f.totalCells())] = 1e4f;
    }
    found = made.emplace(size, std::move(f)).first;
  }
  return found->second;
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "kind"});
  for (auto size : {std::pair<int, int>{512, 512}, {4096, 4096}, {20000, 10000}}) {
    for (int kind = 0; kind < 4; kind++) {
      b->Args({size.first, size.second, kind});
    }
  }
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

DISPLAY_INTERVAL intervalOf(int kind) {
  switch (kind) {
    case 1:
      return DISPLAY_INTERVAL::percentileOf(99.5);
    case 2:
      return DISPLAY_INTERVAL::zscaleOf();
    case 3:
      return DISPLAY_INTERVAL::limits(101, 109);
    default:
      return DISPLAY_INTERVAL::minMax();
  }
}

// kind: 0 minmax, 1 percentile 99.5, 2 zscale, 3 given limits.
void BM_displayLimits(benchmark::State& state) {
  const FIELD_2D& sky = skyOf(state);
  const DISPLAY_INTERVAL interval = intervalOf(static_cast<int>(state.range(2)));
  DISPLAY_LIMITS limits;
  std::string message;
  for (auto _ : state) {
    if (!displayLimits(sky, interval, limits, message)) {
      state.SkipWithError(message.c_str());
    }
    benchmark::DoNotOptimize(limits);
  }
  state.counters["cells"] = sky.totalCells();
}
BENCHMARK(BM_displayLimits)->Apply(sizes);

// kind: 0 linear of minmax, 1 asinh of percentile 99.5, 2 log of zscale,
// 3 histeq of minmax.
void BM_displayScale(benchmark::State& state) {
  const FIELD_2D& sky = skyOf(state);
  const int kind = static_cast<int>(state.range(2));
  DISPLAY_STRETCH stretch;
  stretch.kind = std::vector<STRETCH_KIND>{STRETCH_KIND::LINEAR, STRETCH_KIND::ASINH,
                                           STRETCH_KIND::LOG, STRETCH_KIND::HISTEQ}[kind];
  const DISPLAY_INTERVAL interval = intervalOf(kind == 3 ? 0 : kind);
  FIELD_2D out;
  DISPLAY_LIMITS limits;
  std::string message;
  for (auto _ : state) {
    if (!displayScale(sky, interval, stretch, out, limits, message)) {
      state.SkipWithError(message.c_str());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cells"] = sky.totalCells();
}
BENCHMARK(BM_displayScale)->Apply(sizes);

// The percentile 99.5 interval by selection instead: the finite cells
// copied, then std::nth_element at each rank NumPy reads, on one core.
void BM_nthElementPercentile(benchmark::State& state) {
  const FIELD_2D& sky = skyOf(state);
  std::vector<float> finite;
  for (auto _ : state) {
    finite.clear();
    for (int i = 0; i < sky.totalCells(); i++) {
      if (std::isfinite(sky[i])) {
        finite.push_back(sky[i]);
      }
    }
    const size_t n = finite.size();
    const size_t low = static_cast<size_t>((n - 1) * 0.0025);
    const size_t high = static_cast<size_t>((n - 1) * 0.9975);
    std::nth_element(finite.begin(), finite.begin() + low, finite.end());
    std::nth_element(finite.begin() + low + 1, finite.begin() + high, finite.end());
    const float lowNext = *std::min_element(finite.begin() + low + 1, finite.begin() + high + 1);
    const float highNext = *std::min_element(finite.begin() + high + 1, finite.end());
    benchmark::DoNotOptimize(lowNext + highNext);
  }
  state.counters["cells"] = sky.totalCells();
}
BENCHMARK(BM_nthElementPercentile)
    ->ArgNames({"w", "h", "kind"})
    ->Args({512, 512, 1})
    ->Args({4096, 4096, 1})
    ->Args({20000, 10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
