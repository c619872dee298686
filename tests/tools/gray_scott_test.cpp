// The gray_scott example: one step of its model against the Gray-Scott
// update written out here cell by cell (with the grid's wrap at every edge),
// a start that no flip maps onto itself and that every run repeats, the
// frames the program writes against the model stepped here, and its
// must-fail table of bad command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "FIELD_FILE.h"
#include "GRAY_SCOTT.h"
#include "SCIENTIFIC_FORMATS.h"
#include "raw_field_file.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

// The tests that run the program start it through this path; the first two step the GRAY_SCOTT
// class directly.
const std::string kProgram = GRAY_SCOTT_PATH;

// The naive update of cell (x, y) from u and v, neighbours taken modulo the
// grid.
void naiveUpdate(const FIELD_2D& u, const FIELD_2D& v, int x, int y, const GRAY_SCOTT_PARAMETERS& p,
                 double& nextU, double& nextV) {
  const int w = u.xRes();
  const int h = u.yRes();
  // C++'s % keeps the sign of its left side, so the size is added before the second %: with w =
  // 37, cx = -1 gives -1, then 36, and cx = 37 gives 0.
  auto at = [&](const FIELD_2D& f, int cx, int cy) {
    return double(f((cx % w + w) % w, (cy % h + h) % h));
  };
  // The four edge neighbours less four times the centre, which is 0 where the field is flat.
  const double lu =
      at(u, x - 1, y) + at(u, x + 1, y) + at(u, x, y - 1) + at(u, x, y + 1) - 4 * at(u, x, y);
  const double lv =
      at(v, x - 1, y) + at(v, x + 1, y) + at(v, x, y - 1) + at(v, x, y + 1) - 4 * at(v, x, y);
  const double uu = at(u, x, y);
  const double vv = at(v, x, y);
  // Both results use only the old values. The uu * vv * vv taken from u is added to v, the feed
  // draws u towards 1, and feed plus kill drains v.
  nextU = uu + p.diffusionU * lu - uu * vv * vv + p.feed * (1 - uu);
  nextV = vv + p.diffusionV * lv + uu * vv * vv - (p.feed + p.kill) * vv;
}

}  // namespace

TEST(GrayScott, OneStepIsTheUpdateOfEveryCell) {
  GRAY_SCOTT_PARAMETERS parameters;
  parameters.feed = 0.03;
  parameters.kill = 0.062;
  parameters.diffusionU = 0.21;
  parameters.diffusionV = 0.105;
  // With unequal sides, a step that mixed up x and y would wrap at the wrong cells and fail the
  // comparison.
  GRAY_SCOTT model(37, 16, parameters);
  for (int i = 0; i < 30; i++) {
    model.step();  // away from the flat start, so that every term counts
  }
  // Copies, not references: the next step changes the model, and naiveUpdate needs the cells from
  // before it.
  const FIELD_2D u = model.u();
  const FIELD_2D v = model.v();
  model.step();
  int checked = 0;
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 37; x++) {
      double nextU;
      double nextV;
      naiveUpdate(u, v, x, y, parameters, nextU, nextV);
      // The tolerance leaves room for rounding, since naiveUpdate does its arithmetic in double.
      ASSERT_NEAR(model.u()(x, y), nextU, 1e-6) << x << ", " << y;
      ASSERT_NEAR(model.v()(x, y), nextV, 1e-6) << x << ", " << y;
      checked++;
    }
  }
  EXPECT_EQ(checked, 37 * 16);
  // The update did something over the seeded patches.
  double change = 0;
  for (int i = 0; i < v.totalCells(); i++) {
    change += std::fabs(model.v()[i] - v[i]);
  }
  // A v of zeros stays zero under the update, so the cell checks above could pass on a grid
  // without seeds; this sum would then be 0.
  EXPECT_GT(change, 1e-3);
}

TEST(GrayScott, TheStartIsLopsidedAndRepeatable) {
  const GRAY_SCOTT first(40, 30);
  const GRAY_SCOTT second(40, 30);
  const FIELD_2D& v = first.v();
  int flipX = 0;
  int flipY = 0;
  int seeded = 0;
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 40; x++) {
      ASSERT_EQ(v(x, y), second.v()(x, y));
      ASSERT_EQ(first.u()(x, y), second.u()(x, y));
      // Adds 1 for a cell that differs from its mirror image, such as x = 0 against x = 39. A
      // differing pair counts twice, which does not matter as the count need only exceed 0.
      flipX += v(x, y) != v(39 - x, y);
      flipY += v(x, y) != v(x, 29 - y);
      seeded += v(x, y) > 0;
    }
  }
  EXPECT_GT(flipX, 0);
  EXPECT_GT(flipY, 0);
  EXPECT_GT(seeded, 0);
  // Fewer than 300 of the 1200 cells may hold any v at the start.
  EXPECT_LT(seeded, 40 * 30 / 4);
}

TEST(GrayScott, TheProgramWritesTheModelsFrames) {
  TempDir folder;
  TempDir scratch;  // the run's output files
  const ToolRun run = runTool(
      kProgram, {"--size", "24x18", "--steps", "7", "--frames", "3", "--write", folder.path()},
      scratch.path());
  ASSERT_TRUE(run.finished && run.exitStatus == 0) << run.out << run.err;
  EXPECT_NE(run.out.find(" gray_scott: 3 frames"), std::string::npos) << run.out;
  // The listing must match exactly, which is why the run's own output goes to a second folder.
  EXPECT_EQ(folder.entries(),
            (std::vector<std::string>{"frame_1.field", "frame_2.field", "frame_3.field"}));
  // One model runs on through all the frames without a restart: frame_1 is the state after 7
  // steps, not the start, and frame_3 the state after 21.
  GRAY_SCOTT model(24, 18);
  for (int frame = 1; frame <= 3; frame++) {
    for (int step = 0; step < 7; step++) {
      model.step();
    }
    FIELD_2D written;
    // These ASSERTs end the test on failure, so the cell loop never compares a file that is
    // unreadable or of another size.
    ASSERT_TRUE(readRawField(folder.file("frame_" + std::to_string(frame) + ".field"), written));
    ASSERT_EQ(written.xRes(), 24);
    ASSERT_EQ(written.yRes(), 18);
    for (int i = 0; i < written.totalCells(); i++) {
      ASSERT_EQ(written[i], model.v()[i]) << "frame " << frame << ", cell " << i;
    }
  }
}

TEST(GrayScott, TheProgramWritesItsFramesAsOneStack) {
  TempDir folder;
  TempDir scratch;  // the run's output files
  const ToolRun run = runTool(
      kProgram,
      {"--size", "24x18", "--steps", "5", "--frames", "4", "--stack", folder.file("run.npy")},
      scratch.path());
  ASSERT_TRUE(run.finished && run.exitStatus == 0) << run.out << run.err;
  EXPECT_NE(run.out.find(" Wrote " + folder.file("run.npy")), std::string::npos) << run.out;
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"run.npy"}));
  addScientificFormats();
  GRAY_SCOTT model(24, 18);
  // The stack's frames count from 0, unlike the file names of --write, yet index 0 is already the
  // state after 5 steps and index 3 that after 20.
  for (int frame = 0; frame < 4; frame++) {
    for (int step = 0; step < 5; step++) {
      model.step();
    }
    LOADED_FIELD written;
    FIELD_READ_OPTIONS options;
    options.frame = frame;
    std::string error;
    ASSERT_TRUE(readFieldFile(folder.file("run.npy"), written, error, options)) << error;
    // The count is the whole stack's, though each read asks for a single frame.
    EXPECT_EQ(written.info.frames, 4);
    ASSERT_EQ(written.cells.xRes(), 24);
    ASSERT_EQ(written.cells.yRes(), 18);
    for (int i = 0; i < written.cells.totalCells(); i++) {
      ASSERT_EQ(written.cells[i], model.v()[i]) << "frame " << frame << ", cell " << i;
    }
  }
}

// --help (and -h) is a question, not an option short of its value: the
// usage on standard output, status 0.
TEST(GrayScott, HelpSaysTheOptionsAndExitsZero) {
  TempDir scratch;
  // The last list puts --help after a complete option, so the request must be honoured there too
  // and not only as the first argument.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
        std::vector<std::string>{"--size", "24x18", "--help"}}) {
    const ToolRun run = runTool(kProgram, arguments, scratch.path());
    EXPECT_TRUE(run.finished && run.exitStatus == 0) << arguments[0] << run.out << run.err;
    for (const char* part : {"usage: gray_scott", "--size WxH", "--live NAME", "--write FOLDER",
                             "--stack FILE", "--frames N", "--help"})
      EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    EXPECT_EQ(run.err.find("needs a value"), std::string::npos) << run.err;
  }
}

// One refused command line: the exact exit status, and a piece of text that may appear on either
// output stream.
struct BAD_COMMAND {
  std::vector<std::string> arguments;
  int status;
  const char* message;
};

TEST(GrayScott, BadCommandLinesAreRefused) {
  TempDir folder;
  TempDir scratch;
  const std::string out = folder.path();
  // Status 2 marks a command line refused for what it says, 1 a well-formed one whose folder does
  // not exist. Sizes fail for a side out of range (7, 9000) as well as for bad form (a missing
  // height, a trailing x), and 2.5 steps must be refused, not cut to 2.
  const std::vector<BAD_COMMAND> cases = {
      {{}, 2, "nothing to do"},
      {{"--frames", "2"}, 2, "nothing to do"},
      {{"--size", "7x20", "--write", out}, 2, "--size needs WxH"},
      {{"--stack", "run.png", "--frames", "2"}, 2, "--stack needs a file name ending in"},
      {{"--stack", "run.npy"}, 2, "--stack needs --frames N"},
      {{"--size", "20x", "--write", out}, 2, "--size needs WxH"},
      {{"--size", "20x20x", "--write", out}, 2, "--size needs WxH"},
      {{"--size", "9000x20", "--write", out}, 2, "--size needs WxH"},
      {{"--steps", "0", "--write", out}, 2, "--steps needs"},
      {{"--steps", "2.5", "--write", out}, 2, "--steps needs"},
      {{"--frames", "-1", "--write", out}, 2, "--frames needs"},
      {{"--rate", "0", "--write", out}, 2, "--rate needs"},
      {{"--rate", "fast", "--write", out}, 2, "--rate needs"},
      {{"--live", "a b"}, 2, "only letters, digits"},
      {{"--live"}, 2, "needs a value"},
      {{"--colour", "red", "--write", out}, 2, "unknown option '--colour'"},
      {{"--frames", "1", "--write", out + "/missing"}, 1, "is not a folder"},
  };
  for (const BAD_COMMAND& bad : cases) {
    const ToolRun run = runTool(kProgram, bad.arguments, scratch.path());
    std::string line;
    for (const std::string& argument : bad.arguments) {
      line += argument + " ";
    }
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; `line` tells
    // which row it was.
    EXPECT_TRUE(run.finished && run.exitStatus == bad.status) << line << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(bad.message), std::string::npos)
        << line << ": " << run.out << run.err;
  }
  // No refused run given this folder may have left a file in it.
  EXPECT_TRUE(folder.entries().empty());
}
