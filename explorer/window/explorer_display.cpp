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
  FIELD_2D values;   // the view as computed, before the pyramid takes it
  CELL_BOX changed;  // level-0 cells changed since the tiles were last told
  PANE_TILES tiles;
};

PANE panes[2];

// Remakes the pane's pyramid when its view changed; the box of cells that
// changed waits for the tiles (an edit colours and uploads only the tiles
// over the cells it changed: a painted stroke touches a few rows of the
// picture).
bool updateView(PANE& pane, EXPLORER_STATE& state, VIEW view, VIEW_RANGE& range) {
  const EXPLORER_MODEL::VIEW_STAMP stamp = state.model.viewStamp(view);
  if (pane.made && pane.stamp == stamp && pane.view == view) {
    return false;
  }
  state.model.computeView(view, pane.values, range);
  pane.changed = pane.changed.joined(pane.pyramid.replace(pane.values, poolingOfView(view)));
  pane.stamp = stamp;
  pane.view = view;
  pane.made = true;
  return true;
}

// Brings the tiles the pane shows up to date: panning uploads only the
// tiles that come on screen.
bool updateTiles(PANE& pane, EXPLORER_STATE& state, int index) {
  const COLORMAP map = mapForView(pane.view, state.mapGiven, state.map);
  bool remade = false;
  pane.tiles.invalidate(pane.changed);
  pane.changed = CELL_BOX();
  if (pane.map != map) {
    pane.tiles.invalidateAll();
    pane.map = map;
    remade = true;
  }
  const PANE_RECT rect = paneRect(state.windowWidth, state.windowHeight, state.panelShown, index);
  // a view of its own size (the spectrogram) is stretched over the field
  pane.tiles.prepare(pane.pyramid, map, rect, state.camera, state.model.xRes(), state.model.yRes());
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

bool updatePaneViews(EXPLORER_STATE& state) {
  const bool space = updateView(panes[0], state, state.spaceView, state.spaceRange);
  const bool spectrum = updateView(panes[1], state, state.spectrumView, state.spectrumRange);
  return space || spectrum;
}

bool updatePaneTextures(EXPLORER_STATE& state) {
  bool remade = updatePaneViews(state);
  for (int index = 0; index < 2; index++) {
    remade = updateTiles(panes[index], state, index) || remade;
  }
  return remade;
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
