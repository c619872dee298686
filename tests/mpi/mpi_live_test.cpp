// The live link under MPI (MPI_FIELD_PUBLISHER), under mpirun with 1 to 4
// ranks: each rank publishes its slab of a lopsided volume or 2-D field
// with the known pattern of its rank and step (slab_pattern.h), and what
// rank 0's reader takes must equal the slabs' union cell for cell, by both
// routes (one shared stream of slabs; rank 0 gathering); a rank a round of
// slots ahead of the slowest skips its step rather than write over the
// last step all ranks wrote; slabs that overlap, leave lines out or lie
// outside the frame, and sizes that differ, fail on every rank with one
// message. All collective calls of a test come before its checks.
#include <mpi.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FIELD_SLAB_STREAM.h"
#include "FIELD_STREAM.h"
#include "MPI_FIELD_PUBLISHER.h"
#include "slab_pattern.h"
#include "mpi_ranks.h"

namespace {

// A stream name no other run uses at once.
std::string streamName(const std::string& what) {
  long long pid = getpid();
  MPI_Bcast(&pid, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
  return "mpilive-" + what + "-" + std::to_string(pid);
}

long long lineCells(int w, int h, int d) {
  return d == 1 ? w : (long long)w * h;
}

std::vector<float> slabAt(int w, int h, int d, int rank, int step) {
  const SLAB_SHARE share = slabShare(w, h, d, ranks(), rank);
  const long long line = lineCells(w, h, d);
  std::vector<float> slab(size_t(line * share.count) + 1);
  for (long long c = 0; c < line * share.count; c++) {
    slab[size_t(c)] = slabPattern(rank, step, share.first * line + c);
  }
  return slab;
}

// The whole frame of a step as the ranks' slabs make it.
FIELD_3D expectedFrame(int w, int h, int d, int step) {
  FIELD_3D frame(w, h, d);
  const long long line = lineCells(w, h, d);
  for (int r = 0; r < ranks(); r++) {
    const SLAB_SHARE share = slabShare(w, h, d, ranks(), r);
    for (long long c = share.first * line; c < (share.first + share.count) * line; c++) {
      frame[c] = slabPattern(r, step, c);
    }
  }
  return frame;
}

struct ROUTE_CASE {
  const char* name;
  MPI_FIELD_PUBLISHER::ROUTE route;
  int w, h, d;
};

TEST(MpiLiveLink, assembledFramesEqualTheSlabsUnion) {
  // Depths and heights that divide among none of 2, 3 and 4 ranks evenly,
  // and a depth of 3, where a fourth rank holds nothing.
  const std::vector<ROUTE_CASE> cases = {
      {"volume, shared", MPI_FIELD_PUBLISHER::ROUTE::SHARED_MEMORY, 6, 5, 7},
      {"thin volume, shared", MPI_FIELD_PUBLISHER::ROUTE::SHARED_MEMORY, 4, 9, 3},
      {"2-D rows, shared", MPI_FIELD_PUBLISHER::ROUTE::SHARED_MEMORY, 9, 7, 1},
      {"volume, gathered", MPI_FIELD_PUBLISHER::ROUTE::GATHER, 6, 5, 7},
      {"2-D rows, gathered", MPI_FIELD_PUBLISHER::ROUTE::GATHER, 9, 7, 1},
      {"volume, automatic", MPI_FIELD_PUBLISHER::ROUTE::AUTOMATIC, 5, 3, 6},
  };
  const int steps = 4;
  for (const ROUTE_CASE& c : cases) {
    const std::string name = streamName("union");
    const SLAB_SHARE share = slabShare(c.w, c.h, c.d, ranks(), rankOf());
    MPI_FIELD_PUBLISHER publisher(MPI_COMM_WORLD);
    std::string error;
    const bool opened =
        publisher.open(name, c.w, c.h, c.d, share.first, share.count, error, c.route);
    ASSERT_TRUE(opened) << c.name << ": " << error;  // the same on every rank
    FIELD_STREAM_READER reader;
    std::string readError;
    const bool readerOpened = rankOf() != 0 || reader.open(name, readError);
    std::vector<long long> published;
    std::vector<FIELD_3D> taken;
    std::vector<long long> takenSteps;
    FIELD_2D plane;
    long long planeStep = 0;
    for (int s = 1; s <= steps; s++) {
      published.push_back(publisher.publish(slabAt(c.w, c.h, c.d, rankOf(), s).data()));
      MPI_Barrier(MPI_COMM_WORLD);
      if (rankOf() == 0 && readerOpened && (s == 1 || s == steps)) {
        FIELD_3D volume;
        long long step = 0, skipped = 0;
        if (reader.nextVolume(volume, step, skipped, 5000)) {
          taken.push_back(volume);
          takenSteps.push_back(step);
        }
      }
    }
    if (rankOf() == 0 && readerOpened) {
      reader.close();
      ASSERT_TRUE(reader.open(name, readError)) << readError;
      long long skipped = 0;
      EXPECT_TRUE(reader.next(plane, planeStep, skipped, 5000)) << c.name;
    }
    MPI_Barrier(MPI_COMM_WORLD);

    const bool gathered = publisher.route() == MPI_FIELD_PUBLISHER::ROUTE::GATHER;
    EXPECT_EQ(gathered, c.route == MPI_FIELD_PUBLISHER::ROUTE::GATHER) << c.name;
    for (int s = 1; s <= steps; s++) {
      EXPECT_EQ(published[size_t(s - 1)], s) << c.name;
    }
    if (rankOf() != 0) {
      continue;
    }
    ASSERT_TRUE(readerOpened) << readError;
    EXPECT_EQ(reader.zRes(), c.d);
    EXPECT_EQ(reader.writers(), gathered ? 1 : ranks()) << c.name;
    ASSERT_EQ(takenSteps, (std::vector<long long>{1, steps})) << c.name;
    for (size_t i = 0; i < taken.size(); i++) {
      const FIELD_3D want = expectedFrame(c.w, c.h, c.d, int(takenSteps[i]));
      ASSERT_EQ(taken[i].xRes(), c.w);
      ASSERT_EQ(taken[i].yRes(), c.h);
      ASSERT_EQ(taken[i].zRes(), c.d);
      long long wrong = 0, first = -1;
      for (long long cell = 0; cell < want.totalCells(); cell++) {
        if (taken[i][cell] != want[cell]) {
          wrong++;
          first = first < 0 ? cell : first;
        }
      }
      EXPECT_EQ(wrong, 0) << c.name << ", step " << takenSteps[i] << ": first wrong cell " << first;
    }
    // A volume's plane view is its middle plane, of the newest step.
    EXPECT_EQ(planeStep, steps);
    const FIELD_3D last = expectedFrame(c.w, c.h, c.d, steps);
    const int z = c.d / 2;
    ASSERT_EQ(plane.xRes(), c.w);
    ASSERT_EQ(plane.yRes(), c.h);
    for (int y = 0; y < c.h; y++) {
      for (int x = 0; x < c.w; x++) {
        ASSERT_EQ(plane(x, y), last(x, y, z)) << c.name << " at " << x << ", " << y;
      }
    }
  }
}

TEST(MpiLiveLink, aRankARoundAheadSkipsRatherThanOverwriteTheLastWholeStep) {
  if (ranks() < 2) {
    GTEST_SKIP() << "needs two ranks";
  }
  const int w = 4, h = 3, d = 2 * ranks();
  const std::string name = streamName("ahead");
  const SLAB_SHARE share = slabShare(w, h, d, ranks(), rankOf());
  MPI_FIELD_PUBLISHER publisher(MPI_COMM_WORLD);
  std::string error;
  ASSERT_TRUE(publisher.open(name, w, h, d, share.first, share.count, error,
                             MPI_FIELD_PUBLISHER::ROUTE::SHARED_MEMORY))
      << error;
  // Every rank writes step 1; then rank 0 alone runs on.
  const long long first = publisher.publish(slabAt(w, h, d, rankOf(), 1).data());
  MPI_Barrier(MPI_COMM_WORLD);
  std::vector<long long> ahead;
  if (rankOf() == 0) {
    for (int s = 2; s <= 6; s++) {
      ahead.push_back(publisher.publish(slabAt(w, h, d, 0, s).data()));
    }
  }
  FIELD_STREAM_READER reader;
  FIELD_3D volume;
  long long step = 0, skipped = 0;
  bool took = false;
  if (rankOf() == 0) {
    took = reader.open(name, error) && reader.nextVolume(volume, step, skipped, 5000);
  }
  MPI_Barrier(MPI_COMM_WORLD);
  EXPECT_EQ(first, 1);
  if (rankOf() != 0) {
    return;
  }
  // Steps 2 and 3 fit the other slots; 4 would lie in step 1's slot.
  EXPECT_EQ(ahead, (std::vector<long long>{2, 3, 0, 0, 0}));
  ASSERT_TRUE(took) << error;
  EXPECT_EQ(step, 1);
  const FIELD_3D want = expectedFrame(w, h, d, 1);
  for (long long c = 0; c < want.totalCells(); c++) {
    ASSERT_EQ(volume[c], want[c]) << "cell " << c;
  }
}

struct CLAIM_CASE {
  const char* name;
  const char* says;
  // This rank's claim, given the even share.
  void (*claim)(int rank, int size, int& first, int& count, int& d);
};

TEST(MpiLiveLink, wrongSlabsFailOnEveryRankWithOneMessage) {
  const int w = 3, h = 4;
  const std::vector<CLAIM_CASE> cases = {
      {"outside the frame", "rank 0 holds planes 6 to 9, not planes of a frame of 8 planes",
       [](int rank, int, int& first, int& count, int&) {
         if (rank == 0) {
           first = 6;
           count = 4;
         }
       }},
      {"negative count", "not planes of a frame",
       [](int rank, int, int&, int& count, int&) {
         if (rank == 0) {
           count = -1;
         }
       }},
      {"a line left out", "belong to no rank",
       [](int rank, int size, int&, int& count, int&) {
         if (rank == size - 1) {
           count = count > 0 ? count - 1 : 0;
         }
       }},
      {"overlapping", "overlap",
       [](int rank, int size, int& first, int& count, int&) {
         if (size > 1 && rank == 1) {
           first -= 1;
           count += 1;
         }
       }},
      {"sizes differ", "opens it of 3 x 4 x 9 cells, rank 0 of 3 x 4 x 8",
       [](int rank, int size, int&, int&, int& d) {
         if (rank == size - 1 && size > 1) {
           d = 9;
         } else if (size == 1) {
           d = 8;
         }
       }},
  };
  for (const CLAIM_CASE& c : cases) {
    if (ranks() == 1 && std::string(c.name) == "overlapping") {
      continue;  // one rank cannot overlap itself
    }
    int d = 8;
    const SLAB_SHARE share = slabShare(w, h, 8, ranks(), rankOf());
    int first = share.first, count = share.count;
    c.claim(rankOf(), ranks(), first, count, d);
    MPI_FIELD_PUBLISHER publisher(MPI_COMM_WORLD);
    std::string error;
    const std::string name = streamName("wrong");
    const bool opened = publisher.open(name, w, h, d, first, count, error,
                                       MPI_FIELD_PUBLISHER::ROUTE::SHARED_MEMORY);
    // The same message everywhere.
    std::vector<char> mine(256, 0), rank0(256, 0);
    error.copy(mine.data(), 255);
    rank0 = mine;
    MPI_Bcast(rank0.data(), 256, MPI_CHAR, 0, MPI_COMM_WORLD);
    const bool sizesCase = std::string(c.name) == "sizes differ";
    if (sizesCase && ranks() == 1) {
      EXPECT_TRUE(opened) << error;  // one rank cannot disagree with itself
      continue;
    }
    EXPECT_FALSE(opened) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(std::string(mine.data()), std::string(rank0.data())) << c.name;
    FIELD_STREAM_READER reader;
    std::string readError;
    EXPECT_FALSE(rankOf() == 0 && reader.open(name, readError)) << c.name << ": left a stream";
  }
}

}  // namespace
