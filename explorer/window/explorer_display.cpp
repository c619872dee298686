#include "explorer_display.h"

#include <GL/gl.h>

#include <algorithm>

#include "COLORMAP.h"
#include "SAVED_VIEWS.h"
#include "VIEW_POOLING.h"
#include "VIEW_PYRAMID.h"
#include "pane_tiles.h"

namespace {

// The views of a field at least twice this many cells across are first
// made from the coarsest level still this many cells across, and up: a
// pane of up to that many pixels needs no finer one, and making the whole
// view, several times the work (and the memory), waits until a closer look
// asks for it.
const int kCoarseSide = 2048;

int coarseLevelOf(int xRes, int yRes) {
  const int side = std::max(xRes, yRes);
  int level = 0;
  while (side >= 2 * kCoarseSide && levelSide(side, level + 1) >= kCoarseSide) {
    level++;
  }
  return level;
}

struct PANE {
  // what the pyramid was made from
  EXPLORER_MODEL::VIEW_STAMP stamp;
  VIEW view = VIEW::PICTURE;
  COLORMAP map = COLORMAP::GREY;
  bool made = false;
  VIEW_PYRAMID pyramid;
  FIELD_2D values;   // the view as computed, before the pyramid takes it
  FIELD_2D rows;     // a stroke's rows of the view, likewise
  CELL_BOX changed;  // level-0 cells changed since the tiles were last told
  PANE_TILES tiles;
  int wanted = -1;  // the level the tiles last asked for (-1: none yet)
};

PANE panes[2];

// A stroke's rows of the view made again alone, when the stroke is all that
// changed it and the view's other cells stay (the picture's): true when
// done.
bool updateStrokeRows(PANE& pane, EXPLORER_STATE& state, VIEW view,
                      const EXPLORER_MODEL::VIEW_STAMP& stamp) {
  const int xRes = state.model.xRes();
  const int yRes = state.model.yRes();
  if (!pane.made || pane.view != view || pane.pyramid.finestMade() != 0 ||
      pane.pyramid.xRes() != xRes || pane.pyramid.yRes() != yRes) {
    return false;
  }
  EXPLORER_MODEL::VIEW_STAMP others = pane.stamp;
  others.picture = stamp.picture;
  if (others != stamp) {
    return false;  // more than the picture changed
  }
  const CELL_BOX box = state.model.paintedSince(pane.stamp.picture);
  const bool whole = box.x0 == 0 && box.y0 == 0 && box.x1 == xRes && box.y1 == yRes;
  if (box.empty() || whole || !state.model.computeViewRows(view, box.y0, box.y1, pane.rows)) {
    return false;
  }
  pane.changed = pane.changed.joined(pane.pyramid.replaceRows(pane.rows, box.y0, box));
  pane.stamp = stamp;
  return true;
}

// Remakes the pane's pyramid when its view changed, or makes its finer
// levels when the zoom asks for one it has not made; the box of cells that
// changed waits for the tiles (an edit colours and uploads only the tiles
// over the cells it changed: a painted stroke touches a few rows of the
// picture). A big field seen whole gets only its coarse levels.
bool updateView(PANE& pane, EXPLORER_STATE& state, VIEW view, VIEW_RANGE& range) {
  const EXPLORER_MODEL::VIEW_STAMP stamp = state.model.viewStamp(view);
  const bool current = pane.made && pane.stamp == stamp && pane.view == view;
  if (current && (pane.wanted < 0 || pane.pyramid.finestMade() <= pane.wanted)) {
    return false;
  }
  if (!current && updateStrokeRows(pane, state, view, stamp)) {
    return true;
  }
  const POOLING pooling = poolingOfView(view);
  const int xRes = state.model.xRes();
  const int yRes = state.model.yRes();
  const int coarse = coarseLevelOf(xRes, yRes);
  // A smaller field seen zoomed out gets the levels from the one drawn up
  // for a view that changes everywhere with a stroke (the magnitude): its
  // level 0 is made when a closer look needs it. The picture keeps its
  // level 0, which a stroke changes in a few rows.
  const int first = coarse > 0 ? coarse : (view == VIEW::PICTURE ? 0 : std::max(0, pane.wanted));
  if (!current && first > 0 && (pane.wanted < 0 || pane.wanted >= first) &&
      state.model.computeViewLevel(view, first, pane.values, range)) {
    pane.changed =
        pane.changed.joined(pane.pyramid.startAt(pane.values, first, xRes, yRes, pooling));
  } else {
    state.model.computeView(view, pane.values, range);
    pane.changed = pane.changed.joined(pane.pyramid.replace(pane.values, pooling));
  }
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
  pane.wanted = pane.tiles.wantedLevel();
  // drawn coarser than the zoom asks: its finer levels are made next
  return remade || pane.pyramid.finestMade() > pane.wanted;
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
