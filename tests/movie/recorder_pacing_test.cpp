// Real-time pacing against a fake clock: at drawing rates above and below 30
// frames a second, and across a stall, the movie holds one sample per slot
// that had a frame drawn in it (the first drawn there), each lasting until the
// next, and lasts as long as the recording ran. The written file is read back
// by the atom walker and every sample decoded, so the test sees what a player
// sees.
#include <gtest/gtest.h>

#include <algorithm>

#include "recorder_test_support.h"

namespace {

const int kWidth = 24;  // small: compression is not what is tested here
const int kHeight = 16;
const int kCapacity = 4;

struct PACING_CASE {
  const char* name;
  int framesPerSecond;
  int seconds;
  int samples;                        // worked out by hand
  std::map<uint32_t, int> durations;  // duration in slots -> samples, by hand
};

void PrintTo(const PACING_CASE& c, std::ostream* os) {
  *os << c.name;
}

class RecorderPacingTest : public testing::TestWithParam<PACING_CASE> {};

TEST_P(RecorderPacingTest, OneSamplePerSlotDrawnInLastingUntilTheNext) {
  const PACING_CASE c = GetParam();
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  RECORDER_OPTIONS options;
  options.queueCapacity = kCapacity;
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure, options)) << failure;

  // The model: draw k happens at k / rate seconds, in slot floor(30 k / rate),
  // in exact integers; the first draw of each slot is the one recorded.
  std::vector<int> expectedDraws;
  std::vector<int64_t> expectedSlots;
  const int draws = c.framesPerSecond * c.seconds;
  for (int k = 0; k < draws; ++k) {
    const int64_t slot = 30LL * k / c.framesPerSecond;
    if (expectedSlots.empty() || slot != expectedSlots.back()) {
      expectedSlots.push_back(slot);
      expectedDraws.push_back(k);
    }
    ASSERT_TRUE(waitForRoom(recorder, kCapacity));
    const BYTES frame = indexFrame(kWidth, kHeight, static_cast<int>(expectedDraws.size() - 1));
    const bool taken = drawAt(recorder, clock, start + static_cast<double>(k) / c.framesPerSecond,
                              frame, kWidth, kHeight);
    EXPECT_EQ(taken, expectedDraws.back() == k) << "draw " << k;
  }
  clock.seconds = start + c.seconds;
  const RECORDER_STATISTICS figures = recorder.statistics();
  EXPECT_TRUE(figures.recording);
  EXPECT_DOUBLE_EQ(figures.elapsedSeconds, c.seconds);
  EXPECT_EQ(figures.framesHeld, c.samples);
  EXPECT_EQ(figures.droppedFrames, 0);

  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, c.samples);
  EXPECT_DOUBLE_EQ(result.seconds, c.seconds);
  EXPECT_FALSE(recorder.recording());

  const BYTES file = readFile(result.path);
  const MOVIE_TABLES tables = readMovieTables(file);
  ASSERT_EQ(tables.problem, "");
  EXPECT_EQ(tables.timeScale, 30u);
  EXPECT_EQ(tables.movieDuration, 30u * c.seconds);
  EXPECT_EQ(tables.mediaDuration, 30u * c.seconds);
  ASSERT_EQ(tables.sizes.size(), static_cast<size_t>(c.samples));
  ASSERT_EQ(tables.durations.size(), static_cast<size_t>(c.samples));
  EXPECT_EQ(histogram(tables.durations), c.durations);
  ASSERT_EQ(expectedSlots.size(), static_cast<size_t>(c.samples));
  for (size_t s = 0; s < expectedSlots.size(); ++s) {
    const int64_t end = s + 1 < expectedSlots.size() ? expectedSlots[s + 1] : 30LL * c.seconds;
    EXPECT_EQ(tables.durations[s], static_cast<uint32_t>(end - expectedSlots[s])) << "sample " << s;
    // Each sample is a different frame, in the order drawn: none stored twice.
    int width = 0, height = 0;
    BYTES rgb;
    std::string problem;
    ASSERT_TRUE(decodeJpeg(&file[tables.offsets[s]], tables.sizes[s], width, height, rgb, problem))
        << problem;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_EQ(frameIndexOf(&rgb[0]), static_cast<int>(s));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RecorderPacingTest,
                         testing::Values(PACING_CASE{"Fps120", 120, 3, 90, {{1, 90}}},
                                         PACING_CASE{"Fps60", 60, 3, 90, {{1, 90}}},
                                         PACING_CASE{"Fps45", 45, 2, 60, {{1, 60}}},
                                         PACING_CASE{"Fps30", 30, 3, 90, {{1, 90}}},
                                         PACING_CASE{"Fps24", 24, 2, 48, {{1, 36}, {2, 12}}},
                                         PACING_CASE{"Fps10", 10, 3, 30, {{3, 30}}},
                                         PACING_CASE{"Fps7", 7, 3, 21, {{4, 15}, {5, 6}}},
                                         PACING_CASE{"Fps1", 1, 3, 3, {{30, 3}}}),
                         [](const testing::TestParamInfo<PACING_CASE>& info) {
                           return std::string(info.param.name);
                         });

// A stall (a slow redraw, a dragged window) in the middle of fast drawing: the
// frame on screen during the stall lasts the whole stall.
TEST(RecorderPacing, AStallIsOneLongSample) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
  int taken = 0;
  auto drawRun = [&](double from, int draws) {
    for (int k = 0; k < draws; ++k) {
      ASSERT_TRUE(waitForRoom(recorder, RECORDER_OPTIONS().queueCapacity));
      const BYTES frame = indexFrame(kWidth, kHeight, taken);
      taken += drawAt(recorder, clock, start + from + k / 60.0, frame, kWidth, kHeight) ? 1 : 0;
    }
  };
  drawRun(0.0, 60);  // 1 s at 60 per second: slots 0 to 29
  drawRun(1.5, 60);  // nothing drawn for half a second, then slots 45 to 74
  clock.seconds = start + 2.5;
  EXPECT_EQ(recorder.statistics().droppedFrames, 0);  // a slow redraw is not a drop
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  const MOVIE_TABLES tables = readMovieTables(readFile(result.path));
  ASSERT_EQ(tables.problem, "");
  ASSERT_EQ(tables.durations.size(), 60u);
  EXPECT_EQ(tables.durations[29], 16u);  // slot 29 until slot 45
  EXPECT_EQ(histogram(tables.durations), (std::map<uint32_t, int>{{1, 59}, {16, 1}}));
  EXPECT_EQ(tables.movieDuration, 75u);
  EXPECT_DOUBLE_EQ(result.seconds, 2.5);
}

// The first frame arriving late still starts the movie; a recording stopped
// between slots is rounded to the nearest one; a frame offered when none is
// due is refused.
TEST(RecorderPacing, EdgesOfTheRecording) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
  const BYTES first = indexFrame(kWidth, kHeight, 0);
  const BYTES second = indexFrame(kWidth, kHeight, 1);
  EXPECT_TRUE(drawAt(recorder, clock, start + 0.25, first, kWidth, kHeight));  // slot 7
  clock.seconds = start + 0.26;                                                // still slot 7
  EXPECT_FALSE(recorder.frameDue());
  EXPECT_FALSE(recorder.addFrame(second.data(), kWidth, kHeight, 3 * kWidth));
  ASSERT_TRUE(waitForRoom(recorder, RECORDER_OPTIONS().queueCapacity));
  // addFrame alone asks whether a frame is due.
  clock.seconds = start + 0.5;  // slot 15
  EXPECT_TRUE(recorder.addFrame(second.data(), kWidth, kHeight, 3 * kWidth));
  clock.seconds = start + 1.0 + 0.4 / 30;  // 30.4 slots: rounds to 30
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  const MOVIE_TABLES tables = readMovieTables(readFile(result.path));
  ASSERT_EQ(tables.problem, "");
  EXPECT_EQ(tables.durations, (std::vector<uint32_t>{15, 15}));
  EXPECT_EQ(tables.movieDuration, 30u);
}

TEST(FramePacer, SlotsFromTheStartWithBoundariesExact) {
  FRAME_PACER pacer;
  pacer.start(500.0);
  EXPECT_EQ(pacer.slotAt(499.0), 0);  // before the start: the first slot
  EXPECT_EQ(pacer.slotAt(500.0), 0);
  EXPECT_EQ(pacer.slotAt(500.0 + 1.0 / 30 - 1e-4), 0);
  // k / 60 in floating point lands a hair off the boundary of slot k / 2.
  for (int k = 0; k < 600; ++k) {
    EXPECT_EQ(pacer.slotAt(500.0 + k / 60.0), k / 2) << k;
    EXPECT_EQ(pacer.slotAt(500.0 + 0.1 * k), 3 * k) << k;
  }
  EXPECT_EQ(pacer.lengthAt(500.0 + 2.0 + 0.49 / 30), 60);
  EXPECT_EQ(pacer.lengthAt(500.0 + 2.0 + 0.51 / 30), 61);
}

TEST(FramePacer, DropsCountSlotsThatPassedWithoutTheirFrame) {
  FRAME_PACER pacer;
  pacer.start(0.0);
  pacer.taken(0);
  pacer.blocked(1);
  EXPECT_EQ(pacer.dropped(1.5 / 30), 0);  // slot 1 may still be taken
  pacer.blocked(1);                       // asked again in the same slot
  EXPECT_EQ(pacer.dropped(2.5 / 30), 1);  // slot 1 has passed
  pacer.blocked(2);
  pacer.blocked(3);
  pacer.taken(3);                     // taken late in slot 3: not dropped
  EXPECT_EQ(pacer.dropped(10.0), 2);  // slots 1 and 2
  EXPECT_EQ(FRAME_PACER::durations({5, 9, 10}, 20), (std::vector<uint32_t>{9, 1, 10}));
  EXPECT_EQ(FRAME_PACER::durations({0}, 0), (std::vector<uint32_t>{1}));  // at least a slot
}

}  // namespace
