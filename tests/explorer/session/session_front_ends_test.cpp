// One session, its front ends: what a key says it changed, two viewers with
// cameras of their own over one session, each seeing the other's strokes in
// the session's pane views, and the cells a view changed since a front end
// last looked.
#include <gtest/gtest.h>

#include <string>

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_KEYS.h"
#include "SESSION_VIEWS.h"
#include "fft_reference.h"

namespace {

void adoptLopsided(EXPLORER_SESSION& session, int w, int h) {
  LOADED_FIELD picture;
  picture.cells = lopsidedField(w, h, 3);
  picture.info.picture = true;
  session.model.adopt(std::move(picture), "lopsided");
}

TEST(SessionKeys, SayWhatTheyChanged) {
  struct CASE {
    unsigned char key;
    bool known, views, viewer, messages, playback, quit;
  };
  const CASE cases[] = {
      {'s', true, true, false, true, false, false},     // the space pane's view
      {'c', true, true, false, true, false, false},     // the colour map
      {'p', true, true, false, true, false, false},     // the filter (the model's revision)
      {'h', true, false, true, true, false, false},     // the viewer's panel
      {'0', true, false, true, true, false, false},     // the viewer's camera (zoomed first)
      {'[', true, false, false, true, false, false},    // the brush: said, nothing drawn
      {' ', true, false, false, true, false, false},    // no stack: said only
      {'Z', false, false, false, false, false, false},  // not a key
      {'q', true, false, false, false, false, true},
  };
  for (const CASE& c : cases) {
    EXPLORER_SESSION session;
    EXPLORER_VIEWER viewer;
    adoptLopsided(session, 12, 7);
    viewer.camera.zoom = 3;
    const SESSION_CHANGES changes = runKey(session, viewer, c.key);
    const std::string key(1, static_cast<char>(c.key));
    EXPECT_EQ(changes.known, c.known) << key;
    EXPECT_EQ(changes.views, c.views) << key;
    EXPECT_EQ(changes.viewer, c.viewer) << key;
    EXPECT_EQ(changes.messages, c.messages) << key;
    EXPECT_EQ(changes.playback, c.playback) << key;
    EXPECT_EQ(changes.quit, c.quit) << key;
  }
}

TEST(SessionFrontEnds, EachViewerHasItsOwnCameraAndPointer) {
  EXPLORER_SESSION session;
  adoptLopsided(session, 12, 7);
  EXPLORER_VIEWER a, b;
  a.camera.zoom = 4;
  b.camera.zoom = 2;
  b.windowWidth = 900;
  runKey(session, a, '0');
  EXPECT_EQ(a.camera.zoom, 1);
  EXPECT_EQ(b.camera.zoom, 2);  // the other front end's camera stays
  runKey(session, b, 'h');
  EXPECT_TRUE(a.panelShown);
  EXPECT_FALSE(b.panelShown);
  // the same pixel lies over other cells in the two viewers
  const PANE_RECT pane = paneRect(a.windowWidth, a.windowHeight, a.panelShown, 0);
  pointAt(session, a, pane.x + pane.width / 2, pane.y + pane.height / 2);
  pointAt(session, b, pane.x + pane.width / 2, pane.y + pane.height / 2);
  EXPECT_EQ(a.pointerPane, 0);
  EXPECT_NE(a.pointerX, b.pointerX);
}

// A stroke painted through one viewer changes the session's pane view; a
// second viewer, which last looked before it, is told the cells it changed,
// and only those.
TEST(SessionFrontEnds, AStrokeThroughOneViewerShowsInTheOther) {
  EXPLORER_SESSION session;
  adoptLopsided(session, 40, 24);
  session.paintValue = 1;
  session.brushRadius = 1;
  EXPLORER_VIEWER painter, watcher;
  watcher.windowWidth = 700;
  updatePaneViews(session);
  const long seenByWatcher = session.panes[0].revision();
  const long seenByPainter = session.panes[0].revision();
  const FIELD_2D before = session.panes[0].pyramid().level(0);

  const PANE_RECT pane = paneRect(painter.windowWidth, painter.windowHeight, painter.panelShown, 0);
  ASSERT_TRUE(paintAt(session, painter, pane.x + pane.width / 2, pane.y + pane.height / 2));
  const int cx = static_cast<int>(painter.pointerX);
  const int cy = static_cast<int>(painter.pointerY);
  ASSERT_TRUE(updatePaneViews(session));
  EXPECT_FALSE(updatePaneViews(session));  // nothing more to make

  const FIELD_2D& after = session.panes[0].pyramid().level(0);
  EXPECT_EQ(after(cx, cy), 1.0f);
  const CELL_BOX changed = session.panes[0].changedSince(seenByWatcher);
  EXPECT_FALSE(changed.empty());
  for (int y = 0; y < after.yRes(); y++) {
    for (int x = 0; x < after.xRes(); x++) {
      const bool inside = x >= changed.x0 && x < changed.x1 && y >= changed.y0 && y < changed.y1;
      if (!inside) {
        ASSERT_EQ(after(x, y), before(x, y)) << x << ", " << y << " changed outside the box";
      }
    }
  }
  EXPECT_LE(changed.x1 - changed.x0, 3);  // the brush's cells, not the whole view
  EXPECT_LE(changed.y1 - changed.y0, 3);
  EXPECT_EQ(session.panes[0].changedSince(seenByPainter).x0, changed.x0);
  EXPECT_TRUE(session.panes[0].changedSince(session.panes[0].revision()).empty());
  // the spectrum pane followed the stroke too
  EXPECT_GT(session.panes[1].revision(), 1);
}

// A front end that has not looked for longer than the changes kept is told
// the whole view changed.
TEST(SessionFrontEnds, AViewerLongAwayRedrawsEverything) {
  EXPLORER_SESSION session;
  adoptLopsided(session, 30, 20);
  updatePaneViews(session);
  const long seen = session.panes[0].revision();
  for (int i = 0; i < 100; i++) {
    // each round of 20 cells paints them the other value: every stroke changes a cell
    ASSERT_TRUE(session.model.paint(3 + i % 20, 4, 0.5, static_cast<float>((i / 20) % 2)));
    ASSERT_TRUE(updatePaneViews(session));
  }
  ASSERT_EQ(session.panes[0].revision(), seen + 100);
  const CELL_BOX all = session.panes[0].changedSince(seen);
  EXPECT_EQ(all.x0, 0);
  EXPECT_EQ(all.y0, 0);
  EXPECT_EQ(all.x1, 30);
  EXPECT_EQ(all.y1, 20);
}

}  // namespace
