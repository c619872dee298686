// Where the recording cannot be written: a disk that fills during the write
// (a small tmpfs, its free space not watched) leaves no file that claims to
// be complete and no temporary either, and an earlier recording there
// untouched; a disk whose free space falls to the reserve ends the taking of
// frames there and the movie is written and says so; a disk with less than
// the reserve free does not start; a folder that is missing, a file, or
// removed while recording is reported, never fatal; stopping with nothing
// recorded writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recorder_test_support.h"

namespace {

// A tmpfs of 200 KB (or as asked) mounted for one test, unmounted after it.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size = "200k") : _path(_dir.file("disk")) {
    if (mkdir(_path.c_str(), 0755) != 0) {
      _problem = std::string("mkdir: ") + std::strerror(errno);
      return;
    }
    if (geteuid() != 0) {
      _problem =
          "mounting a tmpfs needs root, and the tests run as uid " + std::to_string(geteuid());
      return;
    }
    if (mount("tmpfs", _path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      _problem = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
      return;
    }
    _mounted = true;
  }
  ~SmallDisk() {
    if (_mounted) {
      umount2(_path.c_str(), MNT_DETACH);
    }
  }
  bool mounted() const { return _mounted; }
  const std::string& problem() const { return _problem; }
  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(_path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir _dir;
  std::string _path;
  bool _mounted = false;
  std::string _problem;
};

RECORDER_OPTIONS unwatchedDisk() {
  RECORDER_OPTIONS options;
  options.diskReserve = 0;
  return options;
}

TEST(RecorderDisk, DiskFullDuringTheWriteLeavesNoFileAndTheEarlierOneUntouched) {
  SmallDisk disk;
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small disk to fill: " << disk.problem();
  }
  // An earlier recording of a few KB fits.
  const RECORDING_RESULT earlier = recordAtRate(
      disk.path(), 2, 1.0, 32, 24, [](int k) { return makeBlockFrame(32, 24, k).rgb; },
      unwatchedDisk());
  ASSERT_TRUE(earlier.written) << earlier.message;
  const BYTES earlierBytes = readFile(earlier.path);
  ASSERT_GT(earlierBytes.size(), 0u);

  // Noise of 160 x 120 compresses to tens of KB a frame: 30 frames fill it.
  const RECORDING_RESULT full = recordAtRate(
      disk.path(), 30, 1.0, 160, 120,
      [](int k) { return makeNoiseFrame(160, 120, static_cast<unsigned>(k + 1)); },
      unwatchedDisk());
  EXPECT_FALSE(full.written);
  EXPECT_EQ(full.path, "");
  EXPECT_EQ(full.message.find("Recording not written to " + disk.path() + ": "), 0u)
      << full.message;
  EXPECT_NE(full.message.find(std::strerror(ENOSPC)), std::string::npos) << full.message;
  EXPECT_EQ(disk.entries(), (std::vector<std::string>{"recording_1.mov"}));
  EXPECT_EQ(readFile(earlier.path), earlierBytes);

  // The space the failed write took is back: the next small recording fits.
  const RECORDING_RESULT after = recordAtRate(
      disk.path(), 2, 1.0, 32, 24, [](int k) { return makeBlockFrame(32, 24, k).rgb; },
      unwatchedDisk());
  ASSERT_TRUE(after.written) << after.message;
  EXPECT_EQ(after.path, disk.file("recording_2.mov"));
}

// A write that fails while recording (the disk full, its free space not
// watched): the temporary file goes at once, no more frames are taken, the
// panel's figures say so, and stop says why.
TEST(RecorderDisk, AWriteThatFailsWhileRecordingEndsItAtOnce) {
  SmallDisk disk;
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small disk to fill: " << disk.problem();
  }
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(disk.path(), failure, unwatchedDisk())) << failure;
  // Noise of 320 x 240, some 200 KB a frame: larger than the stream's buffer,
  // so each goes to the disk as it is written, and the second cannot fit.
  int k = 0;
  for (; k < 20 && !recorder.statistics().fileFailed; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, 1));
    drawAt(recorder, clock, start + k / 30.0,
           makeNoiseFrame(320, 240, static_cast<unsigned>(k + 1)), 320, 240);
    ASSERT_TRUE(waitForRoom(recorder, 1));
  }
  const RECORDER_STATISTICS figures = recorder.statistics();
  ASSERT_TRUE(figures.fileFailed) << "the disk never filled in " << k << " frames";
  EXPECT_FALSE(figures.full);
  EXPECT_TRUE(figures.recording);
  EXPECT_EQ(disk.entries(), std::vector<std::string>{});  // gone before the stop
  clock.seconds += 1.0;
  EXPECT_FALSE(recorder.frameDue());
  const RECORDING_RESULT result = recorder.stop();
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.message.find("Recording not written to " + disk.path() + ": could not write: "),
            0u)
      << result.message;
  EXPECT_NE(result.message.find(std::strerror(ENOSPC)), std::string::npos) << result.message;
  EXPECT_EQ(disk.entries(), std::vector<std::string>{});
}

// The file fills the disk while recording: when its free space falls to the
// reserve no more frames are taken, the clock of the movie stops there, and
// the movie is written whole and says why it ended.
TEST(RecorderDisk, FreeSpaceDownToTheReserveEndsTheMovieThere) {
  SmallDisk disk("4m");
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small disk to fill: " << disk.problem();
  }
  RECORDER_OPTIONS options;
  options.diskReserve = 2 << 20;
  FAKE_CLOCK clock;
  const double start = clock.seconds;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(disk.path(), failure, options)) << failure;
  // Noise of 160 x 120: some 50 KB a frame, so the 2 MB above the reserve
  // (less the margin for the moov and the stream's buffer) take a few dozen.
  int taken = 0;
  int k = 0;
  double fullAt = 0.0;
  for (; k < 600 && !recorder.statistics().full; ++k) {
    ASSERT_TRUE(waitForRoom(recorder, 1));  // each frame in the file before the next
    fullAt = start + k / 30.0;
    if (drawAt(recorder, clock, fullAt, makeNoiseFrame(160, 120, static_cast<unsigned>(k + 1)), 160,
               120)) {
      ++taken;
    }
  }
  ASSERT_TRUE(recorder.statistics().full) << "the reserve was never reached in " << k << " frames";
  EXPECT_GT(taken, 5);
  EXPECT_FALSE(recorder.statistics().fileFailed);
  // Later draws are not taken, and the movie does not grow.
  EXPECT_FALSE(drawAt(recorder, clock, fullAt + 1.0, makeNoiseFrame(160, 120, 7), 160, 120));
  EXPECT_NEAR(recorder.statistics().elapsedSeconds, fullAt - start, 1e-9);
  clock.seconds = fullAt + 5.0;
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.frames, taken);
  // One slot a frame: the last frame was taken where the reserve was found.
  EXPECT_NEAR(result.seconds, taken / 30.0, 1e-9);
  char expected[96];
  std::snprintf(expected, sizeof(expected),
                " It stopped taking frames at %.1f s: its disk had less than 2 MB free.",
                fullAt - start);
  EXPECT_NE(result.message.find(expected), std::string::npos) << result.message;
  const MOVIE_TABLES tables = readMovieTables(readFile(result.path));
  ASSERT_EQ(tables.problem, "");
  EXPECT_EQ(tables.sizes.size(), static_cast<size_t>(taken));
  EXPECT_EQ(disk.entries(), (std::vector<std::string>{"recording_1.mov"}));
}

// A disk with less free than the reserve: the recording does not start and
// says how much there is.
TEST(RecorderDisk, LessFreeThanTheReserveDoesNotStart) {
  SmallDisk disk;
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small disk: " << disk.problem();
  }
  FAKE_CLOCK clock;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  EXPECT_FALSE(recorder.start(disk.path(), failure));  // the default reserve: 256 MB
  EXPECT_EQ(failure, "recording folder " + disk.path() +
                         ": only 0.2 MB free on its disk, less than the 256 MB kept free");
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(disk.entries(), std::vector<std::string>{});
}

struct START_FAILURE {
  const char* name;
  const char* folder;  // "@" stands for the scratch folder
  const char* message;
};

void PrintTo(const START_FAILURE& c, std::ostream* os) {
  *os << c.name;
}

class RecorderStartFailure : public testing::TestWithParam<START_FAILURE> {};

TEST_P(RecorderStartFailure, ReportsAndDoesNotRecord) {
  const START_FAILURE c = GetParam();
  TempDir dir;
  writeText(dir.file("a_file"), "x");
  std::string folder = c.folder;
  if (folder[0] == '@') {
    folder = dir.path() + folder.substr(1);
  }
  FAKE_CLOCK clock;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  EXPECT_FALSE(recorder.start(folder, failure));
  EXPECT_EQ(failure, "recording folder " + folder + c.message);
  EXPECT_FALSE(recorder.recording());
  EXPECT_FALSE(recorder.frameDue());
  EXPECT_FALSE(recorder.statistics().recording);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a_file"}));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RecorderStartFailure,
    testing::Values(START_FAILURE{"Missing", "@/no/such/folder", " is not a folder"},
                    START_FAILURE{"AFile", "@/a_file", " is not a folder"},
                    START_FAILURE{"Empty", "", " is not a folder"}),
    [](const testing::TestParamInfo<START_FAILURE>& info) { return std::string(info.param.name); });

TEST(RecorderFailures, StartTwiceStopTwiceAndNothingRecorded) {
  TempDir dir;
  FAKE_CLOCK clock;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  EXPECT_EQ(recorder.stop().message, "Not recording: no movie written.");
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
  EXPECT_FALSE(recorder.start(dir.path(), failure));
  EXPECT_EQ(failure, "already recording");
  EXPECT_TRUE(recorder.recording());
  clock.seconds += 2.0;
  const RECORDING_RESULT nothing = recorder.stop();
  EXPECT_FALSE(nothing.written);
  EXPECT_EQ(nothing.message, "Recording not written: no frame was recorded.");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(recorder.stop().message, "Not recording: no movie written.");
  // And the recorder records again after all that.
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
  EXPECT_TRUE(drawAt(recorder, clock, clock.seconds, indexFrame(8, 8, 0), 8, 8));
  clock.seconds += 1.0;
  const RECORDING_RESULT one = recorder.stop();
  ASSERT_TRUE(one.written) << one.message;
  EXPECT_EQ(one.frames, 1);
}

// The folder, with the movie's temporary file in it, removed while
// recording: the movie cannot be named, and stop says so.
TEST(RecorderFailures, FolderRemovedWhileRecording) {
  TempDir dir;
  const std::string folder = dir.file("takes");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  FAKE_CLOCK clock;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(folder, failure)) << failure;
  EXPECT_TRUE(drawAt(recorder, clock, clock.seconds, indexFrame(8, 8, 0), 8, 8));
  ASSERT_EQ(std::filesystem::remove_all(folder), 2u);  // the folder and the temporary file
  clock.seconds += 1.0;
  const RECORDING_RESULT result = recorder.stop();
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.message.find("Recording not written to " + folder +
                                ": could not name the movie " + folder + "/recording_1.mov: "),
            0u)
      << result.message;
  EXPECT_NE(result.message.find(std::strerror(ENOENT)), std::string::npos) << result.message;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// The movie's temporary file is there from the start, holding the head of
// mdat, and becomes the movie at the stop.
TEST(RecorderFailures, TheTemporaryFileIsMadeAtTheStart) {
  TempDir dir;
  FAKE_CLOCK clock;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
  const std::vector<std::string> entries = dir.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], "recording." + std::to_string(getpid()) + ".0.part");
  EXPECT_EQ(readFile(dir.file(entries[0])).size(), 16u);  // the head of mdat, so far
  EXPECT_TRUE(drawAt(recorder, clock, clock.seconds, indexFrame(8, 8, 0), 8, 8));
  clock.seconds += 1.0;
  const RECORDING_RESULT result = recorder.stop();
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"recording_1.mov"});
}

// A recording dropped with the recorder, never stopped, leaves nothing.
TEST(RecorderFailures, DestroyedWhileRecordingWritesNothing) {
  TempDir dir;
  {
    FAKE_CLOCK clock;
    REALTIME_RECORDER recorder(clock.function());
    std::string failure;
    ASSERT_TRUE(recorder.start(dir.path(), failure)) << failure;
    for (int k = 0; k < 4; ++k) {
      drawAt(recorder, clock, clock.seconds + 0.1, indexFrame(64, 48, k), 64, 48);
    }
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

}  // namespace
