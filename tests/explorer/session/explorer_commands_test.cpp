// The window's commands, run without a window: key sequences against the
// session they must leave, and the clamps that keep a filter and a window
// valid whatever keys are pressed.
#include <string>

#include <gtest/gtest.h>

#include "EXPLORER_COMMANDS.h"
#include "EXPLORER_VIEWER.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_KEYS.h"
#include "VIEW_TABLE.h"
#include "fft_reference.h"

namespace {

// the one front end of the sessions below
EXPLORER_VIEWER viewer;

EXPLORER_SESSION& freshSession() {
  static EXPLORER_SESSION* session = nullptr;
  delete session;
  session = new EXPLORER_SESSION();
  viewer = EXPLORER_VIEWER();
  LOADED_FIELD picture;
  picture.cells = lopsidedField(12, 8, 5);
  picture.info.picture = true;
  session->model.adopt(std::move(picture), "lopsided");
  return *session;
}

void press(EXPLORER_SESSION& session, const std::string& keys) {
  for (char key : keys) {
    ASSERT_TRUE(runKey(session, viewer, static_cast<unsigned char>(key)).known) << "key " << key;
  }
}

TEST(ExplorerCommands, ViewKeysCycleEachPaneThroughItsOwnSide) {
  EXPLORER_SESSION& session = freshSession();
  press(session, "ff");
  EXPECT_EQ(session.spectrumView, VIEW::REAL);
  press(session, "ffff");  // imaginary, mask, weighted, back to magnitude
  EXPECT_EQ(session.spectrumView, VIEW::MAGNITUDE);
  press(session, "s");
  EXPECT_EQ(session.spaceView, VIEW::FILTERED);
  press(session, "sssss");
  EXPECT_EQ(session.spaceView, VIEW::PICTURE);
  EXPECT_EQ(session.messages.back(), " Space pane: picture");
}

TEST(ExplorerCommands, BandPeriodsStayOrderedWhateverKeysArePressed) {
  EXPLORER_SESSION& session = freshSession();
  press(session, "ppp");  // none -> low -> high -> band
  ASSERT_EQ(session.model.filter().kind, FILTER_KIND::BAND);
  press(session, "==========");  // the shorter period up into the longer one
  EXPECT_LT(session.model.filter().bandShort, session.model.filter().bandLong);
  press(session, "__________");  // the longer period down into the shorter one
  EXPECT_LT(session.model.filter().bandShort, session.model.filter().bandLong);
  EXPECT_GE(session.model.filter().bandShort, 1.0);
  press(session, "p");
  EXPECT_EQ(session.model.filter().kind, FILTER_KIND::NONE);
}

TEST(ExplorerCommands, WindowParameterStepsWithinItsRange) {
  EXPLORER_SESSION& session = freshSession();
  press(session, "(");  // no window yet: said, nothing changes
  EXPECT_EQ(session.model.analysis().kind, ANALYSIS_KIND::NONE);
  press(session, "aaa");  // hann, blackman, tukey
  ASSERT_EQ(session.model.analysis().window.kind, WINDOW_KIND::TUKEY);
  EXPECT_DOUBLE_EQ(session.model.analysis().window.parameter, 0.5);
  press(session, ")))))))");
  EXPECT_DOUBLE_EQ(session.model.analysis().window.parameter, 1.0);
  press(session, "((((((((((((");
  EXPECT_DOUBLE_EQ(session.model.analysis().window.parameter, 0.0);
  press(session, "a");  // kaiser, B = 8
  ASSERT_EQ(session.model.analysis().window.kind, WINDOW_KIND::KAISER);
  press(session, "))");
  EXPECT_DOUBLE_EQ(session.model.analysis().window.parameter, 10.0);
  press(session, "aa");  // periodic-smooth, then none again
  EXPECT_EQ(session.model.analysis().kind, ANALYSIS_KIND::NONE);
}

TEST(ExplorerCommands, EveryChangeOfWhatIsShownMovesTheRevision) {
  EXPLORER_SESSION& session = freshSession();
  long revision = session.model.revision();
  for (const char* keys : {"p", "=", "t", "a", "x"}) {
    press(session, keys);
    EXPECT_GT(session.model.revision(), revision) << keys;
    revision = session.model.revision();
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
  EXPLORER_SESSION& session = freshSession();
  session.maskBrush.radius = 0.5;
  session.maskBrush.soft = false;
  const PANE_RECT spectrum = paneRect(viewer.windowWidth, viewer.windowHeight, true, 1);
  const int y = spectrum.y + spectrum.height / 2;
  ASSERT_TRUE(paintMaskAt(session, viewer, spectrum.x + 2, y, spectrum.x + 2, y, false));
  const int dab = stoppedCells(session.model.mask());
  ASSERT_GT(dab, 0);
  ASSERT_LE(dab, 4);  // a cell and its conjugate
  session.model.clearMask();
  ASSERT_TRUE(paintMaskAt(session, viewer, spectrum.x + 2, y, spectrum.x - 3, y, false));
  EXPECT_EQ(viewer.pointerPane, 0);  // the pointer is over the picture now
  EXPECT_LE(stoppedCells(session.model.mask()), 2 * dab);
}

TEST(ExplorerCommands, PictureOfAnotherSizeRedrawsTheWeightsAtItsSize) {
  EXPLORER_SESSION& session = freshSession();
  const VIEW_STAMP before = viewStamp(session.model, VIEW::MASK);
  LOADED_FIELD picture;
  picture.cells = lopsidedField(9, 14, 2);
  picture.info.picture = true;
  session.model.adopt(std::move(picture), "other");
  EXPECT_EQ(session.model.mask().xRes(), 9);
  EXPECT_EQ(session.model.mask().yRes(), 14);
  EXPECT_FALSE(viewStamp(session.model, VIEW::MASK) == before);
}

// A picture of the same size keeps the strokes; one of another size clears
// them, even when the first size comes back before the mask was looked at.
TEST(ExplorerCommands, StrokesStayWithTheSizeTheyWerePaintedAt) {
  EXPLORER_SESSION& session = freshSession();
  auto adopt = [&](int w, int h) {
    LOADED_FIELD picture;
    picture.cells = lopsidedField(w, h, 3);
    picture.info.picture = true;
    session.model.adopt(std::move(picture), "other");
  };
  adopt(12, 9);
  MASK_BRUSH brush;
  brush.radius = 1.5;
  brush.soft = false;
  session.model.paintMask(3, 4, 7, 4, brush);
  const int painted = stoppedCells(session.model.mask());
  ASSERT_GT(painted, 0);
  adopt(12, 9);
  EXPECT_EQ(stoppedCells(session.model.mask()), painted);
  adopt(5, 7);
  adopt(12, 9);
  EXPECT_EQ(session.model.mask().xRes(), 12);
  EXPECT_EQ(stoppedCells(session.model.mask()), 0);
}

}  // namespace
