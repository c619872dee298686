// FIELD_STACK: the frames of several files in the order given, files of
// another size refused by name, frames read ahead by the readers and let go
// beyond the cache, frames handed out still valid after they are let go.
// Every wait is for a frame held, with a deadline.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FIELD_FORMAT.h"
#include "FIELD_STACK.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

const int kDeadlineMs = 10000;

// A lopsided 5 x 3 field whose cells say which frame it is.
FIELD_2D frameCells(int frame, int w = 5, int h = 3) {
  FIELD_2D f(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f(x, y) = static_cast<float>(frame * 1000 + x * 7 + y * 31);
  return f;
}

// Writes frames 0 .. count-1 as raw field files, returns their names.
std::vector<std::string> writeFrames(const TempDir& folder, int count) {
  std::vector<std::string> names;
  for (int k = 0; k < count; k++) {
    const std::string name = folder.file("frame_" + std::to_string(k) + ".field");
    frameCells(k).write(name);
    names.push_back(name);
  }
  return names;
}

void expectFrame(const LOADED_FIELD& field, int frame) {
  const FIELD_2D expected = frameCells(frame);
  ASSERT_EQ(field.cells.xRes(), expected.xRes());
  ASSERT_EQ(field.cells.yRes(), expected.yRes());
  for (int y = 0; y < expected.yRes(); y++)
    for (int x = 0; x < expected.xRes(); x++)
      ASSERT_EQ(field.cells(x, y), expected(x, y))
          << "frame " << frame << " cell " << x << "," << y;
}

TEST(FieldStack, GivesTheFilesFramesInTheOrderGiven) {
  TempDir folder;
  std::vector<std::string> names = writeFrames(folder, 4);
  // an order that is not the names' sorted order
  const std::vector<int> order = {2, 0, 3, 1};
  std::vector<std::string> given;
  for (int k : order) given.push_back(names[k]);
  FIELD_STACK stack;
  std::string error;
  ASSERT_TRUE(stack.open(given, error)) << error;
  EXPECT_EQ(stack.frames(), 4);
  EXPECT_EQ(stack.xRes(), 5);
  EXPECT_EQ(stack.yRes(), 3);
  EXPECT_EQ(stack.info().frames, 4);
  for (int k = 0; k < 4; k++) {
    std::shared_ptr<const LOADED_FIELD> field;
    ASSERT_TRUE(stack.frame(k, field, error)) << error;
    expectFrame(*field, order[k]);
    EXPECT_EQ(stack.fileOf(k), given[k]);
    EXPECT_EQ(stack.frameName(k), given[k]);  // a file of one frame is named alone
  }
}

TEST(FieldStack, RefusesAFileOfAnotherSizeNamingIt) {
  TempDir folder;
  std::vector<std::string> names = writeFrames(folder, 2);
  const std::string odd = folder.file("odd.field");
  frameCells(9, 3, 5).write(odd);  // the transposed size
  names.insert(names.begin() + 1, odd);
  FIELD_STACK stack;
  std::string error;
  EXPECT_FALSE(stack.open(names, error));
  EXPECT_NE(error.find(" Cannot read " + odd), std::string::npos) << error;
  EXPECT_NE(error.find("3 x 5"), std::string::npos) << error;
  EXPECT_NE(error.find("5 x 3"), std::string::npos) << error;
  EXPECT_EQ(stack.frames(), 0);
}

TEST(FieldStack, RefusesAMissingFileAndAFrameOutsideTheStack) {
  TempDir folder;
  std::vector<std::string> names = writeFrames(folder, 2);
  names.push_back(folder.file("absent.field"));
  FIELD_STACK absent;
  std::string error;
  EXPECT_FALSE(absent.open(names, error));
  EXPECT_NE(error.find("absent.field"), std::string::npos) << error;

  names.pop_back();
  FIELD_STACK stack;
  ASSERT_TRUE(stack.open(names, error)) << error;
  std::shared_ptr<const LOADED_FIELD> field;
  for (int k : {-1, 2, 50}) {
    error.clear();
    EXPECT_FALSE(stack.frame(k, field, error)) << k;
    EXPECT_NE(error.find("no frame " + std::to_string(k)), std::string::npos) << error;
  }
}

TEST(FieldStack, ReadsTheNextFramesAheadGoingRoundAfterTheLast) {
  TempDir folder;
  FIELD_STACK stack;
  std::string error;
  FIELD_STACK_OPTIONS options;
  options.readAhead = 3;
  options.cachedFrames = 5;
  ASSERT_TRUE(stack.open(writeFrames(folder, 6), error, options)) << error;
  std::shared_ptr<const LOADED_FIELD> field;
  ASSERT_TRUE(stack.frame(0, field, error)) << error;
  for (int k : {1, 2, 3}) {
    EXPECT_TRUE(stack.waitUntilHeld(k, kDeadlineMs)) << "frame " << k;
    EXPECT_FALSE(stack.reading(k)) << "frame " << k;
  }
  EXPECT_FALSE(stack.holds(4));  // beyond the read-ahead
  EXPECT_FALSE(stack.reading(4));
  EXPECT_FALSE(stack.holds(5));
  const long long readBefore = stack.framesRead();
  EXPECT_EQ(readBefore, 4);
  // a frame read ahead is handed out without a read of its own
  ASSERT_TRUE(stack.frame(1, field, error)) << error;
  expectFrame(*field, 1);
  EXPECT_TRUE(stack.waitUntilHeld(4, kDeadlineMs));
  EXPECT_EQ(stack.framesRead(), readBefore + 1);  // frame 4 alone
  // from the last frame the reads go round to the first ones
  ASSERT_TRUE(stack.frame(5, field, error)) << error;
  expectFrame(*field, 5);
  for (int k : {0, 1, 2}) EXPECT_TRUE(stack.waitUntilHeld(k, kDeadlineMs)) << "frame " << k;
}

TEST(FieldStack, PlaysAStackOfMoreFramesThanTheCacheHoldsLettingFramesGo) {
  TempDir folder;
  const int count = 12;
  FIELD_STACK stack;
  std::string error;
  FIELD_STACK_OPTIONS options;
  options.readAhead = 2;
  options.cachedFrames = 4;
  options.readers = 3;
  ASSERT_TRUE(stack.open(writeFrames(folder, count), error, options)) << error;
  std::shared_ptr<const LOADED_FIELD> first;
  ASSERT_TRUE(stack.frame(0, first, error)) << error;
  for (int round = 0; round < 2; round++) {
    for (int k = 0; k < count; k++) {
      std::shared_ptr<const LOADED_FIELD> field;
      ASSERT_TRUE(stack.frame(k, field, error)) << error;
      expectFrame(*field, k);
      EXPECT_LE(stack.heldFrames(), 4) << "after frame " << k;
    }
  }
  // frame 0 was let go and read again, but the copy handed out first stays whole
  EXPECT_GT(stack.framesRead(), count);
  expectFrame(*first, 0);
}

TEST(FieldStack, FramesAreReadAgainWhenAFileComesBack) {
  TempDir folder;
  std::vector<std::string> names = writeFrames(folder, 3);
  FIELD_STACK stack;
  std::string error;
  FIELD_STACK_OPTIONS options;
  options.readAhead = 0;  // no reader: frame 2 is read only when asked for
  ASSERT_TRUE(stack.open(names, error, options)) << error;
  ASSERT_EQ(std::remove(names[2].c_str()), 0);
  std::shared_ptr<const LOADED_FIELD> field;
  EXPECT_FALSE(stack.frame(2, field, error));
  EXPECT_NE(error.find(names[2]), std::string::npos) << error;
  frameCells(2).write(names[2]);
  ASSERT_TRUE(stack.frame(2, field, error)) << error;
  expectFrame(*field, 2);
  // a frame held is read again only once it is let go
  frameCells(7).write(names[2]);
  ASSERT_TRUE(stack.frame(2, field, error)) << error;
  expectFrame(*field, 2);
  LOADED_FIELD now;
  ASSERT_TRUE(stack.readNow(2, now, error)) << error;
  expectFrame(now, 7);
  EXPECT_TRUE(stack.holds(2));
  stack.forget(2);
  EXPECT_FALSE(stack.holds(2));
  ASSERT_TRUE(stack.frame(2, field, error)) << error;
  expectFrame(*field, 7);
}

// A format of the test's own that holds frames: "FRAMES T W H\n" and then
// T * W * H bytes, frame after frame, row 0 first. Through it the stack
// meets files of several frames as the readers of stacks give them.
class FRAMES_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a test stack"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    return length >= 7 && std::string(reinterpret_cast<const char*>(head), 7) == "FRAMES ";
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    int t = 0, w = 0, h = 0;
    if (std::fscanf(request.file, "FRAMES %d %d %d\n", &t, &w, &h) != 3) {
      reason = "no header";
      return false;
    }
    if (request.frame < 0 || request.frame >= t) {
      reason = "it has no frame " + std::to_string(request.frame);
      return false;
    }
    const long start = std::ftell(request.file);
    std::fseek(request.file, start + static_cast<long>(request.frame) * w * h, SEEK_SET);
    FIELD_2D cells(w, h);
    for (int i = 0; i < w * h; i++) {
      const int c = std::fgetc(request.file);
      if (c == EOF) {
        reason = "it ends early";
        return false;
      }
      cells[i] = static_cast<float>(c);
    }
    out.cells = std::move(cells);
    out.info.format = "test stack";
    out.info.frames = t;
    return true;
  }
};

// A file of `count` frames of 4 x 3 whose cells are frame * 16 + cell.
void writeStackFile(const std::string& name, int count) {
  std::string text = "FRAMES " + std::to_string(count) + " 4 3\n";
  for (int k = 0; k < count; k++)
    for (int i = 0; i < 12; i++) text.push_back(static_cast<char>(k * 16 + i));
  writeBytes(name, std::vector<unsigned char>(text.begin(), text.end()));
}

void expectStackFrame(const LOADED_FIELD& field, int frame) {
  ASSERT_EQ(field.cells.xRes(), 4);
  ASSERT_EQ(field.cells.yRes(), 3);
  for (int i = 0; i < 12; i++) ASSERT_EQ(field.cells[i], frame * 16 + i) << "frame " << frame;
}

TEST(FieldStack, FilesOfSeveralFramesGiveEachOfThemInTurn) {
  static const FRAMES_FORMAT format;
  addFieldFormat(format);
  TempDir folder;
  const std::string first = folder.file("first.frames"), second = folder.file("second.frames");
  writeStackFile(first, 3);
  writeStackFile(second, 2);
  FIELD_STACK stack;
  std::string error;
  ASSERT_TRUE(stack.open({second, first}, error)) << error;
  ASSERT_EQ(stack.frames(), 5);
  const struct {
    const std::string& file;
    int frame;
  } expected[] = {{second, 0}, {second, 1}, {first, 0}, {first, 1}, {first, 2}};
  for (int k = 0; k < 5; k++) {
    std::shared_ptr<const LOADED_FIELD> field;
    ASSERT_TRUE(stack.frame(k, field, error)) << error;
    expectStackFrame(*field, expected[k].frame);
    EXPECT_EQ(stack.fileOf(k), expected[k].file);
    EXPECT_EQ(stack.frameInFile(k), expected[k].frame);
    EXPECT_EQ(stack.frameName(k), expected[k].file + " frame " + std::to_string(expected[k].frame));
  }
  // a stack file among files of one frame of another size is refused by name
  const std::string single = folder.file("single.field");
  frameCells(0).write(single);
  FIELD_STACK mixed;
  EXPECT_FALSE(mixed.open({first, single}, error));
  EXPECT_NE(error.find(" Cannot read " + single), std::string::npos) << error;
}

}  // namespace
