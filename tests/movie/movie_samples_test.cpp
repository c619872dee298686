// The samples as others see them: each one cut out by its offset and size and
// decoded by libjpeg shows its frame top row first, and ffprobe and ffmpeg
// read the file as a 30 fps MJPEG video of the right size and length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "movie_test_support.h"

namespace {

const int kWidth = 48;   // lopsided, so a transpose shows
const int kHeight = 32;  // 3 x 2 blocks of 16 x 16 pixels
const int kFrames = 4;

std::vector<BLOCK_FRAME> fixtureFrames() {
  std::vector<BLOCK_FRAME> frames;
  for (int k = 0; k < kFrames; ++k) {
    frames.push_back(makeBlockFrame(kWidth, kHeight, k));
  }
  return frames;
}

// Mean of one channel over a block, leaving its 3 outer pixels out: JPEG
// blurs colour across block edges.
double blockMean(const BYTES& rgb, int blockRow, int blockColumn, int channel) {
  const int blockWidth = kWidth / 3;
  const int blockHeight = kHeight / 2;
  double sum = 0;
  int count = 0;
  for (int y = blockRow * blockHeight + 3; y < (blockRow + 1) * blockHeight - 3; ++y) {
    for (int x = blockColumn * blockWidth + 3; x < (blockColumn + 1) * blockWidth - 3; ++x) {
      sum += rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + channel];
      ++count;
    }
  }
  return sum / count;
}

TEST(MovieSamples, EachSampleDecodesAloneToItsFrameTopRowFirst) {
  TempDir dir;
  const std::string path = dir.file("movie.mov");
  const std::vector<BLOCK_FRAME> frames = fixtureFrames();
  writeMovieOf(frames, path);
  const BYTES file = readFile(path);
  std::string problem;
  const std::vector<ATOM> atoms = walkAtoms(file, problem);
  ASSERT_EQ(problem, "");
  uint64_t stsz = 0;
  uint64_t stco = 0;
  for (const ATOM& atom : atoms) {
    stsz = atom.type == "stsz" ? atom.offset : stsz;
    stco = atom.type == "stco" ? atom.offset : stco;
  }
  ASSERT_NE(stsz, 0u);
  ASSERT_NE(stco, 0u);
  ASSERT_EQ(readBig32(file, stsz + 16), static_cast<uint32_t>(kFrames));
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const uint32_t size = readBig32(file, stsz + 20 + 4 * k);
    const uint32_t offset = readBig32(file, stco + 16 + 4 * k);
    ASSERT_LE(uint64_t{offset} + size, file.size());
    // A copy of just the sample: nothing before or after it may be needed.
    const BYTES sample(file.begin() + offset, file.begin() + offset + size);
    int width = 0;
    int height = 0;
    BYTES rgb;
    ASSERT_TRUE(decodeJpeg(sample.data(), sample.size(), width, height, rgb, problem)) << problem;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 3; ++bx) {
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(blockMean(rgb, by, bx, c), frames[k].block[by][bx][c], 8.0)
              << "block row " << by << " column " << bx << " channel " << c;
        }
      }
    }
  }
}

TEST(MovieSamples, FfprobeSeesOneMjpegStreamOfTheFrames) {
  const std::string ffprobe = findProgram("ffprobe");
  const std::string ffmpeg = findProgram("ffmpeg");
  ASSERT_FALSE(ffprobe.empty()) << "ffprobe not on PATH (Debian package ffmpeg)";
  ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg not on PATH (Debian package ffmpeg)";
  TempDir dir;
  const std::string path = dir.file("movie.mov");
  writeMovieOf(fixtureFrames(), path);

  int status = 0;
  const std::string streams = runCommand(
      ffprobe + " -v error -show_entries stream=index,codec_type -of csv=p=0 " + path, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(streams, "0,video\n");

  const std::string video =
      runCommand(ffprobe +
                     " -v error -count_frames -select_streams v:0 -show_entries"
                     " stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_read_frames"
                     " -of default=noprint_wrappers=1 " +
                     path,
                 status);
  EXPECT_EQ(status, 0) << video;
  EXPECT_EQ(probeValue(video, "codec_name"), "mjpeg") << video;
  EXPECT_EQ(probeValue(video, "width"), std::to_string(kWidth));
  EXPECT_EQ(probeValue(video, "height"), std::to_string(kHeight));
  EXPECT_EQ(probeValue(video, "r_frame_rate"), "30/1");
  EXPECT_EQ(probeValue(video, "avg_frame_rate"), "30/1");
  EXPECT_EQ(probeValue(video, "nb_read_frames"), std::to_string(kFrames));

  const std::string decoded =
      runCommand(ffmpeg + " -nostdin -v error -i " + path + " -f null -", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(decoded, "");
}

}  // namespace
