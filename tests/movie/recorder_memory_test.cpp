// Memory held while recording 6 s of 850 x 850 frames like the explorer's
// window, every slot taken: the frames go to the file as they are
// compressed, so the recorder's own count stays at its frame buffers and the
// heap, as malloc reports it, stops growing once they are made: its growth
// over the last 3 s is the sample tables' few bytes a frame. The figures for
// 6 s and for a 10-minute recording are printed and kept as test properties.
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

TEST(RecorderMemory, SixSecondsAt850HoldTheFrameBuffersAndNoMore) {
  std::vector<BYTES> frames;
  for (int k = 0; k < 30; ++k) {
    frames.push_back(explorerLikeFrame(kSide, kSide, k));
  }
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  const int capacity = RECORDER_OPTIONS().queueCapacity;
  const uint64_t frameBytes = 3ull * kSide * kSide;
  const int64_t before = heapInUse();
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;

  int64_t peak = 0;
  uint64_t peakHeld = 0;
  int64_t halfway = 0;
  const int draws = static_cast<int>(60 * kSeconds);  // 60 draws a second
  for (int k = 0; k < draws; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, capacity));
    drawAt(recorder, clock, start + k / 60.0, frames[(k / 2) % frames.size()], kSide, kSide);
    peak = std::max(peak, heapInUse() - before);
    peakHeld = std::max(peakHeld, recorder.statistics().heldBytes);
    if (k == draws / 2) {
      ASSERT_TRUE(waitForRoom(recorder, 1));  // all compressed and written
      halfway = heapInUse() - before;
    }
  }
  clock.seconds = start + kSeconds;
  ASSERT_TRUE(waitForRoom(recorder, 1));
  const RECORDER_STATISTICS figures = recorder.statistics();
  const int64_t growth = heapInUse() - before;
  EXPECT_EQ(figures.framesHeld, 180);
  EXPECT_EQ(figures.droppedFrames, 0);
  EXPECT_EQ(figures.framesQueued, 0);

  // At most every buffer full and as many compressed frames waiting for the file.
  EXPECT_LE(peakHeld, capacity * (frameBytes + (1u << 20)));
  // Once all is written, only the buffers are held.
  EXPECT_LE(figures.heldBytes, capacity * frameBytes);
  EXPECT_EQ(figures.heldBytes % frameBytes, 0u);
  EXPECT_LT(peak, static_cast<int64_t>(kLimit));
  // The count misses nothing large, and the last 90 frames added only their
  // tables' entries (and a vector's doubling). A sanitizer's allocator keeps
  // its own books, which malloc's do not see.
  if (!kSanitizedHeap) {
    EXPECT_LE(growth, static_cast<int64_t>(figures.heldBytes) + (4 << 20));
    EXPECT_LT(growth - halfway, 256 << 10);
  }
  // The compressed frames are in the file already, under its temporary name.
  const std::vector<std::string> entries = dir.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_GE(readFile(dir.file(entries[0])).size() + (64 << 10), 16 + figures.writtenBytes);

  const double bytesPerFrame = static_cast<double>(figures.writtenBytes) / figures.framesHeld;
  // Ten minutes of slots, each a frame: the worst case, drawing at 30 or more
  // a second; 20 bytes a frame of tables.
  const double tenMinutes = 20.0 * 30 * 600 + figures.heldBytes;
  std::printf(
      " 6 s at %d x %d: %lld frames, %.1f KB a frame, %.1f MB written, %.1f MB held"
      " (peak %.1f MB counted, %.1f MB heap growth, %.1f KB over the last 3 s);"
      " 10 minutes: %.1f MB held, %.0f MB written\n",
      kSide, kSide, static_cast<long long>(figures.framesHeld), bytesPerFrame / 1024,
      figures.writtenBytes / 1048576.0, figures.heldBytes / 1048576.0, peakHeld / 1048576.0,
      peak / 1048576.0, (growth - halfway) / 1024.0, tenMinutes / 1048576.0,
      bytesPerFrame * 30 * 600 / 1048576.0);
  RecordProperty("bytes_per_frame", static_cast<int>(bytesPerFrame));
  RecordProperty("held_bytes_6s", static_cast<int>(figures.heldBytes));
  RecordProperty("heap_growth_6s", static_cast<int>(growth));
  RecordProperty("ten_minute_held_megabytes", static_cast<int>(tenMinutes / 1048576.0));

  const auto stopBegins = std::chrono::steady_clock::now();
  const RECORDING_RESULT result = recorder.stop();
  std::printf(" stop wrote %s in %.3f s\n", result.path.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stopBegins).count());
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, 180);
  EXPECT_DOUBLE_EQ(result.seconds, kSeconds);
  const MOVIE_TABLES tables = readMovieTables(readFile(result.path));
  ASSERT_EQ(tables.problem, "");
  uint64_t sampleBytes = 0;
  for (uint32_t size : tables.sizes) {
    sampleBytes += size;
  }
  EXPECT_EQ(sampleBytes, figures.writtenBytes);
  // Stopping gives the memory back.
  EXPECT_LT(heapInUse() - before, 1 << 20);
}

}  // namespace
