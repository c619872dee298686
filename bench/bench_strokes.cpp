// What a painting frame asks of the explorer's model, without a window: a
// stroke of a brush of radius 2 (the default) moved a few cells, then the
// spectrum. `work` 0: the spectrum alone; 1: and the magnitude at the level
// a 1024^2 picture is drawn at in the default window (level 1), with the
// radial profile in the same pass, as the spectrum pane and the panel ask
// for it; 2: that level without the profile. Against BM_wholeForward: one
// whole transform of the picture, what a frame cost before strokes
// transformed their rows alone.
#include <benchmark/benchmark.h>

#include "EXPLORER_MODEL.h"
#include "VIEW_MAPS.h"
#include "VIEW_TABLE.h"
#include "bench_inputs.h"

namespace {

void strokeSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "work"});
  for (int side : {1024, 2048})
    for (int work : {0, 1, 2}) b->Args({side, work});
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

void BM_strokeFrame(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int work = static_cast<int>(state.range(1));
  LOADED_FIELD picture;
  picture.cells = bench::patternField(side, side);
  picture.info.picture = true;
  EXPLORER_MODEL model;
  model.adopt(std::move(picture), "pattern");
  FIELD_2D level;
  VIEW_RANGE range;
  int step = 0;
  for (auto _ : state) {
    // a frame's few pointer moves along a line
    for (int move = 0; move < 6; move++, step++) {
      model.paint(10 + (step * 2) % (side - 20), 10 + (step / 400) % (side - 20), 2,
                  0.001f * (step % 1000));
    }
    if (work == 0) {
      benchmark::DoNotOptimize(model.spectrum().half());
    } else if (work == 1) {
      computeViewLevel(model, VIEW::MAGNITUDE, 1, level, range);
      benchmark::DoNotOptimize(model.profile().data());
    } else {
      magnitudeLevel(model.spectrum(), 1, level, range);
    }
  }
}
BENCHMARK(BM_strokeFrame)->Apply(strokeSizes);

void BM_wholeForward(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const FIELD_2D f = bench::patternField(side, side);
  REAL_FFT transform;
  transform.forward(f);
  for (auto _ : state) {
    transform.forward(f);
    benchmark::DoNotOptimize(transform.half());
  }
}
BENCHMARK(BM_wholeForward)
    ->ArgName("side")
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
