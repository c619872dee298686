// The .npz and HDF5 writers: what they write read back by np.load and h5py
// (a lopsided field and a stack, rows flipped as the readers have them),
// and their must-fail table: a stream that cannot be sought in, a member
// whose writer fails, a frame that cannot be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "HDF5_WRITER.h"
#include "NPY_FORMAT.h"
#include "NPZ_WRITER.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// Cell (x, y) = 10 y + x + 0.5 t, y up: a flip or a transpose shows.
FIELD_2D lopsidedFrame(int t) {
  // Frame 2 has 10 + 4 + 1 = 15 at cell (4, 1). The values are halves and whole numbers, which a
  // float holds exactly, so Python can compare them with array_equal.
  FIELD_2D f(5, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) f(x, y) = static_cast<float>(10 * y + x + 0.5 * t);
  return f;
}

// A source that has a frame for whatever t it is asked and never fails, so that in the tests that
// use it a failure can only come from the writer.
const FRAME_SOURCE kFrames = [](int t, FIELD_2D& out, std::string&) {
  out = lopsidedFrame(t);
  return true;
};

// Runs one writer on a newly opened file and tells whether both the writing and the closing went
// well. When the file cannot be opened, the reason stays as it was.
bool writeFile(const std::string& path, const std::function<bool(FILE*, std::string&)>& write,
               std::string& reason) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool ok = write(file, reason);
  // The file is closed first in the expression, so it is closed even when the writer failed. A
  // failed close counts as a failed write, because buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

// The readers' arrays: row 0 the top of the picture, y = H - 1 - row.
const char* kExpected =
    "def frame(t):\n"
    "    r, x = np.mgrid[0:3, 0:5]\n"
    "    return (10 * (2 - r) + x + 0.5 * t).astype('f4')\n";

// Four files are written, a single frame and a stack in each format, and one Python run then reads
// them together.
TEST(ArchiveWriters, WhatTheyWriteIsWhatNumpyAndH5pyRead) {
  TempDir folder;
  std::string reason;
  // The writers are nested: writeNpz keeps the archive around the member and hands the inner
  // function a stream, into which writeNpy puts the array as it would into a plain file.
  ASSERT_TRUE(writeFile(
      folder.file("one.npz"),
      [](FILE* file, std::string& why) {
        return writeNpz(
            file, "arr_0.npy",
            [](FILE* member, std::string& w) { return writeNpy(member, lopsidedFrame(0), w); },
            why);
      },
      reason))
      << reason;
  // Four frames in one member must come back as a single array of shape (4, 3, 5), the frame
  // first.
  ASSERT_TRUE(writeFile(
      folder.file("stack.npz"),
      [](FILE* file, std::string& why) {
        return writeNpz(
            file, "arr_0.npy",
            [](FILE* member, std::string& w) { return writeNpyFrames(member, 4, kFrames, w); },
            why);
      },
      reason))
      << reason;
  // With the flag false the one frame is a plain 3 x 5 dataset. The script's array_equal also
  // compares shapes, so a leading axis of length 1 would fail.
  ASSERT_TRUE(writeFile(
      folder.file("one.h5"),
      [](FILE* file, std::string& why) { return writeHdf5(file, 1, false, kFrames, why); }, reason))
      << reason;
  // With the flag true the frames get an axis of their own in front.
  ASSERT_TRUE(writeFile(
      folder.file("stack.h5"),
      [](FILE* file, std::string& why) { return writeHdf5(file, 4, true, kFrames, why); }, reason))
      << reason;
  // The expected rows run from the top: row 0 is y = 2, so its first cell in frame 0 is 20. The
  // script also has testzip() check the member's CRC, which a reader of the array alone might not
  // do.
  const PYTHON_RUN run = runPython(
      folder, withScientificImports(std::string(kExpected) +
                                    "import zipfile\n"
                                    "assert zipfile.ZipFile('one.npz').testzip() is None\n"
                                    "with np.load('one.npz') as z:\n"
                                    "    assert z.files == ['arr_0'], z.files\n"
                                    "    assert z['arr_0'].dtype == np.float32\n"
                                    "    assert np.array_equal(z['arr_0'], frame(0))\n"
                                    "with np.load('stack.npz') as z:\n"
                                    "    s = z['arr_0']\n"
                                    "    assert s.shape == (4, 3, 5), s.shape\n"
                                    "    for t in range(4): assert np.array_equal(s[t], frame(t))\n"
                                    "with h5py.File('one.h5', 'r') as f:\n"
                                    "    assert list(f) == ['data']\n"
                                    "    assert f['data'].dtype == np.float32\n"
                                    "    assert np.array_equal(f['data'][...], frame(0))\n"
                                    "with h5py.File('stack.h5', 'r') as f:\n"
                                    "    s = f['data'][...]\n"
                                    "    assert s.shape == (4, 3, 5), s.shape\n"
                                    "    for t in range(4): assert np.array_equal(s[t], frame(t))\n"
                                    "print('read back')\n"));
  // The words are printed after the last assertion, so finding them shows that the script ran to
  // its end.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("read back"), std::string::npos) << run.output;
}

TEST(ArchiveWriters, RefuseWhatTheyCannotWrite) {
  TempDir folder;
  // a pipe cannot be sought in: the member's sizes could not be filled in
  int ends[2];
  // The read end stays open until the writer is done: a write to a pipe without a reader raises
  // SIGPIPE, which would end the test program and not return an error.
  ASSERT_EQ(pipe(ends), 0);
  // The stream takes over the descriptor, so fclose below closes it too and only the read end
  // needs a close of its own.
  FILE* pipeEnd = fdopen(ends[1], "wb");
  ASSERT_NE(pipeEnd, nullptr);
  std::string reason;
  EXPECT_FALSE(writeNpz(
      pipeEnd, "arr_0.npy",
      [](FILE* member, std::string& w) { return writeNpy(member, lopsidedFrame(0), w); }, reason));
  EXPECT_NE(reason.find("cannot be sought in"), std::string::npos) << reason;
  std::fclose(pipeEnd);
  close(ends[0]);

  // Frames 0 and 1 are given before the failure, so the writers are already in the middle of their
  // output when it comes.
  const FRAME_SOURCE failing = [](int t, FIELD_2D& out, std::string& why) {
    if (t == 2) {
      why = "frame 2 is gone";
      return false;
    }
    out = lopsidedFrame(t);
    return true;
  };
  // Each row pairs a writer with words its reason must hold. The first two take their words from
  // the frame source, so the reason has to pass unchanged through the layers between.
  const struct {
    const char* name;
    std::function<bool(FILE*, std::string&)> write;
    const char* words;
  } rows[] = {
      {"a member that fails",
       [&](FILE* file, std::string& why) {
         // The reason travels from the source through writeNpyFrames into w, and writeNpz must
         // hand it on in why.
         return writeNpz(
             file, "arr_0.npy",
             [&](FILE* member, std::string& w) { return writeNpyFrames(member, 4, failing, w); },
             why);
       },
       "frame 2 is gone"},
      {"an HDF5 stack whose frame fails",
       [&](FILE* file, std::string& why) { return writeHdf5(file, 4, true, failing, why); },
       "frame 2 is gone"},
      {"an HDF5 file of no frames",
       [&](FILE* file, std::string& why) { return writeHdf5(file, 0, true, kFrames, why); },
       "a stack of 0 frames has nothing to write"},
  };
  for (const auto& row : rows) {
    // A new reason for each row, so that words left from the row before cannot satisfy the search.
    // The file itself is emptied when it is opened again.
    std::string why;
    EXPECT_FALSE(writeFile(folder.file("bad"), row.write, why)) << row.name;
    EXPECT_NE(why.find(row.words), std::string::npos) << row.name << ": " << why;
  }
}

}  // namespace
