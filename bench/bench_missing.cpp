// What missing cells cost a painted stroke: one stroke on a raw field, then
// the picture view and the magnitude view the window draws next, on a field
// without missing cells and on the same field with one cell in a hundred NaN
// (the filled copy is made again for the transform after every stroke).
// Wall-clock time: the work runs on every core.
#include <cmath>
#include <limits>

#include <benchmark/benchmark.h>

#include "EXPLORER_MODEL.h"
#include "VIEW_TABLE.h"
#include "FIELD_2D.h"
#include "bench_inputs.h"

namespace {

void strokeSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "missing"});
  for (int side : {1024, 2048})
    for (int missing : {0, 1}) b->Args({side, missing});
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

void BM_strokeToViews(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  LOADED_FIELD field;
  field.cells = bench::patternField(side, side);
  if (state.range(1) != 0) {
    for (int i = 0; i < field.cells.totalCells(); i += 100)
      field.cells[i] = std::numeric_limits<float>::quiet_NaN();
  }
  EXPLORER_MODEL model;
  model.adopt(std::move(field), "bench");
  FIELD_2D picture, magnitude;
  VIEW_RANGE range;
  int step = 0;
  for (auto _ : state) {
    const double x = (step * 37) % side;
    const double y = (step * 53) % side;
    model.paint(x, y, 4, static_cast<float>(step % 2));
    step++;
    computeView(model, VIEW::PICTURE, picture, range);
    computeView(model, VIEW::MAGNITUDE, magnitude, range);
    benchmark::DoNotOptimize(magnitude.data());
  }
}
BENCHMARK(BM_strokeToViews)->Apply(strokeSizes);

}  // namespace
