// A recording past 4 GiB for real, run by hand (it writes 4.3 GB to the
// temporary folder, and removes it after; check the free space first):
//
//   recorder_tests --gtest_also_run_disabled_tests --gtest_filter='RecorderLarge.*'
//
// The frames are one 850 x 850 JPEG handed out by a stand-in compressor, so
// that the run is as fast as the disk. The movie's mdat passes 4 GiB in its
// 64-bit size, its chunk offsets are "co64" and end past 4 GiB, the last
// sample decodes at its offset, ffprobe counts every packet, ffmpeg decodes
// the end cleanly and GStreamer's demuxer and decoder pass every frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "recorder_test_support.h"

namespace {

const int kSide = 850;
const uint64_t kTarget = 4300000000ull;  // bytes of samples: past 4 GiB

// `count` bytes of the file at `at`.
BYTES readPart(const std::string& path, uint64_t at, uint64_t count) {
  BYTES bytes(count);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return BYTES();
  }
  const ssize_t got = pread(fd, bytes.data(), count, static_cast<off_t>(at));
  close(fd);
  return got == static_cast<ssize_t>(count) ? bytes : BYTES();
}

int countOf(const std::string& text, const std::string& word) {
  int count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

TEST(RecorderLarge, DISABLED_PastFourGiBWithSixtyFourBitOffsets) {
  const BYTES frame = explorerLikeFrame(kSide, kSide, 0);
  std::vector<unsigned char> jpeg;
  std::string failure;
  ASSERT_TRUE(compressJpegToMemory(frame.data(), kSide, kSide, 100, jpeg, failure)) << failure;
  const int frames = static_cast<int>(kTarget / jpeg.size()) + 1;

  TempDir dir;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  RECORDER_OPTIONS options;
  options.compressor = [&jpeg](const unsigned char*, int, int, int, std::vector<unsigned char>& out,
                               std::string&) {
    out = jpeg;
    return true;
  };
  ASSERT_TRUE(recorder.start(dir.path(), failure, options)) << failure;
  for (int k = 0; k < frames; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, options.queueCapacity));
    ASSERT_TRUE(drawAt(recorder, clock, start + k / 30.0, frame, kSide, kSide)) << "frame " << k;
  }
  clock.seconds = start + frames / 30.0;
  const RECORDER_STATISTICS figures = recorder.statistics();
  const auto stopBegins = std::chrono::steady_clock::now();
  const RECORDING_RESULT result = recorder.stop();
  const double stopSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stopBegins).count();
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, frames);
  std::printf(" %s\n %d frames of %zu bytes; %.1f MB held at the end; stop took %.2f s\n",
              result.message.c_str(), frames, jpeg.size(), figures.heldBytes / 1048576.0,
              stopSeconds);

  // mdat's 64-bit size, then moov read on its own.
  const BYTES head = readPart(result.path, 0, 16);
  ASSERT_EQ(head.size(), 16u);
  EXPECT_EQ(readBig32(head, 0), 1u);
  const uint64_t mdatSize = readBig(head, 8, 8);
  EXPECT_EQ(mdatSize, 16 + uint64_t{jpeg.size()} * frames);
  const BYTES moovHead = readPart(result.path, mdatSize, 8);
  ASSERT_EQ(moovHead.size(), 8u);
  const BYTES moov = readPart(result.path, mdatSize, readBig32(moovHead, 0));
  std::string problem;
  const std::vector<ATOM> atoms = walkAtoms(moov, problem);
  ASSERT_EQ(problem, "");
  const ATOM* co64 = nullptr;
  for (const ATOM& atom : atoms) {
    EXPECT_NE(atom.type, "stco");
    co64 = atom.type == "co64" ? &atom : co64;
  }
  ASSERT_NE(co64, nullptr);
  ASSERT_EQ(readBig32(moov, co64->offset + 12), static_cast<uint32_t>(frames));
  for (int k = 0; k < frames; k += 997) {
    EXPECT_EQ(readBig(moov, co64->offset + 16 + 8ull * k, 8), 16 + uint64_t{jpeg.size()} * k);
  }
  const uint64_t last = readBig(moov, co64->offset + 16 + 8ull * (frames - 1), 8);
  EXPECT_GT(last, 1ull << 32);
  const BYTES sample = readPart(result.path, last, jpeg.size());
  int width = 0, height = 0;
  BYTES rgb;
  ASSERT_TRUE(decodeJpeg(sample.data(), sample.size(), width, height, rgb, problem)) << problem;
  EXPECT_EQ(width, kSide);
  EXPECT_EQ(height, kSide);

  int status = 0;
  const std::string probed = runCommand(findProgram("ffprobe") +
                                            " -v error -count_packets -select_streams v:0"
                                            " -show_entries stream=nb_read_packets,duration"
                                            " -of default=noprint_wrappers=1 " +
                                            result.path,
                                        status);
  ASSERT_EQ(status, 0) << probed;
  EXPECT_EQ(probeValue(probed, "nb_read_packets"), std::to_string(frames)) << probed;
  EXPECT_NEAR(std::atof(probeValue(probed, "duration").c_str()), frames / 30.0, 0.001) << probed;
  const std::string decoded = runCommand(
      findProgram("ffmpeg") + " -nostdin -v error -sseof -3 -i " + result.path + " -f null -",
      status);
  EXPECT_EQ(status, 0) << decoded;
  EXPECT_EQ(decoded, "");
  const std::string gst =
      runCommand(findProgram("gst-launch-1.0") + " filesrc location=" + result.path +
                     " ! qtdemux ! jpegdec ! fakesink silent=false -v",
                 status);
  EXPECT_EQ(status, 0) << gst.substr(0, 2000);
  EXPECT_EQ(countOf(gst, "last-message = chain"), frames);
}

}  // namespace
