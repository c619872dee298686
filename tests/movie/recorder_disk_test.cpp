// Where the recording cannot be written: a disk that fills during the write
// (a small tmpfs) leaves no file that claims to be complete and no temporary
// either, and an earlier recording there untouched; a folder that is missing,
// a file, or removed while recording is reported, never fatal; stopping with
// nothing recorded writes nothing.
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

// A tmpfs of 200 KB mounted for one test, unmounted after it.
class SmallDisk {
 public:
  SmallDisk() : _path(_dir.file("disk")) {
    if (mkdir(_path.c_str(), 0755) != 0) {
      _problem = std::string("mkdir: ") + std::strerror(errno);
      return;
    }
    if (geteuid() != 0) {
      _problem =
          "mounting a tmpfs needs root, and the tests run as uid " + std::to_string(geteuid());
      return;
    }
    if (mount("tmpfs", _path.c_str(), "tmpfs", 0, "size=200k") != 0) {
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

TEST(RecorderDisk, DiskFullDuringTheWriteLeavesNoFileAndTheEarlierOneUntouched) {
  SmallDisk disk;
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small disk to fill: " << disk.problem();
  }
  // An earlier recording of a few KB fits.
  const RECORDING_RESULT earlier = recordAtRate(
      disk.path(), 2, 1.0, 32, 24, [](int k) { return makeBlockFrame(32, 24, k).rgb; });
  ASSERT_TRUE(earlier.written) << earlier.message;
  const BYTES earlierBytes = readFile(earlier.path);
  ASSERT_GT(earlierBytes.size(), 0u);

  // Noise of 160 x 120 compresses to tens of KB a frame: 30 frames fill it.
  const RECORDING_RESULT full = recordAtRate(disk.path(), 30, 1.0, 160, 120, [](int k) {
    return makeNoiseFrame(160, 120, static_cast<unsigned>(k + 1));
  });
  EXPECT_FALSE(full.written);
  EXPECT_EQ(full.path, "");
  EXPECT_EQ(full.message.find("Recording not written to " + disk.path() + ": "), 0u)
      << full.message;
  EXPECT_NE(full.message.find(std::strerror(ENOSPC)), std::string::npos) << full.message;
  EXPECT_EQ(disk.entries(), (std::vector<std::string>{"recording_1.mov"}));
  EXPECT_EQ(readFile(earlier.path), earlierBytes);

  // The space the failed write took is back: the next small recording fits.
  const RECORDING_RESULT after = recordAtRate(disk.path(), 2, 1.0, 32, 24,
                                              [](int k) { return makeBlockFrame(32, 24, k).rgb; });
  ASSERT_TRUE(after.written) << after.message;
  EXPECT_EQ(after.path, disk.file("recording_2.mov"));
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

TEST(RecorderFailures, FolderRemovedWhileRecording) {
  TempDir dir;
  const std::string folder = dir.file("takes");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  FAKE_CLOCK clock;
  REALTIME_RECORDER recorder(clock.function());
  std::string failure;
  ASSERT_TRUE(recorder.start(folder, failure)) << failure;
  EXPECT_TRUE(drawAt(recorder, clock, clock.seconds, indexFrame(8, 8, 0), 8, 8));
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  clock.seconds += 1.0;
  const RECORDING_RESULT result = recorder.stop();
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.message.find("Recording not written to " + folder + ": could not create "), 0u)
      << result.message;
  EXPECT_NE(result.message.find(std::strerror(ENOENT)), std::string::npos) << result.message;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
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
