#include "explorer_display.h"

#include <GL/gl.h>

#include "COLORMAP.h"
#include "SAVED_VIEWS.h"
#include "VIEW_POOLING.h"
#include "VIEW_PYRAMID.h"
#include "pane_tiles.h"

namespace {

struct PANE {
  // what the pyramid was made from
  EXPLORER_MODEL::VIEW_STAMP stamp;
  VIEW view = VIEW::PICTURE;
  COLORMAP map = COLORMAP::GREY;
  bool made = false;
  VIEW_PYRAMID pyramid;
  FIELD_2D values;  // the view as computed, before the pyramid takes it
  PANE_TILES tiles;
};

PANE panes[2];

// Remakes the pane's pyramid when its view changed, then brings the tiles
// the pane shows up to date: an edit colours and uploads only the tiles
// over the cells it changed (a painted stroke touches a few rows of the
// picture), and panning only the tiles that come on screen.
bool update(PANE& pane, EXPLORER_STATE& state, int index, VIEW view, VIEW_RANGE& range) {
  const COLORMAP map = mapForView(view, state.mapGiven, state.map);
  const EXPLORER_MODEL::VIEW_STAMP stamp = state.model.viewStamp(view);
  bool remade = false;
  if (!pane.made || pane.stamp != stamp || pane.view != view) {
    state.model.computeView(view, pane.values, range);
    pane.tiles.invalidate(pane.pyramid.replace(pane.values, poolingOfView(view)));
    pane.stamp = stamp;
    pane.view = view;
    pane.made = true;
    remade = true;
  }
  if (pane.map != map) {
    pane.tiles.invalidateAll();
    pane.map = map;
    remade = true;
  }
  const PANE_RECT rect = paneRect(state.windowWidth, state.windowHeight, state.panelShown, index);
  pane.tiles.prepare(pane.pyramid, map, rect, state.camera);
  return remade;
}

void drawPane(const PANE& pane, const EXPLORER_STATE& state, int index) {
  const PANE_RECT rect = paneRect(state.windowWidth, state.windowHeight, state.panelShown, index);
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect.x, state.windowHeight - (rect.y + rect.height), rect.width, rect.height);
  pane.tiles.draw(rect, state.camera);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

bool updatePaneTextures(EXPLORER_STATE& state) {
  const bool space = update(panes[0], state, 0, state.spaceView, state.spaceRange);
  const bool spectrum = update(panes[1], state, 1, state.spectrumView, state.spectrumRange);
  return space || spectrum;
}

void drawPanes(const EXPLORER_STATE& state) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, state.windowWidth, state.windowHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  drawPane(panes[0], state, 0);
  drawPane(panes[1], state, 1);
}

void releasePaneTextures() {
  for (PANE& pane : panes) {
    pane.tiles.release();
  }
}
