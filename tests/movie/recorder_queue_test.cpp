// The bounded compression queue under a compressor that falls behind: frames
// due while every buffer is busy are not taken and are counted as dropped,
// the frame before them lasts through them, and the movie still lasts as long
// as the recording. Compression runs off the drawing thread: addFrame returns
// while the compressor is held up. Frames compressed out of order reach the
// file in order, the later ones held until the earlier is written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "recorder_test_support.h"

namespace {

const int kWidth = 40;
const int kHeight = 30;

TEST(RecorderQueue, SlowCompressorDropsFramesAndKeepsRealTime) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  GATED_COMPRESSOR gate;
  RECORDER_OPTIONS options;
  options.queueCapacity = 3;
  options.workers = 1;
  options.compressor = gate.function();
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure, options)) << failure;

  // 60 draws a second. The compressor holds its first frame, so three frames
  // (slots 0, 1, 2) fill the three buffers and slots 3 to 9 find none.
  int offered = 0;
  std::vector<int> takenAtDraw;
  for (int k = 0; k < 20; ++k) {
    if (drawAt(recorder, clock, start + k / 60.0, indexFrame(kWidth, kHeight, offered), kWidth,
               kHeight)) {
      takenAtDraw.push_back(k);
      ++offered;
    }
  }
  EXPECT_EQ(takenAtDraw, (std::vector<int>{0, 2, 4}));
  ASSERT_TRUE(gate.waitForCalls(1));
  EXPECT_EQ(gate.calls(), 1);         // the other two wait in the queue
  clock.seconds = start + 10.0 / 30;  // slot 10 begins: slots 3 to 9 have passed
  RECORDER_STATISTICS figures = recorder.statistics();
  EXPECT_EQ(figures.framesHeld, 3);
  EXPECT_EQ(figures.framesQueued, 3);
  EXPECT_EQ(figures.droppedFrames, 7);
  EXPECT_EQ(figures.writtenBytes, 0u);
  EXPECT_EQ(figures.heldBytes, 3u * kWidth * kHeight * 3);  // the three buffers

  // The compressor catches up; from slot 10 on every slot gets its frame.
  gate.open();
  for (int k = 20; k < 60; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, options.queueCapacity));
    if (drawAt(recorder, clock, start + k / 60.0, indexFrame(kWidth, kHeight, offered), kWidth,
               kHeight)) {
      ++offered;
    }
  }
  EXPECT_EQ(offered, 3 + 20);  // slots 10 to 29
  clock.seconds = start + 1.0;
  figures = recorder.statistics();
  EXPECT_EQ(figures.droppedFrames, 7);
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;

  const BYTES file = readFile(result.path);
  const MOVIE_TABLES tables = readMovieTables(file);
  ASSERT_EQ(tables.problem, "");
  ASSERT_EQ(tables.durations.size(), 23u);
  EXPECT_EQ(tables.durations[0], 1u);
  EXPECT_EQ(tables.durations[1], 1u);
  EXPECT_EQ(tables.durations[2], 8u);  // slot 2 through the 7 dropped ones
  EXPECT_EQ(histogram(tables.durations), (std::map<uint32_t, int>{{1, 22}, {8, 1}}));
  EXPECT_EQ(tables.movieDuration, 30u);
  for (size_t s = 0; s < tables.sizes.size(); ++s) {
    int width = 0, height = 0;
    BYTES rgb;
    std::string problem;
    ASSERT_TRUE(decodeJpeg(&file[tables.offsets[s]], tables.sizes[s], width, height, rgb, problem));
    EXPECT_EQ(frameIndexOf(&rgb[0]), static_cast<int>(s));
  }
}

// A frame the compressor fails on is left out, the one before lasts in its
// place, and the failure does not stop the recording.
TEST(RecorderQueue, FrameThatFailsToCompressIsLeftOut) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  RECORDER_OPTIONS options;
  options.compressor = [](const unsigned char* rgb, int width, int height, int quality,
                          std::vector<unsigned char>& jpeg, std::string& failure) {
    if (frameIndexOf(rgb) == 2) {
      failure = "refused for the test";
      return false;
    }
    return compressJpegToMemory(rgb, width, height, quality, jpeg, failure);
  };
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure, options)) << failure;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, options.queueCapacity));
    ASSERT_TRUE(
        drawAt(recorder, clock, start + k / 10.0, indexFrame(kWidth, kHeight, k), kWidth, kHeight));
  }
  clock.seconds = start + 0.5;
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, 4);
  EXPECT_NE(result.message.find("1 frame could not be compressed and was left out (refused for the "
                                "test)"),
            std::string::npos)
      << result.message;
  const BYTES file = readFile(result.path);
  const MOVIE_TABLES tables = readMovieTables(file);
  ASSERT_EQ(tables.problem, "");
  EXPECT_EQ(tables.durations, (std::vector<uint32_t>{3, 6, 3, 3}));
  const int expected[] = {0, 1, 3, 4};
  for (size_t s = 0; s < tables.sizes.size(); ++s) {
    int width = 0, height = 0;
    BYTES rgb;
    std::string problem;
    ASSERT_TRUE(decodeJpeg(&file[tables.offsets[s]], tables.sizes[s], width, height, rgb, problem));
    EXPECT_EQ(frameIndexOf(&rgb[0]), expected[s]);
  }
}

// Stopping with frames still queued waits for them: none is lost.
TEST(RecorderQueue, StopCompressesWhatIsQueued) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::atomic<int> compressed{0};
  RECORDER_OPTIONS options;
  options.queueCapacity = 8;
  options.workers = 1;
  options.compressor = [&](const unsigned char* rgb, int width, int height, int quality,
                           std::vector<unsigned char>& jpeg, std::string& failure) {
    ++compressed;
    return compressJpegToMemory(rgb, width, height, quality, jpeg, failure);
  };
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure, options)) << failure;
  int taken = 0;
  for (int k = 0; k < 8; ++k) {
    taken += drawAt(recorder, clock, start + k / 30.0, indexFrame(640, 480, k), 640, 480) ? 1 : 0;
  }
  EXPECT_EQ(taken, 8);
  clock.seconds = start + 8 / 30.0;
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, 8);
  EXPECT_EQ(compressed.load(), 8);
  EXPECT_EQ(readMovieTables(readFile(result.path)).sizes.size(), 8u);
}

// Frame 0 is compressed last, by three workers: frames 1 and 2 wait, in
// memory and in their buffers, until it is written; the file then has 0, 1, 2.
TEST(RecorderQueue, FramesCompressedOutOfOrderReachTheFileInOrder) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::mutex mutex;
  std::condition_variable changed;
  int laterDone = 0;     // frames 1 and 2 compressed
  bool release = false;  // frame 0 may go
  RECORDER_OPTIONS options;
  options.queueCapacity = 3;
  options.workers = 3;
  options.compressor = [&](const unsigned char* rgb, int width, int height, int quality,
                           std::vector<unsigned char>& jpeg, std::string& failure) {
    const bool first = frameIndexOf(rgb) == 0;
    if (first) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return release; });
    }
    const bool done = compressJpegToMemory(rgb, width, height, quality, jpeg, failure);
    if (!first) {
      std::lock_guard<std::mutex> lock(mutex);
      ++laterDone;
      changed.notify_all();
    }
    return done;
  };
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure, options)) << failure;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(
        drawAt(recorder, clock, start + k / 30.0, indexFrame(kWidth, kHeight, k), kWidth, kHeight));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return laterDone == 2; }));
  }
  RECORDER_STATISTICS figures = recorder.statistics();
  EXPECT_EQ(figures.writtenBytes, 0u);  // 1 and 2 wait for 0
  EXPECT_EQ(figures.framesQueued, 3);
  EXPECT_GT(figures.heldBytes, 3u * kWidth * kHeight * 3);  // the buffers and two JPEGs
  EXPECT_FALSE(recorder.frameDue());                        // every buffer still busy
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(waitForRoom(recorder, 1));
  figures = recorder.statistics();
  EXPECT_GT(figures.writtenBytes, 0u);
  EXPECT_EQ(figures.heldBytes, 3u * kWidth * kHeight * 3);  // the buffers alone
  clock.seconds = start + 0.1;
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  const BYTES file = readFile(result.path);
  const MOVIE_TABLES tables = readMovieTables(file);
  ASSERT_EQ(tables.problem, "");
  ASSERT_EQ(tables.sizes.size(), 3u);
  uint64_t sampleBytes = 0;
  for (size_t s = 0; s < 3; ++s) {
    int width = 0, height = 0;
    BYTES rgb;
    std::string problem;
    ASSERT_TRUE(decodeJpeg(&file[tables.offsets[s]], tables.sizes[s], width, height, rgb, problem));
    EXPECT_EQ(frameIndexOf(&rgb[0]), static_cast<int>(s));
    sampleBytes += tables.sizes[s];
  }
  EXPECT_EQ(sampleBytes, figures.writtenBytes);
}

}  // namespace
