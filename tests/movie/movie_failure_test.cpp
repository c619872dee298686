// writeMovie where the file cannot be written: one clear line naming the file
// and the reason instead of " done.", no crash, the frames kept, and the next
// write to a good place succeeds.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include "movie_test_support.h"

namespace {

struct FAILURE_CASE {
  const char* name;
  const char* target;  // "@" stands for the scratch folder
  int frames;          // noise frames of 640 x 480: several overflow the stream buffer
  int error;           // errno whose text the line must carry
};

// Named in test output by what it is, not by its raw bytes.
void PrintTo(const FAILURE_CASE& c, std::ostream* os) {
  *os << c.name;
}

class MovieWriteFailureTest : public testing::TestWithParam<FAILURE_CASE> {};

TEST_P(MovieWriteFailureTest, ReportsAndGoesOn) {
  const FAILURE_CASE c = GetParam();
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("movie.mov").c_str(), 0755), 0);  // a folder where the file goes
  std::string target = c.target;
  if (target[0] == '@') {
    target = dir.path() + target.substr(1);
  }
  QUICKTIME_MOVIE movie;
  const int width = 640;
  const int height = 480;
  for (int k = 0; k < c.frames; ++k) {
    const BYTES noise = makeNoiseFrame(width, height, static_cast<unsigned>(k + 1));
    ASSERT_TRUE(movie.addFrame(noise.data(), width, height, 3 * width));
  }
  const std::string printed = captureStdout([&] { movie.writeMovie(target.c_str()); });

  const std::string opening = " Writing movie " + target + "...";
  ASSERT_EQ(printed.compare(0, opening.size(), opening), 0) << printed;
  const std::string rest = printed.substr(opening.size());
  EXPECT_EQ(rest.find(" done."), std::string::npos) << printed;
  EXPECT_EQ(rest.find(" failed: movie file " + target + " not written ("), 0u) << printed;
  EXPECT_NE(rest.find(std::strerror(c.error)), std::string::npos) << printed;
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << printed;
  EXPECT_EQ(rest.back(), '\n');

  EXPECT_EQ(movie.frameCount(), c.frames);
  const std::string good = dir.file("good.mov");
  EXPECT_EQ(captureStdout([&] { movie.writeMovie(good.c_str()); }),
            " Writing movie " + good + "... done.\n");
  std::string problem;
  walkAtoms(readFile(good), problem);
  EXPECT_EQ(problem, "");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MovieWriteFailureTest,
    testing::Values(FAILURE_CASE{"FullDeviceEmptyMovie", "/dev/full", 0, ENOSPC},
                    FAILURE_CASE{"FullDeviceInsideJpegData", "/dev/full", 4, ENOSPC},
                    FAILURE_CASE{"MissingFolder", "@/no/such/folder/movie.mov", 1, ENOENT},
                    FAILURE_CASE{"FolderInTheWay", "@/movie.mov", 1, EISDIR}),
    [](const testing::TestParamInfo<FAILURE_CASE>& info) { return std::string(info.param.name); });

}  // namespace
