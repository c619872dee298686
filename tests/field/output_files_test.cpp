// Output files: a batch replaces its targets only when every file is
// complete, leaves nothing behind when one fails, and new names never
// replace an earlier file.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OUTPUT_FILES.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

FILE_WRITER writing(const std::string& text) {
  return [text](FILE* file, std::string& reason) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
      reason = "short write";
      return false;
    }
    return true;
  };
}

FILE_WRITER failing() {
  return [](FILE* file, std::string& reason) {
    std::fputs("half", file);
    reason = "the encoder gave up";
    return false;
  };
}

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
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(OutputBatch, AFailedFileLeavesTheEarlierFilesAndNoTemporaries) {
  TempDir folder;
  writeBytes(folder.file("a.txt"), {'o', 'l', 'd'});
  std::string error;
  {
    OUTPUT_BATCH batch;
    ASSERT_TRUE(batch.add(folder.file("a.txt"), writing("new a"), error)) << error;
    EXPECT_FALSE(batch.add(folder.file("b.txt"), failing(), error));
    EXPECT_NE(error.find("b.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("the encoder gave up"), std::string::npos) << error;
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
  ASSERT_TRUE(batch.addText(folder.file("a.csv"), std::string(100000, 'z'), error)) << error;
  ASSERT_TRUE(batch.commit(error)) << error;
  EXPECT_EQ(contents(folder.file("a.csv")), std::string(100000, 'z'));
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.csv"}));
}

TEST(KeepNewFile, NamesNeverReplaceAnEarlierFile) {
  TempDir folder;
  const std::string prefix = folder.file("shot_");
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
  EXPECT_EQ(folder.entries().size(), 4u);  // nothing half-written stays
}

}  // namespace
