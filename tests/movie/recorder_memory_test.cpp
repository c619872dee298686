// Memory held while recording 6 s of 850 x 850 frames like the explorer's
// window, every slot taken: the recorder's own count stays below 60 MB, and
// so does the growth of the heap as malloc reports it, which also shows that
// the count leaves nothing big out. The bytes a frame takes give the figure
// for a 10-minute recording, printed and kept as test properties.
#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "recorder_test_support.h"

namespace {

const int kSide = 850;
const double kSeconds = 6.0;
const uint64_t kLimit = 60ull << 20;

#if defined(__SANITIZE_ADDRESS__)
const bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kSanitizedHeap = true;
#else
const bool kSanitizedHeap = false;
#endif
#else
const bool kSanitizedHeap = false;
#endif

int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

TEST(RecorderMemory, SixSecondsAt850HoldLessThan60MB) {
  std::vector<BYTES> frames;
  for (int k = 0; k < 30; ++k) {
    frames.push_back(explorerLikeFrame(kSide, kSide, k));
  }
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  const int capacity = RECORDER_OPTIONS().queueCapacity;
  const int64_t before = heapInUse();
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;

  int64_t peak = 0;
  uint64_t peakHeld = 0;
  const int draws = static_cast<int>(60 * kSeconds);  // 60 draws a second
  for (int k = 0; k < draws; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, capacity));
    drawAt(recorder, clock, start + k / 60.0, frames[(k / 2) % frames.size()], kSide, kSide);
    peak = std::max(peak, heapInUse() - before);
    peakHeld = std::max(peakHeld, recorder.statistics().heldBytes);
  }
  clock.seconds = start + kSeconds;
  ASSERT_TRUE(waitForRoom(recorder, 1));  // all compressed
  const RECORDER_STATISTICS figures = recorder.statistics();
  const int64_t growth = heapInUse() - before;
  EXPECT_EQ(figures.framesHeld, 180);
  EXPECT_EQ(figures.droppedFrames, 0);
  EXPECT_EQ(figures.framesQueued, 0);

  EXPECT_LT(peakHeld, kLimit);
  EXPECT_LT(peak, static_cast<int64_t>(kLimit));
  // The compressed frames really are what is held, and the count misses
  // nothing large: the heap grew by the held bytes and little else. A
  // sanitizer's allocator keeps its own books, which malloc's do not see.
  if (!kSanitizedHeap) {
    EXPECT_GE(growth, static_cast<int64_t>(figures.compressedBytes));
    EXPECT_LE(growth, static_cast<int64_t>(figures.heldBytes) + (4 << 20));
  }

  const double bytesPerFrame = static_cast<double>(figures.compressedBytes) / figures.framesHeld;
  // Ten minutes of slots, each a frame: the worst case, drawing at 30 or more a second.
  const double tenMinutes =
      bytesPerFrame * 30 * 600 + (figures.heldBytes - figures.compressedBytes);
  std::printf(
      " 6 s at %d x %d: %lld frames, %.1f KB a frame, %.1f MB compressed, %.1f MB held"
      " (peak %.1f MB counted, %.1f MB heap growth); 10 minutes: %.0f MB\n",
      kSide, kSide, static_cast<long long>(figures.framesHeld), bytesPerFrame / 1024,
      figures.compressedBytes / 1048576.0, figures.heldBytes / 1048576.0, peakHeld / 1048576.0,
      peak / 1048576.0, tenMinutes / 1048576.0);
  RecordProperty("bytes_per_frame", static_cast<int>(bytesPerFrame));
  RecordProperty("held_bytes_6s", static_cast<int>(figures.heldBytes));
  RecordProperty("ten_minute_megabytes", static_cast<int>(tenMinutes / 1048576.0));

  const auto stopBegins = std::chrono::steady_clock::now();
  const RECORDING_RESULT result = recorder.stop();
  std::printf(" stop wrote %s in %.3f s\n", result.path.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stopBegins).count());
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, 180);
  EXPECT_DOUBLE_EQ(result.seconds, kSeconds);
  // Stopping gives the memory back.
  EXPECT_LT(heapInUse() - before, 1 << 20);
}

}  // namespace
