// The explorer's model over the frames of a stack, without a window:
// painted cells stay with their frame, the spectrogram keeps the profile of
// every frame shown (and forgets them when the analysis changes), its image
// and readout from profiles made up in the test, and the names with a frame
// number.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_VIEWER.h"
#include "SESSION_KEYS.h"
#include "EXPLORER_MODEL.h"
#include "PROFILE_HISTORY.h"
#include "SPECTROGRAM_VIEW.h"
#include "PROFILE_HISTORY_FILLER.h"
#include "STACK_COMMANDS.h"
#include "STACK_SAVES.h"
#include "fft_reference.h"
#include "temp_dir.h"

namespace {

// Follows a stack of three small frames through the model, the session's keys and playback, the
// spectrogram and the names of saved files. Frame k is a 9 x 6 picture that depends on k alone, so
// it can be made again wherever an expectation needs it, and files written from it can be checked
// after loading. Showing a frame records its profile in the spectrogram, and the filler supplies
// frames not yet shown. The drawing and the readout of the spectrogram are tested on made-up
// profiles whose results can be worked out by hand.
LOADED_FIELD frameOf(int k) {
  LOADED_FIELD field;
  field.cells = lopsidedField(9, 6, 11 + k);
  field.info.picture = true;
  return field;
}

TEST(StackModel, PaintedCellsStayWithTheirFrame) {
  EXPLORER_MODEL model;
  model.setFrameCount(3);
  const LOADED_FIELD f0 = frameOf(0), f1 = frameOf(1);
  model.showFrame(f0, 0, "f0");
  ASSERT_TRUE(model.paint(3, 2, 1.0, 0.25f));
  // Copied while frame 0 is shown, since the model's picture changes with the next frame.
  const FIELD_2D painted = model.picture();
  EXPECT_GT(model.paintedCells(0), 0u);
  model.showFrame(f1, 1, "f1");
  EXPECT_EQ(model.frame(), 1);
  EXPECT_EQ(model.fileName(), "f1");
  EXPECT_EQ(model.paintedCells(1), 0u);
  for (int i = 0; i < f1.cells.totalCells(); i++) ASSERT_EQ(model.picture()[i], f1.cells[i]) << i;
  // The frame is handed over unpainted, as read from a file, so the strokes can only come back
  // from what the model kept for frame 0.
  model.showFrame(f0, 0, "f0");
  int changed = 0;
  for (int i = 0; i < f0.cells.totalCells(); i++) {
    ASSERT_EQ(model.picture()[i], painted[i]) << i;
    // Each differing cell adds one. The sum has to match the model's count, so the count is of
    // cells and not of strokes.
    changed += painted[i] != f0.cells[i];
  }
  EXPECT_EQ(static_cast<size_t>(changed), model.paintedCells(0));
  EXPECT_GT(changed, 0);
  // the spectrum follows the frame with its painted cells
  const REAL_FFT& spectrum = model.spectrum();
  const std::vector<std::complex<double>> reference = naiveDFT(painted);
  // Row 1, column 1 of a picture 9 wide is entry 10 of the reference.
  EXPECT_NEAR(std::abs(spectrum.at(1, 1)), std::abs(reference[1 * 9 + 1]), 1e-9);
  model.forgetFrameEdits();
  EXPECT_EQ(model.paintedCells(0), 0u);
}

TEST(StackModel, SpectrogramKeepsTheProfileOfEveryFrameShownUnderOneAnalysis) {
  EXPLORER_MODEL model;
  model.setFrameCount(3);
  model.showFrame(frameOf(0), 0, "f0");
  // Kept as a copy, to compare once another frame is shown. Frame 1 is skipped on purpose, so the
  // history has a gap.
  const std::vector<PROFILE_BIN> first = model.profile();
  model.showFrame(frameOf(2), 2, "f2");
  const std::vector<PROFILE_BIN> third = model.profile();
  const PROFILE_HISTORY& spectrogram = model.spectrogram();
  ASSERT_EQ(spectrogram.frames(), 3);
  EXPECT_TRUE(spectrogram.known(0));
  EXPECT_FALSE(spectrogram.known(1));
  EXPECT_TRUE(spectrogram.known(2));
  ASSERT_EQ(spectrogram.profile(0).size(), first.size());
  for (size_t i = 0; i < first.size(); i++)
    EXPECT_EQ(spectrogram.profile(0)[i].meanPower, first[i].meanPower);
  // The two frames have different profiles, so a column filled from the wrong frame would not go
  // unnoticed.
  EXPECT_NE(spectrogram.profile(0)[1].meanPower, spectrogram.profile(2)[1].meanPower);
  EXPECT_EQ(spectrogram.profile(2)[1].meanPower, third[1].meanPower);
  DATA_WINDOW hann;
  std::string message;
  ASSERT_TRUE(parseDataWindow("hann", hann, message));
  // Profiles made under different analyses cannot share one image, so changing it drops them all,
  // and only the frame on show is known again.
  model.setAnalysis(ANALYSIS::windowed(hann));
  EXPECT_FALSE(model.spectrogram().known(0));  // made under no window
  EXPECT_TRUE(model.spectrogram().known(2));   // the frame shown, under the window
}

// Frames 0 .. 2 as raw field files in the folder.
std::vector<std::string> writeFrames(const TempDir& folder) {
  std::vector<std::string> names;
  for (int k = 0; k < 3; k++) {
    names.push_back(folder.file("frame" + std::to_string(k) + ".field"));
    // The cells are written as raw values, so reading them back gives exactly the same floats. The
    // folder has to last as long as a stack may read from it.
    frameOf(k).cells.write(names.back());
  }
  return names;
}

// Compares against a frame made afresh, so strokes left in the picture would fail here.
void expectPicture(const EXPLORER_SESSION& session, int k) {
  const FIELD_2D expected = frameOf(k).cells;
  ASSERT_EQ(session.model.frame(), k);
  for (int i = 0; i < expected.totalCells(); i++)
    ASSERT_EQ(session.model.picture()[i], expected[i]) << "frame " << k << " cell " << i;
}

TEST(StackCommands, KeysStepPlayAndReadTheFrameAgain) {
  TempDir folder;
  // Static, so it outlives the folder, which goes at the end of the test. That is why the stack is
  // released by hand on the last line, while its files still exist.
  static EXPLORER_SESSION session;
  EXPLORER_VIEWER viewer;
  std::string error;
  ASSERT_TRUE(openStack(session, writeFrames(folder), 1, error)) << error;
  expectPicture(session, 1);
  const struct {
    char key;
    int frame;
  } steps[] = {{'>', 2}, {'>', 0}, {'<', 2}, {'<', 1}};
  // Starting from frame 1, the steps wrap at both ends: > goes from 2 to 0, and < goes from 0 to
  // 2.
  for (const auto& step : steps) {
    ASSERT_TRUE(runKey(session, viewer, static_cast<unsigned char>(step.key)).known);
    expectPicture(session, step.frame);
    EXPECT_EQ(session.messages.back(),
              " Frame " + std::to_string(step.frame) +
                  " of 3: " + folder.file("frame" + std::to_string(step.frame) + ".field"));
  }
  EXPECT_FALSE(playbackTick(session));  // paused: no frame on
  ASSERT_TRUE(runKey(session, viewer, ' ').known);
  EXPECT_TRUE(session.playing);
  EXPECT_EQ(session.messages.back(), " Playing at 10 frames a second");
  // Playback carries on from frame 1 and wraps like the keys do: 2, 0, 1.
  for (int k : {2, 0, 1}) {
    // a tick waits for no reader: the frame is read ahead first
    ASSERT_TRUE(session.stack->waitUntilHeld(k, 10000)) << k;
    ASSERT_TRUE(playbackTick(session));
    expectPicture(session, k);
  }
  ASSERT_TRUE(runKey(session, viewer, ' ').known);
  EXPECT_FALSE(session.playing);
  EXPECT_EQ(session.messages.back(), " Paused at frame 1");
  // r reads the frame shown again, without its painted cells
  ASSERT_TRUE(session.model.paint(4, 3, 1.5, 0.0f));
  EXPECT_GT(session.model.paintedCells(1), 0u);
  // Reading the frame again drops its strokes from the picture and from the count of painted cells
  // alike.
  ASSERT_TRUE(runKey(session, viewer, 'r').known);
  expectPicture(session, 1);
  EXPECT_EQ(session.model.paintedCells(1), 0u);
  // Rates outside the limits are held at the nearest one instead of being refused.
  setFramesPerSecond(session, 5000);
  EXPECT_EQ(session.framesPerSecond, kHighestFramesPerSecond);
  setFramesPerSecond(session, 0);
  EXPECT_EQ(session.framesPerSecond, kLowestFramesPerSecond);
  // The frames count from 0, so a stack of three ends at frame 2.
  EXPECT_FALSE(openStack(session, writeFrames(folder), 3, error));  // past the end
  EXPECT_NE(error.find("no frame 3"), std::string::npos) << error;
  session.stack.reset();
}

TEST(StackCommands, APictureAloneHasNoFramesToPlayOrStep) {
  EXPLORER_SESSION session;
  EXPLORER_VIEWER viewer;
  session.model.adopt(frameOf(0), "alone");
  ASSERT_TRUE(runKey(session, viewer, ' ').known);
  EXPECT_FALSE(session.playing);
  EXPECT_EQ(session.messages.back(), " A single picture: there are no frames to play");
  ASSERT_TRUE(runKey(session, viewer, '>').known);
  EXPECT_EQ(session.messages.back(), " A single picture: it has no other frame");
  // and f passes the spectrogram by
  for (int i = 0; i < 12; i++) {
    // Checked after every press, as the spectrogram could otherwise come up in the middle of the
    // round and be missed.
    ASSERT_TRUE(runKey(session, viewer, 'f').known);
    EXPECT_NE(session.spectrumView, VIEW::SPECTROGRAM);
  }
}

void expectSameProfile(const std::vector<PROFILE_BIN>& got, const std::vector<PROFILE_BIN>& want,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].bin, want[i].bin) << what;
    // The tolerance grows with the power but does not vanish at zero: a power of 999 may differ by
    // 1e-9, a power of 0 by 1e-12.
    EXPECT_NEAR(got[i].meanPower, want[i].meanPower, 1e-12 * (1 + want[i].meanPower))
        << what << " bin " << i;
  }
}

TEST(SpectrogramFiller, WorksOutTheFramesNotYetShownAsShowingThemWould) {
  TempDir folder;
  static EXPLORER_SESSION session;
  EXPLORER_VIEWER viewer;
  std::string error;
  ASSERT_TRUE(openStack(session, writeFrames(folder), 0, error)) << error;
  DATA_WINDOW hann;
  std::string message;
  ASSERT_TRUE(parseDataWindow("hann", hann, message));
  for (const ANALYSIS& analysis :
       {ANALYSIS::none(), ANALYSIS::windowed(hann), ANALYSIS::periodicSmooth()}) {
    // After this only frame 0, the one shown, has a profile, which leaves exactly two for the
    // filler.
    session.model.setAnalysis(analysis);
    PROFILE_HISTORY_FILLER filler;
    EXPECT_TRUE(filler.fillOne(session));
    EXPECT_TRUE(filler.fillOne(session));
    EXPECT_FALSE(filler.fillOne(session));  // every frame known
    // Copied before the frames are shown, since showing a frame records its profile over the
    // filled one.
    std::vector<std::vector<PROFILE_BIN>> filled;
    for (int k = 0; k < 3; k++) {
      ASSERT_TRUE(session.model.spectrogram().known(k)) << analysis.name() << " frame " << k;
      filled.push_back(session.model.spectrogram().profile(k));
    }
    for (int k : {1, 2}) {
      ASSERT_TRUE(showFrame(session, k, true));
      expectSameProfile(filled[k], session.model.profile(),
                        analysis.name() + " frame " + std::to_string(k));
    }
    // Back to frame 0, so the next analysis again starts with frames 1 and 2 unknown.
    ASSERT_TRUE(showFrame(session, 0, true));
  }
  // a painted frame is left for its showing, with its painted cells
  ASSERT_TRUE(showFrame(session, 1, true));
  // Frame 1 now differs from its file, so a profile worked out from the file would be the wrong
  // one.
  ASSERT_TRUE(session.model.paint(2, 2, 1.5, 1.0f));
  ASSERT_TRUE(showFrame(session, 0, true));
  session.model.setAnalysis(ANALYSIS::none());  // every profile forgotten
  PROFILE_HISTORY_FILLER filler;
  EXPECT_TRUE(filler.fillOne(session));
  // False means there is nothing left that the filler may work out, not that every frame is known:
  // frame 1 still is not.
  EXPECT_FALSE(filler.fillOne(session));
  EXPECT_FALSE(session.model.spectrogram().known(1));
  EXPECT_TRUE(session.model.spectrogram().known(2));
  session.stack.reset();
}

// Bins 0 .. 3 of powers p.
std::vector<PROFILE_BIN> madeUp(const std::vector<double>& powers) {
  std::vector<PROFILE_BIN> bins;
  for (size_t b = 0; b < powers.size(); b++) {
    PROFILE_BIN bin;
    bin.bin = static_cast<int>(b);
    bin.radius = b / 8.0;
    // The period is one over the radius: bin 2 has radius 0.25 and period 4. Bin 0 is the mean,
    // whose period is infinite.
    bin.period = b == 0 ? INFINITY : 8.0 / b;
    bin.cells = 4;
    bin.meanPower = powers[b];
    bins.push_back(bin);
  }
  return bins;
}

TEST(Spectrogram, ImageIsLogPowerAColumnAFrameWithTheCurrentFrameMarked) {
  PROFILE_HISTORY spectrogram;
  spectrogram.reset(3);
  // Frame 1 is given no profile, so its column has to come out as not yet seen.
  spectrogram.setProfile(0, madeUp({100, 10, 1, 0}));
  spectrogram.setProfile(2, madeUp({1000, 1, 1e-30, 10}));
  FIELD_2D out;
  VIEW_RANGE range;
  spectrogramView(spectrogram, 2, out, range);
  ASSERT_EQ(out.xRes(), 3);
  ASSERT_EQ(out.yRes(), 4 + 1);  // four bins and a marker row
  // The range is in powers of ten: the largest power, 1000, gives 3, and the bottom is 3 - 10 =
  // -7.
  EXPECT_DOUBLE_EQ(range.high, 3);
  EXPECT_DOUBLE_EQ(range.low, -7);  // ten decades below the top, not 1e-30
  // Each value is (log10 of the power + 7) / 10: 100 gives (2 + 7) / 10. A power of 0 has no
  // logarithm and falls to the bottom, as does 1e-30.
  const double want0[] = {9.0 / 10, 8.0 / 10, 7.0 / 10, 0};
  const double want2[] = {1, 7.0 / 10, 0, 8.0 / 10};
  for (int r = 0; r < 4; r++) {
    EXPECT_NEAR(out(0, r), want0[r], 1e-6) << r;
    EXPECT_TRUE(std::isnan(out(1, r))) << r;  // not yet seen
    EXPECT_NEAR(out(2, r), want2[r], 1e-6) << r;
  }
  // The marker row is 1 under the current frame and 0 elsewhere, even under the frame without a
  // profile.
  EXPECT_EQ(out(0, 4), 0.0f);
  EXPECT_EQ(out(1, 4), 0.0f);
  EXPECT_EQ(out(2, 4), 1.0f);
  FIELD_2D data;
  // The data holds the powers themselves, with no logarithm, floor or marker row, and NaN for a
  // frame not seen.
  spectrogramData(spectrogram, data);
  ASSERT_EQ(data.xRes(), 3);
  ASSERT_EQ(data.yRes(), 4);
  EXPECT_EQ(data(2, 0), 1000.0f);
  EXPECT_EQ(data(0, 1), 10.0f);
  EXPECT_TRUE(std::isnan(data(1, 3)));
}

TEST(Spectrogram, ReadoutNamesTheFrameAndTheBinUnderThePoint) {
  PROFILE_HISTORY spectrogram;
  spectrogram.reset(4);
  spectrogram.setProfile(1, madeUp({5, 6, 7, 8}));
  // stretched over a 20 x 10 field: columns 5 cells wide, rows 2 cells high
  const struct {
    double x, y;
    int frame;
    bool marker, known;
    int bin;
  } cases[] = {{5.0, 0.0, 1, false, true, 0},  {9.9, 7.9, 1, false, true, 3},
               {6.0, 4.5, 1, false, true, 2},  {0.5, 3.0, 0, false, false, 1},
               {19.9, 9.9, 3, true, false, 0}, {12.0, 8.5, 2, true, false, 0}};
  for (const auto& c : cases) {
    // The point (9.9, 7.9) gives column 9.9 / 5 = 1 and row 7.9 / 2 = 3, both rounded down. A
    // point on an edge, like x = 5.0, belongs to the column on its right. Row 4 is the marker.
    const PROFILE_HISTORY_READOUT r = spectrogramReadout(spectrogram, c.x, c.y, 20, 10);
    EXPECT_TRUE(r.inside);
    EXPECT_EQ(r.frame, c.frame) << c.x << "," << c.y;
    EXPECT_EQ(r.onMarker, c.marker) << c.x << "," << c.y;
    EXPECT_EQ(r.known, c.known) << c.x << "," << c.y;
    // On the marker row there is no bin to name, so the bin in those cases is not compared.
    if (!c.marker) {
      EXPECT_EQ(r.bin.bin, c.bin) << c.x << "," << c.y;
    }
  }
  const PROFILE_HISTORY_READOUT known = spectrogramReadout(spectrogram, 6.0, 4.5, 20, 10);
  EXPECT_EQ(describeSpectrogramReadout(known),
            "frame 1 bin 2, radius 0.25 cycles/pixel, period 4 pixels, power 7");
  // The left edge is inside and the right edge is not: x runs from 0 up to but not including 20.
  EXPECT_FALSE(spectrogramReadout(spectrogram, 20.0, 1.0, 20, 10).inside);
  EXPECT_FALSE(spectrogramReadout(spectrogram, -0.1, 1.0, 20, 10).inside);
}

TEST(FrameNames, OnePrintfNumberMakesAPattern) {
  const struct {
    const char* name;
    bool pattern;
    bool several;
    const char* seven;  // the name of frame 7
  } cases[] = {
      {"out_%04d.png", true, false, "out_0007.png"},
      {"a%d", true, false, "a7"},
      {"%3d.npy", true, false, "  7.npy"},
      {"f%d_x.tif", true, false, "f7_x.tif"},
      {"plain.png", false, false, ""},
      {"a%d_%02d.png", false, true, ""},
      {"100%.png", false, false, ""},
      {"%s.png", false, false, ""},
  };
  for (const auto& c : cases) {
    FRAME_NAME_PATTERN pattern;
    // Starts as true, so the call has to write false itself for names with one number or none.
    bool several = true;
    EXPECT_EQ(frameNamePattern(c.name, pattern, several), c.pattern) << c.name;
    EXPECT_EQ(several, c.several) << c.name;
    if (c.pattern) {
      // The width and padding of the pattern are kept: %04d pads with zeros, %3d with spaces.
      EXPECT_EQ(frameFileName(pattern, 7), c.seven) << c.name;
    }
  }
}

TEST(FrameNames, StackProfileCsvPutsTheFrameFirst) {
  const std::vector<std::vector<PROFILE_BIN>> profiles = {madeUp({1, 2}), madeUp({3, 4})};
  // The frame numbers 4 and 9 are not the positions 0 and 1, so a CSV that wrote positions would
  // fail.
  const std::string csv = stackProfileCsv({4, 9}, profiles);
  const std::string one = profileCsv(profiles[0]);
  const std::string header = one.substr(0, one.find('\n'));
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "frame," + header);
  size_t lines = 0;
  for (char c : csv) lines += c == '\n';
  // One header and two bins for each of two frames, with a line end after the last row as well.
  EXPECT_EQ(lines, 5u);
  // Reads as frame 4, bin 0, radius 0, period inf, 4 cells, mean power 1. The line break in front
  // ties the match to the start of a row.
  EXPECT_NE(csv.find("\n4,0,0,inf,4,1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n9,1,0.125,8,4,4,"), std::string::npos) << csv;
}

}  // namespace
