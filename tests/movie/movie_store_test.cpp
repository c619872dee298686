// The frame store: rows kept top row first whatever the source's row order,
// the size fixed by the first frame, wrongly sized frames refused, the memory
// guard, and reset.
#include <gtest/gtest.h>

#include "movie_test_support.h"

namespace {

// Checks that the movie's frame `k` holds `frame` row for row.
void expectStoredFrame(const QUICKTIME_MOVIE& movie, int k, const BLOCK_FRAME& frame) {
  for (int y = 0; y < frame.height; ++y) {
    // Rows are numbered through the whole movie, not per frame: with a height of 5, row 3 of frame
    // 2 is row 13.
    const unsigned char* row = movie.row(k * movie.height() + y);
    const BYTES stored(row, row + 3 * frame.width);
    const BYTES wanted(frame.rgb.begin() + 3 * frame.width * y,
                       frame.rgb.begin() + 3 * frame.width * (y + 1));
    ASSERT_EQ(stored, wanted) << "frame " << k << " row " << y;
  }
}

struct SOURCE_CASE {
  const char* name;
  int width;
  int height;
  int layout;  // 0 tight top-down, 1 bottom-up as OpenGL reads, 2 padded rows
};

// Named in test output by what it is, not by its raw bytes.
void PrintTo(const SOURCE_CASE& c, std::ostream* os) {
  *os << c.name;
}

class MovieStoreSourceTest : public testing::TestWithParam<SOURCE_CASE> {};

TEST_P(MovieStoreSourceTest, RowsAreStoredTopRowFirst) {
  const SOURCE_CASE c = GetParam();
  QUICKTIME_MOVIE movie;
  for (int k = 0; k < 3; ++k) {
    const BLOCK_FRAME frame = makeBlockFrame(c.width, c.height, k);
    // Signed, because the bottom-up case negates it.
    const std::ptrdiff_t rowBytes = 3 * c.width;
    BYTES source;
    const unsigned char* topRow = nullptr;
    std::ptrdiff_t stride = rowBytes;
    if (c.layout == 0) {
      source = frame.rgb;
      topRow = source.data();
    } else if (c.layout == 1) {
      // The last row goes into the buffer first, so the top row ends up last and the step to the
      // next row down is negative. For 7 x 5 the rows are 21 bytes, the top row starts at byte 84
      // and the stride is -21.
      for (int y = c.height - 1; y >= 0; --y) {
        source.insert(source.end(), frame.rgb.begin() + rowBytes * y,
                      frame.rgb.begin() + rowBytes * (y + 1));
      }
      topRow = source.data() + rowBytes * (c.height - 1);
      stride = -rowBytes;
    } else {
      // For 9 x 4 the rows are 27 bytes and 32 apart. Code that took them as tight would read the
      // second row from byte 27, where the 0xEE filler lies.
      stride = rowBytes + 5;
      source.assign(static_cast<size_t>(stride) * c.height, 0xEE);
      for (int y = 0; y < c.height; ++y) {
        std::copy(frame.rgb.begin() + rowBytes * y, frame.rgb.begin() + rowBytes * (y + 1),
                  source.begin() + stride * y);
      }
      topRow = source.data();
    }
    ASSERT_TRUE(movie.addFrame(topRow, c.width, c.height, stride));
    ASSERT_EQ(movie.frameCount(), k + 1);
    ASSERT_EQ(movie.rowCount(), (k + 1) * c.height);
    expectStoredFrame(movie, k, frame);
  }
  EXPECT_EQ(movie.width(), c.width);
  EXPECT_EQ(movie.height(), c.height);
  // Looks at all frames again once the last is in, by which time the source buffers are gone: the
  // store must hold its own copies, and growing must not disturb earlier frames.
  for (int k = 0; k < 3; ++k) {
    expectStoredFrame(movie, k, makeBlockFrame(c.width, c.height, k));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MovieStoreSourceTest,
    testing::Values(SOURCE_CASE{"TopDown48x32", 48, 32, 0}, SOURCE_CASE{"BottomUp7x5", 7, 5, 1},
                    SOURCE_CASE{"Padded9x4", 9, 4, 2}, SOURCE_CASE{"BottomUpOneRow6x2", 6, 2, 1}),
    [](const testing::TestParamInfo<SOURCE_CASE>& info) { return std::string(info.param.name); });

TEST(MovieStore, NewMovieIsEmptyWithUnsetSize) {
  QUICKTIME_MOVIE movie;
  EXPECT_EQ(movie.width(), -1);
  EXPECT_EQ(movie.height(), -1);
  EXPECT_EQ(movie.frameCount(), 0);
  EXPECT_EQ(movie.rowCount(), 0);
}

TEST(MovieStore, FrameOfAnotherSizeIsRefusedWithOneLine) {
  QUICKTIME_MOVIE movie;
  const BLOCK_FRAME first = makeBlockFrame(48, 32, 0);
  // Has as many bytes as the first frame, 4608, so comparing byte counts would not be enough to
  // refuse it.
  const BLOCK_FRAME turned = makeBlockFrame(32, 48, 1);
  const BLOCK_FRAME wider = makeBlockFrame(49, 32, 2);
  ASSERT_TRUE(movie.addFrame(first.rgb.data(), 48, 32, 3 * 48));

  // Starts as true so that the check below fails if the lambda never ran.
  bool added = true;
  std::string printed = captureStdout([&] {
    added = movie.addFrame(turned.rgb.data(), 32, 48, 3 * 32);
    // The call stands left of || so that it runs whatever the first one returned; the result is
    // false only if both were refused. Two refusals in a row must print a single line.
    added = movie.addFrame(turned.rgb.data(), 32, 48, 3 * 32) || added;
  });
  EXPECT_FALSE(added);
  EXPECT_EQ(printed, " Movie frame of 32 x 48 pixels not added: the movie's frames are 48 x 32.\n");

  // A good frame between two bad runs: each run gets its line.
  printed = captureStdout([&] {
    EXPECT_TRUE(movie.addFrame(first.rgb.data(), 48, 32, 3 * 48));
    EXPECT_FALSE(movie.addFrame(wider.rgb.data(), 49, 32, 3 * 49));
  });
  EXPECT_EQ(printed, " Movie frame of 49 x 32 pixels not added: the movie's frames are 48 x 32.\n");
  EXPECT_EQ(movie.frameCount(), 2);
  // Two frames of 32 rows: the refused ones left no rows behind.
  EXPECT_EQ(movie.rowCount(), 64);
  EXPECT_EQ(movie.width(), 48);
  EXPECT_EQ(movie.height(), 32);
  expectStoredFrame(movie, 0, first);
  expectStoredFrame(movie, 1, first);
}

TEST(MovieStore, ResetEmptiesAndTheNextFrameSetsANewSize) {
  QUICKTIME_MOVIE movie;
  const BLOCK_FRAME big = makeBlockFrame(48, 32, 0);
  const BLOCK_FRAME small = makeBlockFrame(9, 13, 3);
  ASSERT_TRUE(movie.addFrame(big.rgb.data(), 48, 32, 3 * 48));
  ASSERT_TRUE(movie.addFrame(big.rgb.data(), 48, 32, 3 * 48));
  movie.reset();
  EXPECT_EQ(movie.width(), -1);
  EXPECT_EQ(movie.height(), -1);
  EXPECT_EQ(movie.frameCount(), 0);
  EXPECT_EQ(movie.rowCount(), 0);
  // Nothing may be printed: 9 x 13 is the first frame again and must not be compared with the old
  // 48 x 32.
  const std::string printed =
      captureStdout([&] { EXPECT_TRUE(movie.addFrame(small.rgb.data(), 9, 13, 3 * 9)); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(movie.width(), 9);
  EXPECT_EQ(movie.height(), 13);
  expectStoredFrame(movie, 0, small);
}

// EXPECT_DEATH runs each call in a child process and looks for the text in its error output, so
// the movie here stays usable for the second call. GoogleTest runs suites whose names end in
// DeathTest first.
TEST(MovieStoreDeathTest, EmptyFrameIsAPreconditionFailure) {
  QUICKTIME_MOVIE movie;
  const unsigned char pixel[3] = {1, 2, 3};
  EXPECT_DEATH(movie.addFrame(pixel, 0, 1, 3), "width > 0 && height > 0");
  EXPECT_DEATH(movie.addFrame(nullptr, 1, 1, 3), "topRow != nullptr");
}

// meminfo text with the two figures the guard reads, in MiB.
std::string memInfo(long long totalMiB, long long availableMiB) {
  // The lines are in kB, so 8192 MiB is written as 8388608. MemFree has a figure of its own, so
  // that reading it in place of MemAvailable shows.
  return "MemTotal:       " + std::to_string(totalMiB * 1024) +
         " kB\nMemFree:         1000 kB\nMemAvailable:   " + std::to_string(availableMiB * 1024) +
         " kB\nBuffers:           10 kB\n";
}

struct MEMINFO_CASE {
  const char* name;
  // Owns its text, since memInfo() returns a temporary.
  std::string text;
  bool parses;
  long long totalBytes;
  long long availableBytes;
};

// The order of lines is free, a name counts only at the start of a line, and 3 kB means 3072
// bytes. It is both figures or neither: with one missing or unreadable, the other must be -1 too.
TEST(MemoryGuard, ReadsTotalAndAvailableFromMeminfoText) {
  const MEMINFO_CASE cases[] = {
      {"typical", memInfo(8192, 4096), true, 8192LL << 20, 4096LL << 20},
      {"available first", "MemAvailable: 2 kB\nMemTotal: 3 kB\n", true, 3072, 2048},
      {"no available line", "MemTotal: 3 kB\nMemFree: 2 kB\n", false, -1, -1},
      {"no total line", "MemAvailable: 2 kB\n", false, -1, -1},
      {"garbage number", "MemTotal: lots\nMemAvailable: 2 kB\n", false, -1, -1},
      {"name inside a line", "XMemTotal: 3 kB\nMemAvailable: 2 kB\n", false, -1, -1},
      {"empty", "", false, -1, -1},
  };
  for (const MEMINFO_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SYSTEM_MEMORY memory;
    EXPECT_EQ(parseMemInfo(c.text, memory), c.parses);
    EXPECT_EQ(memory.totalBytes, c.totalBytes);
    EXPECT_EQ(memory.availableBytes, c.availableBytes);
  }
}

TEST(MemoryGuard, KeepsTheLargerOfATenthAndHalfAGibibyteFree) {
  const long long MiB = 1LL << 20;
  // A tenth of 1024 MiB is about 102, so the floor of 512 applies; at 5120 MiB the two are equal,
  // and above that the tenth wins.
  EXPECT_EQ(memoryReserve(1024 * MiB), 512 * MiB);
  EXPECT_EQ(memoryReserve(5120 * MiB), 512 * MiB);
  EXPECT_EQ(memoryReserve(20480 * MiB), 2048 * MiB);

  SYSTEM_MEMORY memory;
  memory.totalBytes = 20480 * MiB;  // reserve 2048 MiB
  memory.availableBytes = 3000 * MiB;
  // What is left after the request must be at least the reserve: 3000 - 952 = 2048 just fits, and
  // one byte more doesn't.
  EXPECT_TRUE(memoryFits(952 * MiB, memory));
  EXPECT_FALSE(memoryFits(952 * MiB + 1, memory));
  memory.availableBytes = 1000 * MiB;
  // Less than the reserve is free already, so even a request for nothing is refused.
  EXPECT_FALSE(memoryFits(0, memory));
}

TEST(MemoryGuard, CaptureStopsOnceMemoryRunsShortAndKeepsItsFrames) {
  TempDir dir;
  const std::string meminfo = dir.file("meminfo");
  writeText(meminfo, memInfo(16384, 8000));
  QUICKTIME_MOVIE movie;
  // Points the guard at a file the test can rewrite. The new figures must take effect at the next
  // addFrame, so they have to be read again while capturing.
  movie.setMemoryGuard(MEMORY_GUARD(meminfo));
  const BLOCK_FRAME frame = makeBlockFrame(48, 32, 0);
  auto add = [&] { return movie.addFrame(frame.rgb.data(), 48, 32, 3 * 48); };
  ASSERT_TRUE(add());
  ASSERT_TRUE(add());

  writeText(meminfo, memInfo(16384, 1600));  // below the 1638 MiB reserve
  // Two refusals, but the message is expected once.
  std::string printed = captureStdout([&] {
    EXPECT_FALSE(add());
    EXPECT_FALSE(add());
  });
  EXPECT_EQ(printed,
            " Not enough free memory for another movie frame: capture stops adding frames and "
            "keeps the 2 frames it holds for writing.\n");

  // Memory coming back does not restart the capture: the movie stays whole.
  writeText(meminfo, memInfo(16384, 8000));
  printed = captureStdout([&] { EXPECT_FALSE(add()); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(movie.frameCount(), 2);

  // The stop concerns adding only; writing what is held must still work.
  printed = captureStdout([&] { movie.writeMovie(dir.file("movie.mov").c_str()); });
  EXPECT_EQ(printed, " Writing movie " + dir.file("movie.mov") + "... done.\n");
  const BYTES file = readFile(dir.file("movie.mov"));
  std::string problem;
  const std::vector<ATOM> atoms = walkAtoms(file, problem);
  ASSERT_EQ(problem, "");
  ASSERT_FALSE(atoms.empty());
  EXPECT_EQ(atoms.back().type, "stco");
  // The entry count of "stco", at byte 12: both frames reached the file.
  EXPECT_EQ(readBig32(file, atoms.back().offset + 12), 2u);

  // reset re-arms the guard and its message.
  movie.reset();
  // Succeeds because the file still shows 8000 MiB available and reset has lifted the stop.
  ASSERT_TRUE(add());
  writeText(meminfo, memInfo(16384, 100));
  printed = captureStdout([&] { EXPECT_FALSE(add()); });
  // The count is that of the movie since the reset, not the 2 frames from before.
  EXPECT_NE(printed.find("keeps the 1 frames it holds"), std::string::npos) << printed;
}

// Without figures the guard can't judge, and the frame is then accepted, not refused.
TEST(MemoryGuard, UnreadableFiguresDoNotStopCapture) {
  QUICKTIME_MOVIE movie;
  movie.setMemoryGuard(MEMORY_GUARD("/nonexistent/meminfo"));
  const BLOCK_FRAME frame = makeBlockFrame(6, 4, 0);
  EXPECT_TRUE(movie.addFrame(frame.rgb.data(), 6, 4, 18));
  EXPECT_EQ(movie.frameCount(), 1);
}

}  // namespace
