// The picture sizes every field and transform benchmark runs at: the
// viewer's default 400 x 400, three larger squares and one wide picture.
#ifndef BENCH_SIZES_H
#define BENCH_SIZES_H

#include <benchmark/benchmark.h>

namespace bench {

inline void pictureSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"});
  for (int side : {400, 1024, 2048, 4096}) b->Args({side, side});
  b->Args({1920, 1080});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace bench

#endif
