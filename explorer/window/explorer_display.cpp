#include "explorer_display.h"

#include <GL/gl.h>

#include "COLORMAP.h"
#include "SESSION_VIEWS.h"
#include "VIEW_TABLE.h"
#include "pane_tiles.h"

namespace {

// What the window has of a pane of the session.
struct PANE {
  PANE_TILES tiles;
  COLORMAP map = COLORMAP::GREY;
  long drawnRevision = 0;  // of the session's view, when its tiles were last told
  int wanted = -1;         // the level the tiles last asked for (-1: none yet)
};

PANE panes[2];

// Brings the tiles the pane shows up to date: an edit colours and uploads
// only the tiles over the cells it changed, panning only the tiles that
// come on screen.
bool updateTiles(PANE& pane, const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer,
                 int index) {
  const PANE_VIEW& view = session.panes[index];
  const COLORMAP map = mapForView(view.view(), session.mapGiven, session.map);
  bool remade = false;
  pane.tiles.invalidate(view.changedSince(pane.drawnRevision));
  pane.drawnRevision = view.revision();
  if (pane.map != map) {
    pane.tiles.invalidateAll();
    pane.map = map;
    remade = true;
  }
  const PANE_RECT rect =
      paneRect(viewer.windowWidth, viewer.windowHeight, viewer.panelShown, index);
  // a view of its own size (the spectrogram) is stretched over the field
  pane.tiles.prepare(view.pyramid(), map, rect, viewer.camera, session.model.xRes(),
                     session.model.yRes());
  pane.wanted = pane.tiles.wantedLevel();
  // drawn coarser than the zoom asks: its finer levels are made next
  return remade || view.pyramid().finestMade() > pane.wanted;
}

void drawPane(const PANE& pane, const EXPLORER_VIEWER& viewer, int index) {
  const PANE_RECT rect =
      paneRect(viewer.windowWidth, viewer.windowHeight, viewer.panelShown, index);
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect.x, viewer.windowHeight - (rect.y + rect.height), rect.width, rect.height);
  pane.tiles.draw(rect, viewer.camera);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

bool updatePaneTextures(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer) {
  const int wanted[2] = {panes[0].wanted, panes[1].wanted};
  bool remade = updatePaneViews(session, wanted);
  for (int index = 0; index < 2; index++) {
    remade = updateTiles(panes[index], session, viewer, index) || remade;
  }
  return remade;
}

void drawPanes(const EXPLORER_SESSION&, const EXPLORER_VIEWER& viewer) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, viewer.windowWidth, viewer.windowHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  drawPane(panes[0], viewer, 0);
  drawPane(panes[1], viewer, 1);
}

void releasePaneTextures() {
  for (PANE& pane : panes) {
    pane.tiles.release();
  }
}
