// Output files: a batch replaces its targets only when every file is
// complete, leaves nothing behind when one fails, and new names never
// replace an earlier file; a writer run into memory gives the file's bytes.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OUTPUT_FILES.h"
#include "PNG_WRITER.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

// The lambda holds its own copy of the text, so the writer still works once the caller's string is
// gone, as with the temporaries built in the tests below. An empty text writes 0 of 0 bytes and
// counts as success.
FILE_WRITER writing(const std::string& text) {
  return [text](FILE* file, std::string& reason) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
      reason = "short write";
      return false;
    }
    return true;
  };
}

// Puts four bytes into the stream before it refuses, so the tests can tell whether partial output
// is dropped, not just whether the failure is reported.
FILE_WRITER failing() {
  return [](FILE* file, std::string& reason) {
    std::fputs("half", file);
    reason = "the encoder gave up";
    return false;
  };
}

// Built from a byte range rather than a C string, so zero bytes are kept and a comparison covers
// the full length.
std::string contents(const std::string& path) {
  const std::vector<unsigned char> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(OutputBatch, ReplacesEveryTargetOnlyOnceAllAreWritten) {
  TempDir folder;
  writeBytes(folder.file("a.txt"), {'o', 'l', 'd'});
  OUTPUT_BATCH batch;
  std::string error;
  ASSERT_TRUE(batch.add(folder.file("a.txt"), writing("new a"), error)) << error;
  ASSERT_TRUE(batch.add(folder.file("b.txt"), writing("new b"), error)) << error;
  EXPECT_EQ(contents(folder.file("a.txt")), "old");  // nothing replaced before the commit
  ASSERT_TRUE(batch.commit(error)) << error;
  EXPECT_EQ(contents(folder.file("a.txt")), "new a");
  EXPECT_EQ(contents(folder.file("b.txt")), "new b");
  // The listing of the whole folder also shows up any temporary file left beside the two targets.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(OutputBatch, AFailedFileLeavesTheEarlierFilesAndNoTemporaries) {
  TempDir folder;
  writeBytes(folder.file("a.txt"), {'o', 'l', 'd'});
  std::string error;
  {
    // The inner scope ends the batch's life before the folder is checked, so dropping the staged
    // a.txt has to happen on destruction.
    OUTPUT_BATCH batch;
    ASSERT_TRUE(batch.add(folder.file("a.txt"), writing("new a"), error)) << error;
    EXPECT_FALSE(batch.add(folder.file("b.txt"), failing(), error));
    EXPECT_NE(error.find("b.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("the encoder gave up"), std::string::npos) << error;
    // A second kind of failure: the folder is missing, so the writer itself has nothing wrong. The
    // error string is reused, so finding this path in it shows that the second failure set its own
    // message.
    EXPECT_FALSE(batch.add(folder.file("no/such/folder/c.txt"), writing("c"), error));
    EXPECT_NE(error.find("no/such/folder/c.txt"), std::string::npos) << error;
  }  // the batch goes without a commit
  EXPECT_EQ(contents(folder.file("a.txt")), "old");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"a.txt"});
}

TEST(OutputBatch, TextsAreWrittenWholeAndATargetThatCannotBeLeavesNothing) {
  TempDir folder;
  writeBytes(folder.file("a.csv"), {'o', 'l', 'd'});
  std::string error;
  {
    OUTPUT_BATCH batch;
    ASSERT_TRUE(batch.addText(folder.file("a.csv"), "bin,cells\n0,1\n", error)) << error;
    EXPECT_FALSE(batch.addText(folder.file("no/b.csv"), "x", error));
    EXPECT_NE(error.find(" Could not write " + folder.file("no/b.csv") + ": "), std::string::npos)
        << error;
  }
  EXPECT_EQ(contents(folder.file("a.csv")), "old");
  OUTPUT_BATCH batch;
  // Far longer than the usual stdio buffer, so a text cut off after its first flush would show.
  ASSERT_TRUE(batch.addText(folder.file("a.csv"), std::string(100000, 'z'), error)) << error;
  ASSERT_TRUE(batch.commit(error)) << error;
  EXPECT_EQ(contents(folder.file("a.csv")), std::string(100000, 'z'));
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.csv"}));
}

TEST(KeepNewFile, NamesNeverReplaceAnEarlierFile) {
  TempDir folder;
  const std::string prefix = folder.file("shot_");
  // Takes the second number in advance: the loop's texts 0, 1 and 2 must then land in shot_1,
  // shot_3 and shot_4.
  writeBytes(folder.file("shot_2.png"), {'k', 'e', 'e', 'p'});
  std::vector<std::string> names;
  for (int i = 0; i < 3; i++) {
    std::string name, error;
    ASSERT_TRUE(keepNewFile(prefix, ".png", writing("shot " + std::to_string(i)), name, error))
        << error;
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{folder.file("shot_1.png"), folder.file("shot_3.png"),
                                             folder.file("shot_4.png")}));
  EXPECT_EQ(contents(folder.file("shot_2.png")), "keep");
  EXPECT_EQ(contents(folder.file("shot_3.png")), "shot 1");
  std::string name, error;
  EXPECT_FALSE(keepNewFile(prefix, ".png", failing(), name, error));
  EXPECT_NE(error.find("the encoder gave up"), std::string::npos) << error;
  // The four are shot_1 to shot_4; a fifth entry would be the failed writer's remains.
  EXPECT_EQ(folder.entries().size(), 4u);  // nothing half-written stays
}

TEST(WriteToBytes, GivesTheBytesOfTheFileTheSameWriterWrites) {
  // a lopsided grey picture over several deflate bands, and a writer that
  // goes back to fill in its header as some formats do
  FIELD_2D field(37, 203);
  for (int y = 0; y < field.yRes(); y++) {
    for (int x = 0; x < field.xRes(); x++) {
      field(x, y) = static_cast<float>((x * 7 + y * 3) % 256) / 255.0f;
    }
  }
  const FILE_WRITER png = [&](FILE* file, std::string& reason) {
    PNG_WRITE_OPTIONS options;
    // 203 rows in bands of 16 make twelve full bands and a last one of 11 rows.
    options.bandRows = 16;
    return writePngStream(
        file, field.xRes(), field.yRes(), false,
        [&](int r, uint8_t* bytes) {
          for (int x = 0; x < field.xRes(); x++) {
            // Picture rows run against the field's y: row 0 takes y = 202 and row 202 takes y = 0.
            bytes[x] = valueByte(field(x, field.yRes() - 1 - r));
          }
        },
        reason, options);
  };
  const FILE_WRITER patched = [](FILE* file, std::string& reason) {
    // Offset 5 is just past "size ", so the four digits cover the four question marks exactly.
    // Without the seek to the end, " end" would overwrite "; bo" from offset 9.
    const bool ok = std::fputs("size ????; body", file) >= 0 &&
                    std::fseek(file, 5, SEEK_SET) == 0 && std::fputs("0015", file) >= 0 &&
                    std::fseek(file, 0, SEEK_END) == 0 && std::fputs(" end", file) >= 0;
    if (!ok) {
      reason = "seek failed";
    }
    return ok;
  };
  const FILE_WRITER pastTheEnd = [](FILE* file, std::string& reason) {
    // Seeking from 2 to 6 leaves a gap of four bytes never written, which must read back as zeros,
    // in memory as in a file.
    const bool ok = std::fputs("ab", file) >= 0 && std::fseek(file, 6, SEEK_SET) == 0 &&
                    std::fputs("cd", file) >= 0;
    if (!ok) {
      reason = "seek failed";
    }
    return ok;
  };
  TempDir folder;
  int n = 0;
  // The empty text adds the case of a file with no bytes at all.
  for (const FILE_WRITER& writer : {png, patched, pastTheEnd, writing("")}) {
    const std::string path = folder.file("written" + std::to_string(n++));
    std::string reason;
    ASSERT_TRUE(writeWholeFile(path, writer, reason)) << reason;
    std::vector<uint8_t> bytes = {1, 2, 3};  // replaced, not appended to
    ASSERT_TRUE(writeToBytes(writer, bytes, reason)) << reason;
    const std::vector<unsigned char> file = readBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes) << path;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  ASSERT_TRUE(writeToBytes(patched, bytes, reason));
  // A fixed text is needed too, since the loop above would pass if both routes went wrong in the
  // same way.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "size 0015; body end");
  // The vector still holds the 19 bytes of the previous result, so a shorter result of 8 also
  // shows that no old tail remains.
  ASSERT_TRUE(writeToBytes(pastTheEnd, bytes, reason));
  // The explicit length of 8 matters: without it the string would end at the first zero byte.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("ab\0\0\0\0cd", 8));
}

TEST(WriteToBytes, AFailedWriterLeavesNoBytes) {
  // Starts with a byte in it, so the emptiness check proves that a failure clears the vector.
  std::vector<uint8_t> bytes = {9};
  std::string reason;
  EXPECT_FALSE(writeToBytes(failing(), bytes, reason));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(reason, "the encoder gave up");
}

}  // namespace
