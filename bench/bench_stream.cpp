// The live link's costs: publishing a frame (FIELD_STREAM::publish) against
// a plain memcpy of the same field, the floor it is held to (at most twice
// a memcpy), and a reader's take of the newest frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "FIELD_STREAM.h"
#include "bench_inputs.h"

namespace {

void streamSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"});
  for (int side : {400, 1024, 2048}) b->Args({side, side});
  b->Unit(benchmark::kMicrosecond);
}

std::string benchStreamName() {
  return "bench-" + std::to_string(getpid());
}

// The floor: one copy of the field into a block already touched.
void BM_fieldMemcpy(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  const size_t bytes = size_t(field.totalCells()) * 4;
  std::vector<char> target(bytes, 1);
  for (auto _ : state) {
    std::memcpy(target.data(), field.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_fieldMemcpy)->Apply(streamSizes);

// The same copies into as many blocks as a stream has slots, taken in turn:
// the memory publishing goes through.
void BM_fieldMemcpyRotating(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  const size_t bytes = size_t(field.totalCells()) * 4;
  std::vector<std::vector<char>> targets(3, std::vector<char>(bytes, 1));
  size_t turn = 0;
  for (auto _ : state) {
    std::memcpy(targets[turn].data(), field.data(), bytes);
    turn = (turn + 1) % targets.size();
    benchmark::DoNotOptimize(targets[turn].data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_fieldMemcpyRotating)->Apply(streamSizes);

void BM_streamPublish(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  FIELD_STREAM stream;
  std::string error;
  if (!stream.create(benchStreamName(), field.xRes(), field.yRes(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(stream.publish(field));
  }
  state.SetBytesProcessed(state.iterations() * int64_t(field.totalCells()) * 4);
}
BENCHMARK(BM_streamPublish)->Apply(streamSizes);

// A reader following a producer: one frame published and taken each turn.
void BM_streamPublishAndTake(benchmark::State& state) {
  const FIELD_2D field = bench::patternField(state.range(0), state.range(1));
  FIELD_STREAM stream;
  FIELD_STREAM_READER reader;
  std::string error;
  if (!stream.create(benchStreamName(), field.xRes(), field.yRes(), error) ||
      !reader.open(benchStreamName(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  FIELD_2D taken;
  long long frame = 0;
  long long skipped = 0;
  for (auto _ : state) {
    stream.publish(field);
    if (!reader.latest(taken, frame, skipped)) {
      state.SkipWithError("a published frame was not taken");
      break;
    }
    benchmark::DoNotOptimize(taken.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(field.totalCells()) * 4);
}
BENCHMARK(BM_streamPublishAndTake)->Apply(streamSizes);

}  // namespace
