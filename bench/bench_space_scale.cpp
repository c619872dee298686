// The space scale's cost to a pane: a raw field's picture view drawn
// through each stretch between the middle 99.5 % of its cells (the limits
// found, the stretch applied, the colour bar's marks placed), beside the
// view without a scale, at 1024^2 and 4096^2. What a scaled pane pays
// again for every change of its field (a stroke, a frame).
#include <benchmark/benchmark.h>

#include "FIELD_2D.h"
#include "SPACE_SCALE.h"
#include "VIEW_MAPS.h"
#include "bench_inputs.h"

namespace {

void scaleSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "stretch"});
  for (int side : {1024, 4096}) {
    for (int stretch = -1; stretch < 5; stretch++) b->Args({side, stretch});
  }
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

// stretch -1: no scale; 0 .. 4: linear, log, sqrt, asinh, histeq
void BM_scaledPictureView(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  FIELD_2D f = bench::patternField(side, side);
  f *= 10.0f;
  f += 100.0f;
  SPACE_SCALE scale;
  std::string message;
  const char* const names[] = {"linear", "log", "sqrt", "asinh", "histeq"};
  const bool scaled = state.range(1) >= 0;
  if (scaled) {
    parseSpaceStretch(names[state.range(1)], scale.stretch, message);
    parseSpaceLimits("99.5%", scale, message);
  }
  FIELD_2D view;
  VIEW_RANGE range;
  std::vector<SCALE_TICK> ticks;
  for (auto _ : state) {
    pictureView(f, true, f, view, range);
    if (scaled && !applySpaceScale(scale, view, range, ticks, message)) {
      state.SkipWithError(message.c_str());
    }
    benchmark::DoNotOptimize(view.data());
  }
  state.SetLabel(scaled ? names[state.range(1)] : "no scale");
}
BENCHMARK(BM_scaledPictureView)->Apply(scaleSizes);

}  // namespace
