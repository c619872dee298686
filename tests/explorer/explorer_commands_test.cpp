// The window's commands, run without a window: key sequences against the
// state they must leave, and the clamps that keep a filter and a window
// valid whatever keys are pressed.
#include <string>

#include <gtest/gtest.h>

#include "EXPLORER_COMMANDS.h"
#include "fft_reference.h"

namespace {

EXPLORER_STATE& freshState() {
  static EXPLORER_STATE* state = nullptr;
  delete state;
  state = new EXPLORER_STATE();
  LOADED_FIELD picture;
  picture.cells = lopsidedField(12, 8, 5);
  picture.info.picture = true;
  state->model.adopt(std::move(picture), "lopsided");
  return *state;
}

void press(EXPLORER_STATE& state, const std::string& keys) {
  for (char key : keys) {
    ASSERT_TRUE(runKey(state, static_cast<unsigned char>(key))) << "key " << key;
  }
}

TEST(ExplorerCommands, ViewKeysCycleEachPaneThroughItsOwnSide) {
  EXPLORER_STATE& state = freshState();
  press(state, "ff");
  EXPECT_EQ(state.spectrumView, VIEW::REAL);
  press(state, "ffff");  // imaginary, mask, weighted, back to magnitude
  EXPECT_EQ(state.spectrumView, VIEW::MAGNITUDE);
  press(state, "s");
  EXPECT_EQ(state.spaceView, VIEW::FILTERED);
  press(state, "sssss");
  EXPECT_EQ(state.spaceView, VIEW::PICTURE);
  EXPECT_EQ(state.messages.back(), " Space pane: picture");
}

TEST(ExplorerCommands, BandPeriodsStayOrderedWhateverKeysArePressed) {
  EXPLORER_STATE& state = freshState();
  press(state, "ppp");  // none -> low -> high -> band
  ASSERT_EQ(state.model.filter().kind, FILTER_KIND::BAND);
  press(state, "==========");  // the shorter period up into the longer one
  EXPECT_LT(state.model.filter().bandShort, state.model.filter().bandLong);
  press(state, "__________");  // the longer period down into the shorter one
  EXPECT_LT(state.model.filter().bandShort, state.model.filter().bandLong);
  EXPECT_GE(state.model.filter().bandShort, 1.0);
  press(state, "p");
  EXPECT_EQ(state.model.filter().kind, FILTER_KIND::NONE);
}

TEST(ExplorerCommands, WindowParameterStepsWithinItsRange) {
  EXPLORER_STATE& state = freshState();
  press(state, "(");  // no window yet: said, nothing changes
  EXPECT_EQ(state.model.analysis().kind, ANALYSIS_KIND::NONE);
  press(state, "aaa");  // hann, blackman, tukey
  ASSERT_EQ(state.model.analysis().window.kind, WINDOW_KIND::TUKEY);
  EXPECT_DOUBLE_EQ(state.model.analysis().window.parameter, 0.5);
  press(state, ")))))))");
  EXPECT_DOUBLE_EQ(state.model.analysis().window.parameter, 1.0);
  press(state, "((((((((((((");
  EXPECT_DOUBLE_EQ(state.model.analysis().window.parameter, 0.0);
  press(state, "a");  // kaiser, B = 8
  ASSERT_EQ(state.model.analysis().window.kind, WINDOW_KIND::KAISER);
  press(state, "))");
  EXPECT_DOUBLE_EQ(state.model.analysis().window.parameter, 10.0);
  press(state, "aa");  // periodic-smooth, then none again
  EXPECT_EQ(state.model.analysis().kind, ANALYSIS_KIND::NONE);
}

TEST(ExplorerCommands, EveryChangeOfWhatIsShownMovesTheRevision) {
  EXPLORER_STATE& state = freshState();
  long revision = state.model.revision();
  for (const char* keys : {"p", "=", "t", "a", "x"}) {
    press(state, keys);
    EXPECT_GT(state.model.revision(), revision) << keys;
    revision = state.model.revision();
  }
}

// Stopped cells of a mask: weight below one.
int stoppedCells(const PASS_MASK& mask) {
  int stopped = 0;
  for (int y = 0; y < mask.yRes(); y++) {
    for (int x = 0; x < mask.xRes(); x++) {
      stopped += mask.weights()(x, y) < 1.0f;
    }
  }
  return stopped;
}

TEST(ExplorerCommands, MaskStrokeThatLeavesTheSpectrumPaneStaysOnItsOwnPath) {
  // The two panes touch, so a stroke that moves a few pixels past the spectrum
  // pane's left edge ends over the picture pane: its end is still where it
  // lies in the spectrum pane's cells, not the picture cell it is over.
  EXPLORER_STATE& state = freshState();
  state.maskBrush.radius = 0.5;
  state.maskBrush.soft = false;
  const PANE_RECT spectrum = paneRect(state.windowWidth, state.windowHeight, true, 1);
  const int y = spectrum.y + spectrum.height / 2;
  ASSERT_TRUE(paintMaskAt(state, spectrum.x + 2, y, spectrum.x + 2, y, false));
  const int dab = stoppedCells(state.model.mask());
  ASSERT_GT(dab, 0);
  ASSERT_LE(dab, 4);  // a cell and its conjugate
  state.model.clearMask();
  ASSERT_TRUE(paintMaskAt(state, spectrum.x + 2, y, spectrum.x - 3, y, false));
  EXPECT_EQ(state.pointerPane, 0);  // the pointer is over the picture now
  EXPECT_LE(stoppedCells(state.model.mask()), 2 * dab);
}

TEST(ExplorerCommands, PictureOfAnotherSizeRedrawsTheWeightsAtItsSize) {
  EXPLORER_STATE& state = freshState();
  const EXPLORER_MODEL::VIEW_STAMP before = state.model.viewStamp(VIEW::MASK);
  LOADED_FIELD picture;
  picture.cells = lopsidedField(9, 14, 2);
  picture.info.picture = true;
  state.model.adopt(std::move(picture), "other");
  EXPECT_EQ(state.model.mask().xRes(), 9);
  EXPECT_EQ(state.model.mask().yRes(), 14);
  EXPECT_FALSE(state.model.viewStamp(VIEW::MASK) == before);
}

// A picture of the same size keeps the strokes; one of another size clears
// them, even when the first size comes back before the mask was looked at.
TEST(ExplorerCommands, StrokesStayWithTheSizeTheyWerePaintedAt) {
  EXPLORER_STATE& state = freshState();
  auto adopt = [&](int w, int h) {
    LOADED_FIELD picture;
    picture.cells = lopsidedField(w, h, 3);
    picture.info.picture = true;
    state.model.adopt(std::move(picture), "other");
  };
  adopt(12, 9);
  MASK_BRUSH brush;
  brush.radius = 1.5;
  brush.soft = false;
  state.model.paintMask(3, 4, 7, 4, brush);
  const int painted = stoppedCells(state.model.mask());
  ASSERT_GT(painted, 0);
  adopt(12, 9);
  EXPECT_EQ(stoppedCells(state.model.mask()), painted);
  adopt(5, 7);
  adopt(12, 9);
  EXPECT_EQ(state.model.mask().xRes(), 12);
  EXPECT_EQ(stoppedCells(state.model.mask()), 0);
}

}  // namespace
