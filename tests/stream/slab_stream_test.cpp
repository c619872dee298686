// Streams of slabs (FIELD_SLAB_STREAM): several writers in one process (and
// one in a child that dies), a reader that takes a step only once every
// writer wrote it, cell for cell the union of the slabs; a copy the writers
// lapped dropped for the newest whole step, never a torn one; a writer a
// round ahead skipping; dead and stalled writers told; wrong streams,
// slabs and joins refused.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FIELD_SLAB_STREAM.h"
#include "FIELD_STREAM.h"
#include "FIELD_STREAM_LAYOUT.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The process id keeps test processes running at the same time apart. Within one process the same
// `what` gives the same name again, so a loop that reuses it must have let go of its earlier
// stream first.
std::string uniqueName(const std::string& what) {
  return "slabtest-" + what + "-" + std::to_string(getpid());
}

// Cell c of the frame at step s, as writer w writes it.
float cellOf(int writer, long long step, long long cell) {
  // The three parts do not run into each other: cell % 83 stays below 100, and steps here are far
  // below 1000. Writer 1, step 2, cell 85 gives 100000 + 200 + 2 = 100202. Such whole numbers are
  // exact in a float, so the tests may compare with ==.
  return float(writer * 100000 + step * 100 + cell % 83);
}

// Writers of one stream, each with its lines.
struct WRITERS {
  int w, h, d;
  // Both are indexed by writer and counted in lines: rows when d is 1, planes otherwise. Writer i
  // holds lines firsts[i] to firsts[i] + counts[i] - 1.
  std::vector<int> firsts, counts;
  // Empty until open(). Shared pointers keep the struct copyable, which the case tables need;
  // copies made after open() would share the same streams.
  std::vector<std::shared_ptr<FIELD_SLAB_STREAM>> streams;

  // Cells in one line: 7 for a 7 x 5 x 1 field (a row), 12 for 4 x 3 x 5 (a plane). The cast comes
  // before the product, so it is not computed in int.
  long long line() const { return d == 1 ? w : (long long)w * h; }

  // Writer 0 has to come first: it creates the stream, and the others join with the generation it
  // was given. Stops at the first refusal, with that call's message in `error`. Meant to be called
  // once per object, as it appends to `streams`.
  bool open(const std::string& name, std::string& error) {
    for (size_t i = 0; i < firsts.size(); i++) {
      streams.push_back(std::make_shared<FIELD_SLAB_STREAM>());
      const bool ok = i == 0 ? streams[0]->create(name, w, h, d, int(firsts.size()), firsts[0],
                                                  counts[0], error)
                             : streams[i]->join(name, streams[0]->generation(), int(i), firsts[i],
                                                counts[i], error);
      if (!ok) {
        return false;
      }
    }
    return true;
  }

  // `step` only chooses the cell values; the stream counts its steps itself, so callers pass the
  // number they expect it to be at. Returns what the stream returns: the step written, or 0 when
  // it was skipped.
  long long publish(size_t writer, long long step) {
    // The spare cell gives a writer without lines a real pointer to pass, as data() of an empty
    // vector may be null.
    std::vector<float> slab(size_t(counts[writer] * line()) + 1);
    for (long long c = 0; c < counts[writer] * line(); c++) {
      // Cells are numbered over the whole frame, not the slab: with 7 cells a row and firsts of 2,
      // the slab's cell 0 is the frame's cell 14.
      slab[size_t(c)] = cellOf(int(writer), step, firsts[writer] * line() + c);
    }
    return streams[writer]->publish(slab.data());
  }

  // The first cell of `frame` that is not step `step`'s, or -1.
  long long firstWrong(const FIELD_3D& frame, long long step) const {
    // Goes writer by writer, so with firsts {2, 0} the later planes are checked first and the cell
    // returned need not be the lowest wrong one. Indexes are not checked here: the frame must have
    // the writers' size.
    for (size_t r = 0; r < firsts.size(); r++) {
      for (long long c = firsts[r] * line(); c < (firsts[r] + counts[r]) * line(); c++) {
        if (frame[c] != cellOf(int(r), step, c)) {
          return c;
        }
      }
    }
    return -1;
  }
};

struct LAYOUT_CASE {
  const char* name;
  WRITERS writers;
};

TEST(SlabStream, AStepIsTakenOnceEveryWriterWroteItAndEqualsTheSlabsUnion) {
  // Per case: w, h, d, then each writer's first line and its number of lines. The writer without
  // planes starts at 5, one past the last plane, with a count of 0.
  const std::vector<LAYOUT_CASE> cases = {
      {"rows of a 2-D field", {7, 5, 1, {0, 2, 4}, {2, 2, 1}, {}}},
      {"planes, one writer without any", {4, 3, 5, {0, 3, 5}, {3, 2, 0}, {}}},
      {"planes out of the writers' order", {3, 2, 4, {2, 0}, {2, 2}, {}}},
      {"one writer", {6, 1, 2, {0}, {2}, {}}},
  };
  // A copy, because open() fills in the streams and the table is const. The copy dies at the end
  // of each round, which frees the name for the next case.
  for (LAYOUT_CASE c : cases) {
    const std::string name = uniqueName("union");
    std::string error;
    ASSERT_TRUE(c.writers.open(name, error)) << c.name << ": " << error;
    FIELD_STREAM_READER reader;
    ASSERT_TRUE(reader.open(name, error)) << error;
    EXPECT_EQ(reader.writers(), int(c.writers.firsts.size()));
    EXPECT_EQ(reader.zRes(), c.writers.d);
    FIELD_3D frame;
    long long step = 0, skipped = 0;
    for (long long s = 1; s <= 2; s++) {
      for (size_t writer = 0; writer < c.writers.firsts.size(); writer++) {
        // A wait of 0 only polls. Before writer 0 there is nothing newer than the last step taken;
        // before the others the step is still incomplete. This holds for the writer without planes
        // too: the step is not whole until it has published.
        EXPECT_FALSE(reader.nextVolume(frame, step, skipped, 0))
            << c.name << ": step " << s << " taken before writer " << writer << " wrote it";
        EXPECT_EQ(c.writers.publish(writer, s), s);
      }
      ASSERT_TRUE(reader.nextVolume(frame, step, skipped, 0)) << c.name;
      EXPECT_EQ(step, s);
      // Each step is taken before the next one is written, so none can be passed over.
      EXPECT_EQ(skipped, 0);
      ASSERT_EQ(frame.xRes(), c.writers.w);
      ASSERT_EQ(frame.yRes(), c.writers.h);
      ASSERT_EQ(frame.zRes(), c.writers.d);
      EXPECT_EQ(c.writers.firstWrong(frame, s), -1) << c.name << ", step " << s;
    }
  }
}

TEST(SlabStream, ThePlaneViewIsTheMiddlePlaneOrTheOneSet) {
  WRITERS writers{3, 2, 5, {0, 2}, {2, 3}, {}};
  const std::string name = uniqueName("plane");
  std::string error;
  ASSERT_TRUE(writers.open(name, error)) << error;
  writers.publish(0, 1);
  writers.publish(1, 1);
  // -1 stands for a reader on which no plane is set; it should show the middle one, 5 / 2 = 2.
  // Each round opens its own reader, to which step 1 is still new.
  for (int z : {-1, 0, 2, 4}) {
    FIELD_STREAM_READER reader;
    ASSERT_TRUE(reader.open(name, error)) << error;
    if (z >= 0) {
      reader.setPlane(z);
    }
    const int want = z < 0 ? 2 : z;
    EXPECT_EQ(reader.plane(), want);
    FIELD_2D plane;
    long long step = 0, skipped = 0;
    ASSERT_TRUE(reader.next(plane, step, skipped, 0));
    ASSERT_EQ(plane.xRes(), 3);
    ASSERT_EQ(plane.yRes(), 2);
    // Planes 0 and 1 are writer 0's, planes 2 to 4 writer 1's.
    const int writer = want < 2 ? 0 : 1;
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 3; x++) {
        // A plane has 3 x 2 = 6 cells. Plane 4 at (2, 1) is cell 24 + 3 + 2 = 29 of the frame,
        // from writer 1, so 100129 is expected.
        EXPECT_EQ(plane(x, y), cellOf(writer, 1, (long long)want * 6 + y * 3 + x))
            << "plane " << want << " at " << x << ", " << y;
      }
    }
  }
}

// What the copy hook needs, handed to it through its void* context; it must outlive the reader's
// use of the hook.
struct LAP {
  WRITERS* writers;
  bool done = false;
};

TEST(SlabStream, ACopyTheWritersLappedGivesTheNewestWholeStepNeverATornOne) {
  WRITERS writers{5, 4, 1, {0, 1, 3}, {1, 2, 1}, {}};
  const std::string name = uniqueName("lap");
  std::string error;
  ASSERT_TRUE(writers.open(name, error)) << error;
  for (size_t w = 0; w < 3; w++) {
    writers.publish(w, 1);
  }
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  // While step 1 is copied, steps 2 and 3 come whole and writers 0 and 1
  // write step 4 into step 1's slot; writer 2 has not: no slot holds step
  // 4 whole, and the copy of step 1 is spoilt.
  LAP lap{&writers};
  // The hook runs in the reader's own thread in the middle of its copy, so the lap happens at the
  // same point on each run, without threads or sleeps. The lambda captures nothing, as it has to
  // convert to a plain function pointer.
  reader.setCopyHook(
      [](void* context) {
        LAP& l = *static_cast<LAP*>(context);
        // The reader copies again after the spoilt copy, which can call the hook again; the
        // writers must lap it just once, or the expected step would move on.
        if (l.done) {
          return;
        }
        l.done = true;
        for (long long s = 2; s <= 3; s++) {
          for (size_t w = 0; w < 3; w++) {
            l.writers->publish(w, s);
          }
        }
        l.writers->publish(0, 4);
        l.writers->publish(1, 4);
      },
      &lap);
  FIELD_3D frame;
  long long step = 0, skipped = 0;
  ASSERT_TRUE(reader.nextVolume(frame, step, skipped, 0));
  EXPECT_TRUE(lap.done);
  // Step 4 lacks writer 2's row, so 3 is the newest step that all three wrote.
  EXPECT_EQ(step, 3);
  EXPECT_EQ(writers.firstWrong(frame, 3), -1);
}

TEST(SlabStream, AWriterARoundAheadOfTheSlowestSkipsItsStep) {
  WRITERS writers{2, 2, 4, {0, 2}, {2, 2}, {}};
  const std::string name = uniqueName("ahead");
  std::string error;
  ASSERT_TRUE(writers.open(name, error)) << error;
  std::vector<long long> got;
  // Writer 1 has published nothing yet. Writer 0 may get two steps ahead of it; steps 3 to 5 are
  // refused with a 0 rather than written over a step the slow writer has still to complete.
  for (long long s = 1; s <= 5; s++) {
    got.push_back(writers.publish(0, s));
  }
  EXPECT_EQ(got, (std::vector<long long>{1, 2, 0, 0, 0}));
  EXPECT_EQ(writers.streams[0]->skipped(), 3);
  // Skipped steps count as well: 2 written + 3 skipped = 5, so a writer's step numbers keep pace
  // with its calls.
  EXPECT_EQ(writers.streams[0]->steps(), 5);
  // The slow one's steps 1 and 2 make them whole; step 1's slot was kept.
  EXPECT_EQ(writers.publish(1, 1), 1);
  EXPECT_EQ(writers.publish(1, 2), 2);
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  FIELD_3D frame;
  long long step = 0, skipped = 0;
  ASSERT_TRUE(reader.nextVolume(frame, step, skipped, 0));
  EXPECT_EQ(step, 2);
  EXPECT_EQ(writers.firstWrong(frame, 2), -1);
}

TEST(SlabStream, AWriterWhoseProcessIsGoneIsTold) {
  const std::string name = uniqueName("gone");
  FIELD_SLAB_STREAM first;
  std::string error;
  // A 3 x 4 field for three writers: rows 0 and 1 here, row 2 for writer 1, row 3 for writer 2.
  ASSERT_TRUE(first.create(name, 3, 4, 1, 3, 0, 2, error)) << error;
  // Read before the fork, so that the child has it for its join.
  const unsigned long long generation = first.generation();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writer 2 publishes steps 1 and 2, then dies without a word.
    FIELD_SLAB_STREAM dying;
    std::string why;
    if (!dying.join(name, generation, 2, 3, 1, why)) {
      // Status 3 tells the parent that the join failed; the check after waitpid then stops the
      // test.
      _exit(3);
    }
    const float cells[3] = {1, 2, 3};
    dying.publish(cells);
    dying.publish(cells);
    // _exit runs no destructors, so neither `dying` nor the child's copy of `first` gets to end
    // its part in the stream, and the child does not go on into the test runner.
    _exit(0);
  }
  int status = 0;
  // Once this returns the child has ended and been reaped, so the reader cannot look too early.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Writer 1 ends cleanly at step 1: it is not told as gone.
  {
    // Its destructor at the closing brace is the clean end. It leaves writer 1 at step 1, behind
    // writer 2, and still writer 2 must be the one told.
    FIELD_SLAB_STREAM ending;
    ASSERT_TRUE(ending.join(name, generation, 1, 2, 1, error)) << error;
    const float cells[3] = {4, 5, 6};
    ending.publish(cells);
  }
  const float mine[6] = {0, 0, 0, 0, 0, 0};
  first.publish(mine);
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  FIELD_STREAM_READER::STOPPED_WRITER stopped;
  // The timeout is large so that being behind cannot be the reason; a vanished process is told
  // without waiting for it.
  ASSERT_TRUE(reader.stoppedWriter(stopped, 1000000));
  EXPECT_EQ(stopped.writer, 2);
  // The writer's own last step, although writer 0 has got no further than step 1.
  EXPECT_EQ(stopped.step, 2);
  EXPECT_TRUE(stopped.gone);
  EXPECT_TRUE(reader.alive());  // writer 0 still publishes
}

TEST(SlabStream, AWriterBehindTheOthersPastTheTimeoutIsTold) {
  WRITERS writers{2, 3, 1, {0, 1, 2}, {1, 1, 1}, {}};
  const std::string name = uniqueName("stall");
  std::string error;
  ASSERT_TRUE(writers.open(name, error)) << error;
  for (size_t w = 0; w < 3; w++) {
    writers.publish(w, 1);
  }
  // Writers 0 and 2 go on to step 2 and leave writer 1 at step 1.
  writers.publish(0, 2);
  writers.publish(2, 2);
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  FIELD_STREAM_READER::STOPPED_WRITER stopped;
  // Behind, but not yet for as long as allowed.
  EXPECT_FALSE(reader.stoppedWriter(stopped, 1000000));
  // With a timeout of 0 any lag is enough. The process still runs, so the writer is behind but not
  // gone.
  ASSERT_TRUE(reader.stoppedWriter(stopped, 0));
  EXPECT_EQ(stopped.writer, 1);
  EXPECT_EQ(stopped.step, 1);
  EXPECT_FALSE(stopped.gone);
  // Level again: nobody is behind.
  writers.publish(1, 2);
  EXPECT_FALSE(reader.stoppedWriter(stopped, 0));
}

TEST(SlabStream, TheFirstWriterEndingEndsTheStream) {
  const std::string name = uniqueName("end");
  FIELD_STREAM_READER reader;
  std::string error;
  {
    FIELD_SLAB_STREAM only;
    ASSERT_TRUE(only.create(name, 2, 2, 2, 1, 0, 2, error)) << error;
    // Opened while the writer lives: once the stream has ended the name can no longer be opened,
    // as `late` shows below, but a reader already attached can still ask how it ended.
    ASSERT_TRUE(reader.open(name, error)) << error;
    EXPECT_FALSE(reader.ended());
  }
  EXPECT_TRUE(reader.ended());
  EXPECT_FALSE(reader.alive());
  FIELD_STREAM_READER::STOPPED_WRITER stopped;
  // The stream as a whole is over, so no single writer is told as stopped.
  EXPECT_FALSE(reader.stoppedWriter(stopped, 0));
  FIELD_STREAM_READER late;
  EXPECT_FALSE(late.open(name, error));
}

// One call that must fail. `attempt` returns that call's result, so true means it was wrongly
// accepted, and `says` is a part of the message it must leave. `first` is a live stream under
// `name`.
struct REFUSAL {
  const char* name;
  const char* says;
  bool (*attempt)(const std::string& name, FIELD_SLAB_STREAM& first, std::string& error);
};

TEST(SlabStream, WrongStreamsSlabsAndJoinsAreRefused) {
  // The live stream has 6 planes of 4 x 3 for three writers, and writer 0 holds planes 0 and 1.
  // Each join below is wrong in one respect, so that its message can have one cause.
  const std::vector<REFUSAL> cases = {
      {"bad name", "may hold only",
       [](const std::string&, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.create("a/b", 2, 2, 2, 2, 0, 1, e);
       }},
      {"no cells", "is not possible",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         // The added letter makes the name a free one; otherwise the name being in use could be
         // the reason for the refusal.
         return s.create(n + "x", 2, 0, 2, 2, 0, 1, e);
       }},
      {"too many cells", "is not possible",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         // 2048 x 2048 x 512 is 2^31 cells, one more than the largest 32-bit int.
         return s.create(n + "x", 2048, 2048, 512, 2, 0, 1, e);
       }},
      {"no writers", "0 writers",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.create(n + "x", 2, 2, 2, 0, 0, 1, e);
       }},
      {"slab past the planes", "planes 1 to 2 are not planes of a frame of 2 planes",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.create(n + "x", 2, 2, 2, 2, 1, 2, e);
       }},
      {"rows past a 2-D field", "rows 3 to 4 are not rows",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.create(n + "x", 2, 4, 1, 2, 3, 2, e);
       }},
      {"a live name", "already publishing",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         // The same shape and slab as the live stream's, leaving the name as the one thing to
         // refuse.
         return s.create(n, 4, 3, 6, 3, 0, 2, e);
       }},
      {"another generation", "not the stream of slabs its first writer made",
       [](const std::string& n, FIELD_SLAB_STREAM& f, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.join(n, f.generation() + 1, 1, 2, 2, e);
       }},
      {"writer 0 joining", "cannot join it",
       [](const std::string& n, FIELD_SLAB_STREAM& f, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.join(n, f.generation(), 0, 2, 2, e);
       }},
      {"a writer past the count", "writers 0 to 2",
       [](const std::string& n, FIELD_SLAB_STREAM& f, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.join(n, f.generation(), 3, 2, 2, e);
       }},
      {"overlapping the first", "overlaps that of writer 0",
       [](const std::string& n, FIELD_SLAB_STREAM& f, std::string& e) {
         FIELD_SLAB_STREAM s;
         // Planes 1 and 2 are asked for; plane 1 is writer 0's.
         return s.join(n, f.generation(), 1, 1, 2, e);
       }},
      {"a place taken", "writer 1 is already publishing",
       [](const std::string& n, FIELD_SLAB_STREAM& f, std::string& e) {
         FIELD_SLAB_STREAM a, b;
         // `b` asks for planes 4 and 5, which are free, so the refusal is about the place and not
         // the slab. Should `a` fail instead, its message would not match.
         return a.join(n, f.generation(), 1, 2, 2, e) && b.join(n, f.generation(), 1, 4, 2, e);
       }},
      {"no such stream", "no stream",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_SLAB_STREAM s;
         return s.join(n + "-none", 1, 1, 0, 1, e);
       }},
      {"a plain stream", "not the stream of slabs",
       [](const std::string& n, FIELD_SLAB_STREAM&, std::string& e) {
         FIELD_STREAM plain;
         if (!plain.create(n + "-plain", 4, 4, e)) {
           // A failed setup counts as accepted, so the case fails rather than passing for the
           // wrong reason.
           return true;
         }
         FIELD_SLAB_STREAM s;
         return s.join(n + "-plain", 0, 1, 0, 1, e);
       }},
  };
  for (const REFUSAL& c : cases) {
    // The same name in each round: `first` ends with the round and frees it.
    const std::string name = uniqueName("refused");
    FIELD_SLAB_STREAM first;
    std::string error;
    ASSERT_TRUE(first.create(name, 4, 3, 6, 3, 0, 2, error)) << error;
    error.clear();
    EXPECT_FALSE(c.attempt(name, first, error)) << c.name;
    EXPECT_TRUE(contains(error, c.says)) << c.name << ": " << error;
  }
}

TEST(SlabStream, AStreamWhoseWritersDisagreeWithItsSizeIsRefused) {
  const std::string name = uniqueName("forged");
  FIELD_SLAB_STREAM first;
  std::string error;
  ASSERT_TRUE(first.create(name, 4, 3, 2, 2, 0, 1, error)) << error;
  // A second view of the live segment, through which the test changes what the first writer put
  // there.
  const int fd = shm_open(fieldStreamSegmentName(name).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  void* memory = mmap(nullptr, sizeof(FIELD_STREAM_HEADER) + sizeof(FIELD_SLAB_STREAM_SHAPE),
                      PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(memory, MAP_FAILED);
  // The shape of a stream of slabs lies directly after the common header.
  auto* shape = reinterpret_cast<FIELD_SLAB_STREAM_SHAPE*>(static_cast<char*>(memory) +
                                                           sizeof(FIELD_STREAM_HEADER));
  // One writer more than the stream was made for, none at all, and 1048576.
  for (const int writers : {3, 0, 1 << 20}) {
    shape->writers = writers;
    FIELD_STREAM_READER reader;
    EXPECT_FALSE(reader.open(name, error)) << writers << " writers";
    EXPECT_TRUE(contains(error, "not possible") || contains(error, "disagree")) << error;
  }
  // With the true count back the stream opens, which shows that the count alone caused the
  // refusals.
  shape->writers = 2;
  FIELD_STREAM_READER reader;
  EXPECT_TRUE(reader.open(name, error)) << error;
  munmap(memory, sizeof(FIELD_STREAM_HEADER) + sizeof(FIELD_SLAB_STREAM_SHAPE));
  close(fd);
}

}  // namespace

namespace {

TEST(SlabStream, APlainStreamGivesVolumesOnePlaneDeep) {
  const std::string name = uniqueName("plain");
  FIELD_STREAM plain;
  std::string error;
  ASSERT_TRUE(plain.create(name, 5, 3, error)) << error;
  FIELD_2D field(5, 3);
  for (int i = 0; i < field.totalCells(); i++) {
    // Small values that a float holds exactly, some negative: cell 3 is 9 % 7 - 2.5 = -0.5.
    field[i] = float(i * i % 7) - 2.5f;
  }
  ASSERT_EQ(plain.publish(field), 1);
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  // 0 writers marks a plain stream, as opposed to a stream of slabs with one writer.
  EXPECT_EQ(reader.writers(), 0);
  EXPECT_EQ(reader.zRes(), 1);
  FIELD_3D volume;
  long long step = 0, skipped = 0;
  ASSERT_TRUE(reader.nextVolume(volume, step, skipped, 0));
  EXPECT_EQ(step, 1);
  ASSERT_EQ(volume.xRes(), 5);
  ASSERT_EQ(volume.yRes(), 3);
  ASSERT_EQ(volume.zRes(), 1);
  for (int i = 0; i < field.totalCells(); i++) {
    EXPECT_EQ(volume[i], field[i]) << "cell " << i;
  }
  EXPECT_FALSE(reader.nextVolume(volume, step, skipped, 0)) << "no newer frame";
  FIELD_STREAM_READER::STOPPED_WRITER stopped;
  // A plain stream has no slab writers to fall behind, so even a timeout of 0 tells nobody.
  EXPECT_FALSE(reader.stoppedWriter(stopped, 0));
}

}  // namespace
