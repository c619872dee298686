// The recording's file read back by independent readers: our atom walker and
// libjpeg (layout, tables, every sample, the first frame's colours in place),
// ffprobe and ffmpeg (duration, frame count, codec, size, a clean decode) and
// GStreamer's QuickTime demuxer and JPEG decoder, each with 32-bit chunk
// offsets ("stco") and with the 64-bit ones ("co64") of movies past 4 GiB,
// made here on small movies by lowering the point where they begin. Also: recordings beside
// earlier ones get new names and leave those untouched, and a window resized
// while recording is letterboxed into the first frame's size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "recorder_test_support.h"

namespace {

// Lopsided, so that a flip, a transpose or a channel swap shows.
const int kWidth = 48;
const int kHeight = 32;

bool near(const uint8_t* pixel, const uint8_t* colour, int tolerance = 12) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(static_cast<int>(pixel[c]) - static_cast<int>(colour[c])) > tolerance) {
      return false;
    }
  }
  return true;
}

int countOf(const std::string& text, const std::string& word) {
  int count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

std::string colourText(const uint8_t* pixel) {
  return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

// Where the 64-bit offsets begin, and the table the movie should then have.
struct OFFSET_CASE {
  const char* name;
  uint64_t wideOffsetsFrom;
  const char* table;
};

void PrintTo(const OFFSET_CASE& c, std::ostream* os) {
  *os << c.name;
}

const OFFSET_CASE kOffsetCases[] = {
    {"ThirtyTwoBit", 1ull << 32, "stco"},
    {"SixtyFourBitFromTheFirst", 16, "co64"},  // the first sample lies at 16
    {"SixtyFourBitFromTheSecond", 17, "co64"},
    {"SixtyFourBitAll", 0, "co64"},
};

std::string caseName(const testing::TestParamInfo<OFFSET_CASE>& info) {
  return info.param.name;
}

RECORDER_OPTIONS optionsOf(const OFFSET_CASE& c) {
  RECORDER_OPTIONS options;
  options.wideOffsetsFrom = c.wideOffsetsFrom;
  return options;
}

class RecorderFileOffsets : public testing::TestWithParam<OFFSET_CASE> {};

TEST_P(RecorderFileOffsets, WalkedAndDecodedByOurOwnReaders) {
  const OFFSET_CASE c = GetParam();
  TempDir dir;
  // 15 draws a second for 2 s: 30 samples of 2 slots, block frames in turn.
  const RECORDING_RESULT result = recordAtRate(
      dir.path(), 15, 2.0, kWidth, kHeight,
      [](int k) { return makeBlockFrame(kWidth, kHeight, k % 6).rgb; }, optionsOf(c));
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.path, dir.file("recording_1.mov"));
  EXPECT_EQ(result.message,
            "Recording written to " + dir.file("recording_1.mov") + " (30 frames, 2.0 s).");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"recording_1.mov"}));  // no temporary left

  const BYTES file = readFile(result.path);
  const MOVIE_TABLES tables = readMovieTables(file);
  ASSERT_EQ(tables.problem, "");
  EXPECT_EQ(tables.topLevel, (std::vector<std::string>{"mdat", "moov"}));
  EXPECT_EQ(tables.offsetTable, c.table);
  EXPECT_EQ(tables.timeScale, 30u);
  EXPECT_EQ(tables.movieDuration, 60u);
  EXPECT_EQ(tables.width, kWidth);
  EXPECT_EQ(tables.height, kHeight);
  EXPECT_EQ(tables.durations, std::vector<uint32_t>(30, 2));
  ASSERT_EQ(tables.sizes.size(), 30u);
  ASSERT_EQ(tables.offsets.size(), 30u);
  // mdat comes first in the large form, whatever the movie's length: size
  // field 1, the type, then the 64-bit size, which ends where moov begins.
  EXPECT_EQ(readBig32(file, 0), 1u);
  EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 8), "mdat");
  EXPECT_EQ(tables.mdatStart, 0u);
  EXPECT_EQ(tables.mdatHead, 16u);
  const uint64_t mdatSize = readBig(file, 8, 8);
  EXPECT_EQ(std::string(file.begin() + mdatSize + 4, file.begin() + mdatSize + 8), "moov");
  EXPECT_EQ(mdatSize + readBig32(file, mdatSize), file.size());
  // The samples lie back to back in mdat, each a whole JPEG stream.
  EXPECT_EQ(tables.offsets[0], 16u);
  for (size_t s = 0; s < 30; ++s) {
    const uint64_t at = tables.offsets[s];
    const uint32_t size = tables.sizes[s];
    if (s + 1 < 30) {
      EXPECT_EQ(tables.offsets[s + 1], at + size);
    } else {
      EXPECT_EQ(at + size, mdatSize);
    }
    ASSERT_LE(at + size, file.size());
    EXPECT_EQ(file[at], 0xFF);
    EXPECT_EQ(file[at + 1], 0xD8);
    EXPECT_EQ(file[at + size - 2], 0xFF);
    EXPECT_EQ(file[at + size - 1], 0xD9);

    int width = 0, height = 0;
    BYTES rgb;
    std::string problem;
    ASSERT_TRUE(decodeJpeg(&file[at], size, width, height, rgb, problem)) << problem;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    // Each of the six blocks, sampled at its centre, has its colour.
    const BLOCK_FRAME expected = makeBlockFrame(kWidth, kHeight, static_cast<int>(s % 6));
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 3; ++bx) {
        const int x = bx * kWidth / 3 + kWidth / 6;
        const int y = by * kHeight / 2 + kHeight / 4;
        const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        EXPECT_TRUE(near(pixel, expected.block[by][bx]))
            << "sample " << s << " block " << by << "," << bx << ": " << colourText(pixel);
      }
    }
  }
}

TEST_P(RecorderFileOffsets, FfprobeFfmpegAndGstreamerReadIt) {
  const std::string ffprobe = findProgram("ffprobe");
  const std::string ffmpeg = findProgram("ffmpeg");
  const std::string gstreamer = findProgram("gst-launch-1.0");
  ASSERT_FALSE(ffprobe.empty()) << "ffprobe not on PATH (Debian package ffmpeg)";
  ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg not on PATH (Debian package ffmpeg)";
  ASSERT_FALSE(gstreamer.empty()) << "gst-launch-1.0 not on PATH (Debian packages "
                                     "gstreamer1.0-tools, gstreamer1.0-plugins-good)";
  TempDir dir;
  // 20 draws a second for 2.5 s: 50 samples of 1 or 2 slots, 75 slots in all.
  const RECORDING_RESULT result = recordAtRate(
      dir.path(), 20, 2.5, kWidth, kHeight,
      [](int k) { return makeBlockFrame(kWidth, kHeight, k % 6).rgb; }, optionsOf(GetParam()));
  ASSERT_TRUE(result.written) << result.message;
  const std::string& path = result.path;
  ASSERT_EQ(readMovieTables(readFile(path)).offsetTable, GetParam().table);

  int status = 0;
  const std::string format = runCommand(
      ffprobe + " -v error -show_entries format=duration -of default=noprint_wrappers=1 " + path,
      status);
  ASSERT_EQ(status, 0) << format;
  EXPECT_NEAR(std::atof(probeValue(format, "duration").c_str()), 2.5, 0.001) << format;

  const std::string video =
      runCommand(ffprobe +
                     " -v error -count_frames -select_streams v:0 -show_entries"
                     " stream=codec_name,width,height,nb_read_frames,duration"
                     " -of default=noprint_wrappers=1 " +
                     path,
                 status);
  ASSERT_EQ(status, 0) << video;
  EXPECT_EQ(probeValue(video, "codec_name"), "mjpeg") << video;
  EXPECT_EQ(probeValue(video, "width"), std::to_string(kWidth));
  EXPECT_EQ(probeValue(video, "height"), std::to_string(kHeight));
  EXPECT_EQ(probeValue(video, "nb_read_frames"), "50");
  EXPECT_NEAR(std::atof(probeValue(video, "duration").c_str()), 2.5, 0.001) << video;

  // The frame times a player shows them at: drawn in slots 0, 1, 3, 4, 6.
  const std::string times = runCommand(ffprobe +
                                           " -v error -select_streams v:0 -show_entries"
                                           " packet=pts_time -of csv=p=0 " +
                                           path,
                                       status);
  ASSERT_EQ(status, 0) << times;
  EXPECT_EQ(times.substr(0, 45), "0.000000\n0.033333\n0.100000\n0.133333\n0.200000\n");

  const std::string decoded =
      runCommand(ffmpeg + " -nostdin -v error -i " + path + " -f null -", status);
  EXPECT_EQ(status, 0) << decoded;
  EXPECT_EQ(decoded, "");

  // Every frame through GStreamer's demuxer and decoder: the sink tells of
  // each buffer it gets.
  const std::string gst = runCommand(
      gstreamer + " filesrc location=" + path + " ! qtdemux ! jpegdec ! fakesink silent=false -v",
      status);
  EXPECT_EQ(status, 0) << gst;
  EXPECT_EQ(countOf(gst, "last-message = chain"), 50) << gst;
}

INSTANTIATE_TEST_SUITE_P(Tables, RecorderFileOffsets, testing::ValuesIn(kOffsetCases), caseName);

// Each recording takes the first free name; nothing earlier is touched, not
// even a file of that name the recorder did not write.
TEST(RecorderFile, NewRecordingsBesideEarlierOnes) {
  TempDir dir;
  auto blocks = [](int k) { return makeBlockFrame(kWidth, kHeight, k % 6).rgb; };
  const RECORDING_RESULT first = recordAtRate(dir.path(), 30, 1.0, kWidth, kHeight, blocks);
  ASSERT_TRUE(first.written) << first.message;
  const BYTES firstBytes = readFile(first.path);

  const RECORDING_RESULT second = recordAtRate(dir.path(), 10, 1.0, kWidth, kHeight, blocks);
  ASSERT_TRUE(second.written) << second.message;
  EXPECT_EQ(second.path, dir.file("recording_2.mov"));
  EXPECT_EQ(readFile(first.path), firstBytes);
  EXPECT_EQ(readMovieTables(readFile(second.path)).sizes.size(), 10u);

  writeText(dir.file("recording_3.mov"), "not ours");
  const RECORDING_RESULT fourth = recordAtRate(dir.path(), 10, 1.0, kWidth, kHeight, blocks);
  ASSERT_TRUE(fourth.written) << fourth.message;
  EXPECT_EQ(fourth.path, dir.file("recording_4.mov"));
  EXPECT_EQ(readText(dir.file("recording_3.mov")), "not ours");
  EXPECT_EQ(readFile(first.path), firstBytes);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"recording_1.mov", "recording_2.mov",
                                                     "recording_3.mov", "recording_4.mov"}));
}

// The window resized while recording: the frames keep the first size; a
// frame of another size is scaled, proportions kept, centred on black.
TEST(RecorderFile, ResizedFramesAreLetterboxedIntoTheFirstSize) {
  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
  const BLOCK_FRAME first = makeBlockFrame(60, 40, 0);
  const BLOCK_FRAME narrow = makeBlockFrame(30, 40, 1);  // as tall: fits at 30 x 40
  const BLOCK_FRAME wide = makeBlockFrame(120, 40, 2);   // twice as wide: fits at 60 x 20
  // Bottom-up rows, as glReadPixels gives them.
  BYTES wideBottomUp(wide.rgb.size());
  for (int y = 0; y < 40; ++y) {
    std::copy(wide.rgb.begin() + y * 360, wide.rgb.begin() + (y + 1) * 360,
              wideBottomUp.begin() + (39 - y) * 360);
  }
  ASSERT_TRUE(drawAt(recorder, clock, start, first.rgb, 60, 40));
  ASSERT_TRUE(waitForRoom(recorder, RECORDER_OPTIONS().queueCapacity));
  ASSERT_TRUE(drawAt(recorder, clock, start + 0.1, narrow.rgb, 30, 40));
  ASSERT_TRUE(waitForRoom(recorder, RECORDER_OPTIONS().queueCapacity));
  clock.seconds = start + 0.2;
  ASSERT_TRUE(recorder.frameDue());
  ASSERT_TRUE(recorder.addFrame(&wideBottomUp[39 * 360], 120, 40, -360));
  EXPECT_EQ(recorder.statistics().width, 60);
  EXPECT_EQ(recorder.statistics().height, 40);
  clock.seconds = start + 0.3;
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;

  const BYTES file = readFile(result.path);
  const MOVIE_TABLES tables = readMovieTables(file);
  ASSERT_EQ(tables.problem, "");
  ASSERT_EQ(tables.sizes.size(), 3u);
  std::vector<BYTES> decoded(3);
  for (size_t s = 0; s < 3; ++s) {
    int width = 0, height = 0;
    std::string problem;
    ASSERT_TRUE(
        decodeJpeg(&file[tables.offsets[s]], tables.sizes[s], width, height, decoded[s], problem));
    ASSERT_EQ(width, 60);
    ASSERT_EQ(height, 40);
  }
  auto pixel = [&](size_t s, int x, int y) { return &decoded[s][(y * 60 + x) * 3]; };
  const uint8_t black[3] = {0, 0, 0};
  // Narrow: black margins of 15 columns, the frame's blocks between them.
  EXPECT_TRUE(near(pixel(1, 3, 20), black)) << colourText(pixel(1, 3, 20));
  EXPECT_TRUE(near(pixel(1, 56, 20), black)) << colourText(pixel(1, 56, 20));
  EXPECT_TRUE(near(pixel(1, 15 + 5, 10), narrow.block[0][0]));
  EXPECT_TRUE(near(pixel(1, 15 + 25, 30), narrow.block[1][2]));
  // Wide: black bands of 10 rows above and below, top-down, not flipped.
  EXPECT_TRUE(near(pixel(2, 30, 3), black)) << colourText(pixel(2, 30, 3));
  EXPECT_TRUE(near(pixel(2, 30, 36), black)) << colourText(pixel(2, 30, 36));
  EXPECT_TRUE(near(pixel(2, 8, 14), wide.block[0][0])) << colourText(pixel(2, 8, 14));
  EXPECT_TRUE(near(pixel(2, 52, 25), wide.block[1][2])) << colourText(pixel(2, 52, 25));
}

}  // namespace
