// The live link: whole frames from a producer publishing at full speed in
// another process, skipped counts, a killed producer and its successor, two
// producers refused, bad names and sizes refused, and segments forged with
// wrong contents refused by the reader.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FIELD_2D.h"
#include "FIELD_STREAM.h"
#include "FIELD_STREAM_LAYOUT.h"
#include "stream_producer.h"

namespace {

// Exercises a shared-memory link that carries numbered frames from a producer to its readers.
// Producers run either as child processes at full speed or inside the test, where each step can be
// put in order. Cells follow a pattern of seed, frame number and position, so firstWrongCell tells
// a whole frame from a mixed one. Frame n goes into slot n modulo the slot count, and a reader
// keeps its copy of the newest slot if the frame number agrees and the sequence shows no write.
// Other tests forge a segment's bytes to see what the reader refuses. Waits are bounded by this
// limit, so a silent producer gives a failure and not a hang.
constexpr int WAIT_MS = 10000;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Opens without O_CREAT, so asking never makes the segment. Any failure to open counts as absent,
// not just a missing name.
bool segmentExists(const std::string& name) {
  const int fd = shm_open(fieldStreamSegmentName(name).c_str(), O_RDONLY, 0);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

// Takes `count` frames from `reader`, checking every cell of each against the
// pattern of `seed`, the numbers increasing and the skipped counts. The
// first frame from a producer counts none skipped.
void takeCheckedFrames(FIELD_STREAM_READER& reader, int seed, int count, int xRes, int yRes,
                       bool firstFromProducer = true) {
  FIELD_2D frame;
  long long previous = 0;
  long long firstNumber = 0;
  long long skippedTotal = 0;
  for (int taken = 0; taken < count; taken++) {
    // Both start at -1 so that a take which succeeds without setting them cannot pass for a good
    // one.
    long long number = -1;
    long long skipped = -1;
    // A failed ASSERT leaves this helper, not the test that called it, which carries on with its
    // next statement.
    ASSERT_TRUE(reader.next(frame, number, skipped, WAIT_MS)) << "frame " << taken << " never came";
    ASSERT_EQ(frame.xRes(), xRes);
    ASSERT_EQ(frame.yRes(), yRes);
    const int wrong = firstWrongCell(frame, seed, number);
    // The message reads frame[wrong], which is out of range when wrong is -1. That does no harm
    // because the streamed part is evaluated when the check has failed, and then wrong is a real
    // cell.
    ASSERT_EQ(wrong, -1) << "frame " << number << " is not whole: cell " << wrong << " holds "
                         << frame[wrong];
    if (taken == 0) {
      // A caller that has already taken a frame from this producer passes false: frames may then
      // have gone by since, and the first count here need not be 0.
      if (firstFromProducer) {
        EXPECT_EQ(skipped, 0);
      }
      firstNumber = number;
    } else {
      ASSERT_GT(number, previous);
      // Taking frame 10 after frame 7 must report 2 skipped, frames 8 and 9.
      ASSERT_EQ(skipped, number - previous - 1);
      skippedTotal += skipped;
    }
    previous = number;
  }
  // The first and last numbers must account for all frames between them. With 3 taken from 5 to
  // 12, the span is 8, so 5 were skipped.
  EXPECT_EQ(previous - firstNumber + 1, count + skippedTotal);
}

// Unlinks a segment the test forged, whatever the test's outcome.
class FORGED_SEGMENT {
 public:
  FORGED_SEGMENT(const std::string& name, const std::vector<char>& bytes, mode_t mode = 0600)
      : _segmentName(fieldStreamSegmentName(name)) {
    // A segment left by an earlier run would make the exclusive create below fail, so the name is
    // cleared first. An error for a name that does not exist is ignored.
    shm_unlink(_segmentName.c_str());
    const int fd = shm_open(_segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd >= 0) {
      // With a umask of 077 a requested 0644 would become 0600, and the test of a segment others
      // may read would have nothing to refuse.
      fchmod(fd, mode);  // past the umask
      // Writing is what gives the segment its length, so an empty vector leaves a segment of 0
      // bytes. No lock is taken before the close, so no producer appears to be alive.
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
      close(fd);
    }
  }
  ~FORGED_SEGMENT() { shm_unlink(_segmentName.c_str()); }

 private:
  std::string _segmentName;
};

// The bytes of a well-formed segment of xRes by yRes with `slots` slots and
// no frame yet.
std::vector<char> wellFormedSegment(int xRes, int yRes, int slots) {
  // The zero fill matters: newestFrame, the slots' frame numbers and their sequences all start at
  // 0, which means that no frame has been published.
  std::vector<char> bytes(fieldStreamSegmentBytes(xRes, yRes, slots), 0);
  auto* header = reinterpret_cast<FIELD_STREAM_HEADER*>(bytes.data());
  header->magic.store(FIELD_STREAM_MAGIC);
  header->version = FIELD_STREAM_VERSION;
  header->headerBytes = sizeof(FIELD_STREAM_HEADER);
  header->xRes = xRes;
  header->yRes = yRes;
  header->slotCount = uint32_t(slots);
  header->slotHeaderBytes = sizeof(FIELD_STREAM_SLOT);
  header->slotStride = fieldStreamSlotStride(xRes, yRes);
  // Sides, slot count, stride and total size must agree with one another, since the reader
  // compares them. The corruption cases break one relation at a time.
  header->segmentBytes = bytes.size();
  header->generation = 1;
  header->pid = 1;
  return bytes;
}

// The buffer must still be long enough to hold a header, and the reference should not be kept
// across a resize.
FIELD_STREAM_HEADER& headerOf(std::vector<char>& bytes) {
  return *reinterpret_cast<FIELD_STREAM_HEADER*>(bytes.data());
}

}  // namespace

TEST(FieldStream, FramesFromAFullSpeedProducerAreWholeAndInOrder) {
  const std::string name = uniqueStreamName("full-speed");
  CHILD_PRODUCER producer(name, 96, 37, 3);
  // The child says ready once its stream exists. Opening before that could find no segment.
  ASSERT_EQ(producer.firstLine(WAIT_MS), "ready");
  FIELD_STREAM_READER reader;
  std::string error;
  ASSERT_TRUE(reader.open(name, error)) << error;
  EXPECT_EQ(reader.xRes(), 96);
  EXPECT_EQ(reader.yRes(), 37);
  EXPECT_TRUE(reader.alive());
  EXPECT_EQ(reader.producerPid(), producer.pid());
  // The producer was running before the reader opened, so the first frame may have any number. The
  // helper checks from there on and does not expect frame 1.
  takeCheckedFrames(reader, 3, 3000, 96, 37);
}

TEST(FieldStream, ReadersAtOnceEachTakeWholeFrames) {
  const std::string name = uniqueStreamName("readers");
  CHILD_PRODUCER producer(name, 33, 50, 8);
  ASSERT_EQ(producer.firstLine(WAIT_MS), "ready");
  std::vector<std::thread> readers;
  // The threads share this counter and the name, and each has its own reader and frame. It is read
  // after every thread has been joined, so the references captured below stay valid while they
  // run.
  std::atomic<int> failures{0};
  for (int r = 0; r < 3; r++) {
    readers.emplace_back([&] {
      FIELD_STREAM_READER reader;
      std::string error;
      if (!reader.open(name, error)) {
        failures++;
        return;
      }
      FIELD_2D frame;
      long long previous = 0;
      for (int taken = 0; taken < 1000; taken++) {
        long long number = 0;
        long long skipped = 0;
        // The order matters: number and frame mean something only after next has succeeded, and
        // the pattern can be checked only against the number just delivered.
        if (!reader.next(frame, number, skipped, WAIT_MS) || number <= previous ||
            firstWrongCell(frame, 8, number) != -1) {
          failures++;
          return;
        }
        previous = number;
      }
    });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(FieldStream, LargeFramesFromAFullSpeedProducerAreWhole) {
  // Copies long enough for the producer to come round to the slot being
  // copied: the torn copies must be dropped.
  const std::string name = uniqueStreamName("large");
  // A frame is 1024 * 600 = 614400 floats, about 2.4 MB, against 3552 cells in the first test.
  CHILD_PRODUCER producer(name, 1024, 600, 5);
  ASSERT_EQ(producer.firstLine(WAIT_MS), "ready");
  FIELD_STREAM_READER reader;
  std::string error;
  ASSERT_TRUE(reader.open(name, error)) << error;
  takeCheckedFrames(reader, 5, 200, 1024, 600);
}

TEST(FieldStream, ASlowReaderSkipsFramesAndSaysHowMany) {
  const std::string name = uniqueStreamName("slow");
  FIELD_STREAM stream;
  std::string error;
  ASSERT_TRUE(stream.create(name, 7, 3, error)) << error;
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;

  FIELD_2D out;
  long long frame = -1;
  long long skipped = -1;
  // An open stream without a frame is not an error: latest answers false at once, and next below
  // does so after its 30 ms.
  EXPECT_FALSE(reader.latest(out, frame, skipped)) << "no frame published yet";
  EXPECT_FALSE(reader.next(out, frame, skipped, 30));

  FIELD_2D field(7, 3);
  for (long long number = 1; number <= 10; number++) {
    fillPattern(field, 1, number);
    ASSERT_EQ(stream.publish(field), number);
  }
  ASSERT_TRUE(reader.latest(out, frame, skipped));
  EXPECT_EQ(frame, 10);
  // Nine earlier frames went by, but a reader's first take has no frame before it to count from.
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(firstWrongCell(out, 1, 10), -1);

  const FIELD_2D before = out;
  EXPECT_FALSE(reader.latest(out, frame, skipped)) << "nothing newer";
  EXPECT_EQ(firstWrongCell(out, 1, 10), -1) << "a refused take leaves the frame alone";

  for (long long number = 11; number <= 15; number++) {
    fillPattern(field, 1, number);
    ASSERT_EQ(stream.publish(field.data()), number);
  }
  ASSERT_TRUE(reader.next(out, frame, skipped, WAIT_MS));
  EXPECT_EQ(frame, 15);
  // Counted from the last frame taken: 15 - 10 - 1 = 4. The refused take in between does not move
  // that starting point.
  EXPECT_EQ(skipped, 4);
  EXPECT_EQ(firstWrongCell(out, 1, 15), -1);

  fillPattern(field, 1, 16);
  ASSERT_EQ(stream.publish(field), 16);
  ASSERT_TRUE(reader.next(out, frame, skipped, WAIT_MS));
  EXPECT_EQ(frame, 16);
  EXPECT_EQ(skipped, 0);
}

// The producer's segment mapped for writing, as the producer itself maps it,
// so that a test can write a slot the way a producer caught mid-frame does.
class WRITABLE_SEGMENT {
 public:
  // Works out the layout from the sides and FIELD_STREAM_SLOTS rather than reading the header, so
  // the sides must be those the stream was created with.
  WRITABLE_SEGMENT(const std::string& name, int xRes, int yRes)
      : _bytes(fieldStreamSegmentBytes(xRes, yRes, FIELD_STREAM_SLOTS)),
        _stride(fieldStreamSlotStride(xRes, yRes)) {
    const int fd = shm_open(fieldStreamSegmentName(name).c_str(), O_RDWR, 0);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd >= 0) {
      // MAP_SHARED makes what the test writes visible to the reader's own mapping. The mapping
      // outlives the descriptor closed below.
      void* at = mmap(nullptr, _bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      EXPECT_NE(at, MAP_FAILED) << std::strerror(errno);
      // A failed map becomes null, the one value that mapped() and the destructor test for.
      // Callers must check mapped() before asking for a slot.
      _memory = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
      close(fd);
    }
  }
  ~WRITABLE_SEGMENT() {
    if (_memory != nullptr) {
      munmap(_memory, _bytes);
    }
  }
  bool mapped() const { return _memory != nullptr; }
  // The slot of frame `frame` and its cells.
  FIELD_STREAM_SLOT& slotOf(long long frame) {
    return *reinterpret_cast<FIELD_STREAM_SLOT*>(slotBytes(frame));
  }
  float* cellsOf(long long frame) {
    return reinterpret_cast<float*>(slotBytes(frame) + sizeof(FIELD_STREAM_SLOT));
  }

 private:
  char* slotBytes(long long frame) {
    // The remainder is taken before the stride is applied. With three slots, frames 2 and 5 both
    // land in slot 2, so asking for either gives the same memory.
    return _memory + sizeof(FIELD_STREAM_HEADER) + uint64_t(frame) % FIELD_STREAM_SLOTS * _stride;
  }
  size_t _bytes;
  uint64_t _stride;
  char* _memory = nullptr;
};

// A producer and a reader of one stream in this process, frames of the
// pattern of `seed`.
struct IN_PROCESS_LINK {
  IN_PROCESS_LINK(const std::string& tag, int xRes, int yRes, int seed)
      : name(uniqueStreamName(tag)), field(xRes, yRes), seed(seed) {}
  // Creates the stream, opens the reader and has it take frame `taken`, the
  // newest of the frames published first.
  testing::AssertionResult start(long long taken) {
    std::string error;
    // The stream has to exist before the reader can open it, and the short circuit leaves error
    // holding the message of the step that failed.
    if (!stream.create(name, field.xRes(), field.yRes(), error) || !reader.open(name, error)) {
      return testing::AssertionFailure() << error;
    }
    publishThrough(taken);
    if (!reader.latest(out, frame, skipped) || frame != taken) {
      return testing::AssertionFailure() << "frame " << taken << " not taken";
    }
    return testing::AssertionSuccess();
  }
  void publishThrough(long long last) {
    // Carries on from the count already published, so the number in the pattern matches the one
    // publish will give. After start(4), publishThrough(5) publishes one frame, and a number
    // already reached publishes nothing.
    for (long long number = stream.frames() + 1; number <= last; number++) {
      fillPattern(field, seed, number);
      stream.publish(field);
    }
  }

  std::string name;
  FIELD_STREAM stream;
  FIELD_STREAM_READER reader;
  FIELD_2D field, out;
  int seed;
  long long frame = -1, skipped = -1;
};

// The race a reader loses, made to happen every time: the reader's copy hook
// runs where the producer would write the slot between the copy and the
// second look at its sequence. That copy must be dropped, whatever the
// sequence then says.
TEST(FieldStream, ACopyTheProducerLappedIsDropped) {
  IN_PROCESS_LINK link("lapped", 5, 3, 2);
  ASSERT_TRUE(link.start(4));
  link.publishThrough(5);
  // While frame 5 is being taken, the producer publishes three more: frame 8
  // goes into frame 5's slot, and its sequence is even again, two further on.
  struct LAP {
    // The hook is a plain function with a context pointer, so what it needs travels in this struct
    // and the lambda captures nothing.
    IN_PROCESS_LINK* link;
    int calls = 0;
  } lap{&link};
  link.reader.setCopyHook(
      [](void* context) {
        LAP& lap = *static_cast<LAP*>(context);
        if (lap.calls++ == 0) {
          // Publishes 6, 7 and 8 while frame 5 is half taken. As 8 % 3 equals 5 % 3, the last of
          // them overwrites the slot just copied.
          lap.link->publishThrough(5 + FIELD_STREAM_SLOTS);
        }
      },
      &lap);
  // One call does both copies: it drops the first, looks for the newest frame again and takes 8.
  ASSERT_TRUE(link.reader.latest(link.out, link.frame, link.skipped));
  // The reader lives in link, which outlasts lap, so the hook is removed before its context goes
  // out of scope.
  link.reader.setCopyHook(nullptr, nullptr);
  EXPECT_EQ(lap.calls, 2) << "the copy of frame 5, then the copy of frame 8";
  EXPECT_EQ(link.frame, 8) << "the copy of frame 5 was taken though its slot was written meanwhile";
  // Counted from frame 4, the last one delivered: 8 - 4 - 1 = 3. The dropped copy of frame 5 is
  // among the skipped.
  EXPECT_EQ(link.skipped, 3);
  EXPECT_EQ(firstWrongCell(link.out, 2, 8), -1);
}

TEST(FieldStream, ACopyOfASlotBeingWrittenIsDropped) {
  IN_PROCESS_LINK link("mid-write", 4, 6, 6);
  ASSERT_TRUE(link.start(1));
  // A second mapping of the stream's memory, since the stream itself offers no way to stop halfway
  // through a frame.
  WRITABLE_SEGMENT segment(link.name, link.field.xRes(), link.field.yRes());
  ASSERT_TRUE(segment.mapped());
  link.publishThrough(2);
  // Right after the copy of frame 2, a producer starts frame 5 in its slot
  // and is caught there: the sequence odd, the frame number and half the
  // cells new.
  struct START {
    WRITABLE_SEGMENT* segment;
    int cells;
    int calls = 0;
  } start{&segment, link.field.totalCells()};
  link.reader.setCopyHook(
      [](void* context) {
        START& start = *static_cast<START*>(context);
        // Acts on the first copy only. A second increment would make the sequence even again, and
        // the half-written slot would look finished.
        if (start.calls++ > 0) {
          return;
        }
        FIELD_STREAM_SLOT& slot = start.segment->slotOf(2);
        // The sequence goes odd before the frame number or any cell changes, so a reader that
        // looks again after copying sees that a write has begun.
        slot.sequence.fetch_add(1);
        slot.frame.store(2 + FIELD_STREAM_SLOTS);
        float* cells = start.segment->cellsOf(2);
        // Half of the 24 cells take frame 5's values and the other 12 keep frame 2's, a mixture
        // that matches neither pattern.
        for (int cell = 0; cell < start.cells / 2; cell++) {
          cells[cell] = patternCell(6, 2 + FIELD_STREAM_SLOTS, cell);
        }
      },
      &start);
  // Unlike the lapped case there is no newer frame to turn to: the newest published is still 2,
  // and its slot is not readable.
  EXPECT_FALSE(link.reader.latest(link.out, link.frame, link.skipped))
      << "frame " << link.frame << " taken though its slot was being written";
  link.reader.setCopyHook(nullptr, nullptr);
  EXPECT_EQ(start.calls, 1);
  EXPECT_EQ(firstWrongCell(link.out, 6, 1), -1) << "a dropped copy leaves the frame taken before";

  // The frame after, in a slot of its own, is taken whole.
  link.publishThrough(3);
  ASSERT_TRUE(link.reader.latest(link.out, link.frame, link.skipped));
  EXPECT_EQ(link.frame, 3);
  // Frame 2 was copied but never delivered, so it counts as skipped: 3 - 1 - 1 = 1.
  EXPECT_EQ(link.skipped, 1);
  EXPECT_EQ(firstWrongCell(link.out, 6, 3), -1);
}

TEST(FieldStream, AFieldOfAnotherSizeIsNotPublished) {
  const std::string name = uniqueStreamName("wrong-size");
  FIELD_STREAM stream;
  std::string error;
  ASSERT_TRUE(stream.create(name, 5, 4, error)) << error;
  // Both shapes have 20 cells, so comparing cell counts would let this through; the sides
  // themselves must match. The refusal returns 0 and uses up no number, as the next publish gives
  // 1.
  EXPECT_EQ(stream.publish(FIELD_2D(4, 5)), 0);
  EXPECT_EQ(stream.publish(FIELD_2D(5, 4)), 1);
  FIELD_STREAM notCreated;
  EXPECT_EQ(notCreated.publish(FIELD_2D(5, 4)), 0);
}

TEST(FieldStream, AReaderFollowsTheProducerThatReplacesAKilledOne) {
  const std::string name = uniqueStreamName("killed");
  FIELD_STREAM_READER reader;
  std::string error;
  CHILD_PRODUCER first(name, 40, 24, 11);
  ASSERT_EQ(first.firstLine(WAIT_MS), "ready");
  ASSERT_TRUE(reader.open(name, error)) << error;
  takeCheckedFrames(reader, 11, 50, 40, 24);
  EXPECT_TRUE(reader.alive());
  // A killed process runs no destructors, so the segment is neither removed nor marked as ended.
  first.kill();
  EXPECT_TRUE(segmentExists(name)) << "the dead producer's segment stays until replaced";
  EXPECT_FALSE(reader.alive());
  // Not alive and not ended together are what tell a killed producer from one that closed its
  // stream.
  EXPECT_FALSE(reader.ended()) << "a killed producer did not end its stream";
  EXPECT_EQ(reader.producers(), 1);
  FIELD_2D out;
  long long frame;
  long long skipped;
  // What it published before it died is still there to take, then nothing.
  int left = 0;
  // A wait of 0 takes what is there without waiting. Whether a frame is left depends on how far
  // the producer got after the reader's last take.
  while (reader.next(out, frame, skipped, 0)) {
    EXPECT_EQ(firstWrongCell(out, 11, frame), -1);
    left++;
  }
  EXPECT_LE(left, 1) << "each take gets the newest frame";
  EXPECT_FALSE(reader.next(out, frame, skipped, 50));

  // Another size: the reader takes the new producer's frames at its size.
  CHILD_PRODUCER second(name, 23, 61, 12);
  ASSERT_EQ(second.firstLine(WAIT_MS), "ready");
  // The reader is not opened again: next itself finds the new segment under the old name and
  // resizes the output to 23 by 61.
  ASSERT_TRUE(reader.next(out, frame, skipped, WAIT_MS));
  EXPECT_EQ(reader.producers(), 2);
  EXPECT_TRUE(reader.alive());
  EXPECT_EQ(reader.producerPid(), second.pid());
  // Numbering starts afresh with each producer, so no gap is counted across the change.
  EXPECT_EQ(skipped, 0);
  ASSERT_EQ(out.xRes(), 23);
  ASSERT_EQ(out.yRes(), 61);
  EXPECT_EQ(firstWrongCell(out, 12, frame), -1);
  // A frame of this producer was taken just above, so others may have been skipped by the time of
  // this call.
  takeCheckedFrames(reader, 12, 100, 23, 61, false);
}

TEST(FieldStream, AProducerThatEndsRemovesItsStream) {
  const std::string name = uniqueStreamName("ends");
  FIELD_STREAM_READER reader;
  std::string error;
  {
    // The inner scope makes the stream's destructor run while the reader is still open, and that
    // is the orderly ending under test.
    FIELD_STREAM stream;
    ASSERT_TRUE(stream.create(name, 3, 2, error)) << error;
    ASSERT_TRUE(reader.open(name, error)) << error;
    EXPECT_TRUE(reader.alive());
    EXPECT_FALSE(reader.ended());
  }
  EXPECT_FALSE(reader.alive());
  // The reader can still tell how the stream ended even though its name has gone from the system.
  EXPECT_TRUE(reader.ended());
  EXPECT_FALSE(segmentExists(name));
  FIELD_STREAM_READER late;
  EXPECT_FALSE(late.open(name, error));
  EXPECT_TRUE(contains(error, "no stream '" + name + "'")) << error;

  // The name is free again.
  FIELD_STREAM again;
  EXPECT_TRUE(again.create(name, 3, 2, error)) << error;
}

TEST(FieldStream, ASecondProducerUnderALiveNameIsRefused) {
  const std::string name = uniqueStreamName("twice");
  FIELD_STREAM first;
  std::string error;
  ASSERT_TRUE(first.create(name, 8, 8, error)) << error;
  FIELD_STREAM second;
  // Both producers belong to this process, so the pid in the message is the test's own and the
  // refusal cannot rest on the pids being different.
  EXPECT_FALSE(second.create(name, 8, 8, error));
  EXPECT_EQ(error, "a producer is already publishing '" + name + "' (pid " +
                       std::to_string(getpid()) + ")");
  EXPECT_FALSE(second.created());

  // And from another process.
  CHILD_PRODUCER child(name, 8, 8, 1);
  // A child that cannot create its stream prints the error in place of ready, so the message can
  // be compared across processes.
  EXPECT_EQ(child.firstLine(WAIT_MS), "a producer is already publishing '" + name + "' (pid " +
                                          std::to_string(getpid()) + ")");
  // The refused ones left the stream working.
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  // The first frame still gets number 1, so the refused attempts neither replaced the segment nor
  // published into it.
  EXPECT_EQ(first.publish(FIELD_2D(8, 8)), 1);
  FIELD_2D out;
  long long frame;
  long long skipped;
  EXPECT_TRUE(reader.next(out, frame, skipped, WAIT_MS));
  EXPECT_EQ(frame, 1);
}

TEST(FieldStream, AStreamCreatedTwiceIsRefused) {
  FIELD_STREAM stream;
  std::string error;
  ASSERT_TRUE(stream.create(uniqueStreamName("once"), 2, 2, error)) << error;
  // A different name makes no difference: one stream object accepts one create.
  EXPECT_FALSE(stream.create(uniqueStreamName("once-more"), 2, 2, error));
  EXPECT_TRUE(contains(error, "already created")) << error;
}

TEST(FieldStream, BadNamesAreRefused) {
  const std::string tooLong(FIELD_STREAM_NAME_LIMIT + 1, 'a');
  const std::vector<std::string> bad = {
      "", "a/b", "../x", "wave.1", "two words", "caf\xc3\xa9", "tab\t", "a:b", tooLong};
  for (const std::string& name : bad) {
    std::string error;
    FIELD_STREAM stream;
    EXPECT_FALSE(stream.create(name, 4, 4, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    // Overwrites error, so the comparison further down holds the reader's message to that of the
    // name check itself.
    EXPECT_FALSE(checkFieldStreamName(name, error)) << name;
    FIELD_STREAM_READER reader;
    std::string readerError;
    EXPECT_FALSE(reader.open(name, readerError)) << name;
    EXPECT_EQ(readerError, error) << name;
  }
  std::string error;
  // The comma runs the check for the message it leaves in error and discards its result, so
  // contains sees the fresh text.
  EXPECT_TRUE(contains((checkFieldStreamName("a b", error), error), "letters, digits")) << error;
  EXPECT_TRUE(contains((checkFieldStreamName(tooLong, error), error), "longer than 64")) << error;
  EXPECT_TRUE(contains((checkFieldStreamName("", error), error), "needs a name")) << error;

  // A name of exactly the limit is allowed, while one character more was refused above.
  const std::vector<std::string> good = {"wave", "A-b_9",
                                         std::string(FIELD_STREAM_NAME_LIMIT, 'z')};
  for (const std::string& name : good) {
    EXPECT_TRUE(checkFieldStreamName(name, error)) << name << ": " << error;
  }
  FIELD_STREAM longest;
  // Pads the name to exactly the limit. This relies on uniqueStreamName giving the same text for
  // the same tag within a run, and on that text being no longer than the limit.
  const std::string longName =
      uniqueStreamName("n") +
      std::string(FIELD_STREAM_NAME_LIMIT - uniqueStreamName("n").size(), 'q');
  // Goes further than the name check: the system must also accept the longest segment name derived
  // from it.
  EXPECT_TRUE(longest.create(longName, 2, 2, error)) << error;
}

TEST(FieldStream, ImpossibleSizesAreRefused) {
  // The last pair has sides that are each within the limit, but its product is 2^32, which would
  // wrap to 0 in 32 bits.
  const std::vector<std::pair<int, int>> sizes = {{0, 5},     {5, 0},     {-1, 4},       {4, -7},
                                                  {65537, 1}, {1, 65537}, {65536, 65536}};
  for (const auto& [xRes, yRes] : sizes) {
    FIELD_STREAM stream;
    std::string error;
    EXPECT_FALSE(stream.create(uniqueStreamName("size"), xRes, yRes, error))
        << xRes << " x " << yRes;
    EXPECT_TRUE(contains(error, "is not possible")) << error;
  }
  // The same tag gives the same name again, so this shows that no refused create left a segment
  // behind.
  EXPECT_FALSE(segmentExists(uniqueStreamName("size")));
}

TEST(FieldStream, AMissingStreamIsNamed) {
  const std::string name = uniqueStreamName("missing");
  FIELD_STREAM_READER reader;
  std::string error;
  EXPECT_FALSE(reader.open(name, error));
  EXPECT_EQ(error, "no stream '" + name + "': no producer publishes under that name");
  EXPECT_FALSE(reader.opened());
  EXPECT_FALSE(reader.alive());
  FIELD_2D out;
  long long frame;
  long long skipped;
  // A reader that never opened answers false rather than failing.
  EXPECT_FALSE(reader.next(out, frame, skipped, 10));
}

TEST(FieldStream, AWellFormedForgedSegmentIsRead) {
  // The forging below is right when nothing is changed.
  const std::string name = uniqueStreamName("forged-good");
  FORGED_SEGMENT segment(name, wellFormedSegment(9, 4, 3));
  FIELD_STREAM_READER reader;
  std::string error;
  ASSERT_TRUE(reader.open(name, error)) << error;
  EXPECT_EQ(reader.xRes(), 9);
  EXPECT_EQ(reader.yRes(), 4);
  // The forged header names pid 1, which is a running process, yet being alive is decided by the
  // lock and not by the pid.
  EXPECT_FALSE(reader.alive()) << "no process holds its lock";
}

// One way to spoil a good segment. apply changes the bytes before they are written out, and as a
// plain function pointer it takes lambdas that capture nothing.
struct CORRUPTION {
  const char* what;
  const char* message;  // a part of the reader's message
  void (*apply)(std::vector<char>& bytes);
};

TEST(FieldStream, CorruptSegmentsAreRefused) {
  const std::vector<CORRUPTION> cases = {
      {"shorter than a header", "fewer than a stream's header",
       [](std::vector<char>& bytes) { bytes.resize(40); }},
      {"empty", "fewer than a stream's header", [](std::vector<char>& bytes) { bytes.clear(); }},
      {"wrong magic", "not a field stream",
       [](std::vector<char>& bytes) { headerOf(bytes).magic.store(0x1234); }},
      {"other version", "of version 7",
       [](std::vector<char>& bytes) { headerOf(bytes).version = 7; }},
      {"other header size", "not of this version's size",
       [](std::vector<char>& bytes) { headerOf(bytes).headerBytes = 64; }},
      {"wider than the segment", "sizes disagree",
       [](std::vector<char>& bytes) { headerOf(bytes).xRes = 4000; }},
      {"taller than the segment", "sizes disagree",
       [](std::vector<char>& bytes) { headerOf(bytes).yRes = 40; }},
      {"segment cut short", "sizes disagree",
       [](std::vector<char>& bytes) { bytes.resize(bytes.size() - 64); }},
      {"header claims the cut size too", "sizes disagree",
       [](std::vector<char>& bytes) {
         // The cut comes before the header is updated so that the claimed size equals the real
         // one. What remains wrong is that the slots no longer fit.
         bytes.resize(bytes.size() - 64);
         headerOf(bytes).segmentBytes = bytes.size();
       }},
      {"stride too small", "sizes disagree",
       [](std::vector<char>& bytes) { headerOf(bytes).slotStride = 64; }},
      {"more slots than it holds", "sizes disagree",
       [](std::vector<char>& bytes) { headerOf(bytes).slotCount = 4; }},
      {"no slots", "slots is not possible",
       [](std::vector<char>& bytes) { headerOf(bytes).slotCount = 0; }},
      {"huge slot count", "slots is not possible",
       [](std::vector<char>& bytes) { headerOf(bytes).slotCount = 0x80000000u; }},
      {"negative width", "is not possible",
       [](std::vector<char>& bytes) { headerOf(bytes).xRes = -9; }},
      {"side past the limit", "is not possible",
       [](std::vector<char>& bytes) {
         // With a height of 1 the cell count stays small, so the limit on a single side is what
         // refuses it.
         headerOf(bytes).xRes = 70000;
         headerOf(bytes).yRes = 1;
       }},
      {"cells past the limit", "is not possible",
       [](std::vector<char>& bytes) {
         // The reverse case: both sides are within the limit and their product, 2^32 cells, is
         // not.
         headerOf(bytes).xRes = 65536;
         headerOf(bytes).yRes = 65536;
       }},
  };
  for (const CORRUPTION& corruption : cases) {
    const std::string name = uniqueStreamName("corrupt");
    // Each case starts from a fresh good segment, so one change is in play at a time. The forged
    // segment goes at the end of the turn, leaving the name free for the next.
    std::vector<char> bytes = wellFormedSegment(9, 4, 3);
    corruption.apply(bytes);
    FORGED_SEGMENT segment(name, bytes);
    FIELD_STREAM_READER reader;
    std::string error;
    EXPECT_FALSE(reader.open(name, error)) << corruption.what;
    EXPECT_TRUE(contains(error, corruption.message)) << corruption.what << ": " << error;
    EXPECT_TRUE(contains(error, "'" + name + "'")) << corruption.what << ": " << error;
    EXPECT_FALSE(reader.opened()) << corruption.what;
  }
}

TEST(FieldStream, ASegmentOthersMayReadIsRefused) {
  const std::string name = uniqueStreamName("open-to-all");
  // The contents are well formed, so the mode is the one thing the reader can object to.
  FORGED_SEGMENT segment(name, wellFormedSegment(9, 4, 3), 0644);
  FIELD_STREAM_READER reader;
  std::string error;
  EXPECT_FALSE(reader.open(name, error));
  EXPECT_TRUE(contains(error, "not this user's alone")) << error;
}

TEST(FieldStream, AProducerReplacesAStaleSegment) {
  // A dead producer's segment, here a forged one nobody holds: a new
  // producer replaces it, whatever it held.
  const std::string name = uniqueStreamName("stale");
  std::vector<char> bytes = wellFormedSegment(9, 4, 3);
  // Makes the old header contradict itself, so replacement cannot depend on the stale segment
  // being readable.
  headerOf(bytes).xRes = 4000;
  FORGED_SEGMENT segment(name, bytes);
  FIELD_STREAM stream;
  std::string error;
  ASSERT_TRUE(stream.create(name, 6, 5, error)) << error;
  FIELD_STREAM_READER reader;
  ASSERT_TRUE(reader.open(name, error)) << error;
  // The sizes are the new producer's, neither the forged 9 by 4 nor the spoilt width.
  EXPECT_EQ(reader.xRes(), 6);
  EXPECT_EQ(reader.yRes(), 5);
  EXPECT_TRUE(reader.alive());
}

TEST(FieldStream, AHeaderChangedUnderAReaderCannotSteerIt) {
  // A segment opened well, then written over by someone else: frame numbers
  // pointing nowhere, slots claiming other frames, sizes grown. The reader
  // keeps its own sizes and takes only a frame whose slot agrees.
  const std::string name = uniqueStreamName("rewritten");
  std::vector<char> bytes = wellFormedSegment(9, 4, 3);
  FORGED_SEGMENT segment(name, bytes);
  FIELD_STREAM_READER reader;
  std::string error;
  ASSERT_TRUE(reader.open(name, error)) << error;

  const int fd = shm_open(fieldStreamSegmentName(name).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  void* memory = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(memory, MAP_FAILED);
  auto* header = static_cast<FIELD_STREAM_HEADER*>(memory);
  const uint64_t stride = header->slotStride;  // the true one, before it is written over
  // Uses the stride saved above, so it still finds the slots after the header's own stride has
  // been overwritten.
  auto slot = [&](int index) {
    return reinterpret_cast<FIELD_STREAM_SLOT*>(static_cast<char*>(memory) +
                                                sizeof(FIELD_STREAM_HEADER) + index * stride);
  };
  FIELD_2D out;
  long long frame = 0;
  long long skipped = 0;
  // These cover a negative number, none, a huge one and a plausible one. Frame 5 leads to slot 5 %
  // 3 = 2, which exists but still says frame 0, so the reader must refuse it.
  for (const long long newest : {-7LL, 0LL, 1LL << 62, 5LL}) {
    header->newestFrame.store(newest);  // no slot holds it
    EXPECT_FALSE(reader.latest(out, frame, skipped)) << newest;
  }
  header->newestFrame.store(4);
  // Frame 4 belongs in slot 4 % 3 = 1. The number now agrees, leaving the odd sequence as the one
  // reason to refuse.
  slot(1)->frame.store(4);
  slot(1)->sequence.store(3);  // odd: being written
  EXPECT_FALSE(reader.latest(out, frame, skipped));

  // Grown sizes after the open do not widen what the reader copies.
  header->xRes = 4000;
  header->yRes = 4000;
  // A reader that used this count would look in slot 4 % 1 = 0, which holds no frame, and the
  // stride below would lead it far outside its mapping.
  header->slotCount = 1;
  header->slotStride = 1 << 30;
  float* cells =
      reinterpret_cast<float*>(reinterpret_cast<char*>(slot(1)) + sizeof(FIELD_STREAM_SLOT));
  // 36 is 9 * 4, the cells of the size the reader was opened with.
  for (int i = 0; i < 36; i++) {
    cells[i] = float(i * 3);
  }
  // Set to even last, after the cells are in place, which is what marks the slot as complete.
  slot(1)->sequence.store(4);
  ASSERT_TRUE(reader.latest(out, frame, skipped));
  EXPECT_EQ(frame, 4);
  ASSERT_EQ(out.xRes(), 9);
  ASSERT_EQ(out.yRes(), 4);
  for (int i = 0; i < 36; i++) {
    EXPECT_EQ(out[i], float(i * 3)) << i;
  }
  munmap(memory, bytes.size());
}
