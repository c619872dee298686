// Real-time recorder benchmarks: what recording costs the drawing thread for
// each frame taken at 850 x 850 (frameDue, then addFrame copying the
// bottom-up rows glReadPixels gives into a queue buffer and queueing it), and
// for each draw in a slot already taken. Compression is on the workers and
// not timed here: a compressor that does nothing stands in for it, so that
// the queue never fills and every timed frame is taken.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "REALTIME_RECORDER.h"
#include "bench_inputs.h"
#include "temp_dir.h"

namespace {

const int kSide = 850;

bool compressNothing(const unsigned char*, int, int, int, std::vector<unsigned char>& jpeg,
                     std::string&) {
  jpeg.assign(1, 0);
  return true;
}

void BM_recorderFrame(benchmark::State& state) {
  const std::vector<unsigned char> frame = bench::patternFrame(kSide, kSide, 0);
  const unsigned char* bottomRow = frame.data() + static_cast<size_t>(kSide - 1) * 3 * kSide;
  double now = 0.0;
  REALTIME_RECORDER recorder([&now] { return now; });
  RECORDER_OPTIONS options;
  options.compressor = compressNothing;
  TempDir folder;
  std::string failure;
  if (!recorder.start(folder.path(), failure, options)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  int64_t taken = 0;
  for (auto _ : state) {
    now += 1.0 / 30;
    if (recorder.statistics().framesQueued >= options.queueCapacity) {
      state.PauseTiming();
      while (recorder.statistics().framesQueued >= options.queueCapacity) {
        std::this_thread::yield();
      }
      state.ResumeTiming();
    }
    if (recorder.frameDue()) {
      taken += recorder.addFrame(bottomRow, kSide, kSide, -3 * kSide) ? 1 : 0;
    }
  }
  state.counters["taken"] = benchmark::Counter(static_cast<double>(taken) / state.iterations());
  state.SetBytesProcessed(taken * 3 * kSide * kSide);
}
BENCHMARK(BM_recorderFrame)->Unit(benchmark::kMicrosecond);

// A draw in a slot whose frame was already taken: the check alone.
void BM_recorderNotDue(benchmark::State& state) {
  const std::vector<unsigned char> frame = bench::patternFrame(kSide, kSide, 0);
  double now = 0.0;
  REALTIME_RECORDER recorder([&now] { return now; });
  RECORDER_OPTIONS options;
  options.compressor = compressNothing;
  TempDir folder;
  std::string failure;
  if (!recorder.start(folder.path(), failure, options) || !recorder.frameDue() ||
      !recorder.addFrame(frame.data(), kSide, kSide, 3 * kSide)) {
    state.SkipWithError("the first frame was not taken");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(recorder.frameDue());
  }
}
BENCHMARK(BM_recorderNotDue);

}  // namespace
