#include "PANE_VIEW.h"

#include <algorithm>

#include "FILE_LEVEL_VIEWS.h"

namespace {

// The views of a field at least twice this many cells across are first
// made from the coarsest level still this many cells across, and up: a
// pane of up to that many pixels needs no finer one, and making the whole
// view, several times the work (and the memory), waits until a closer look
// asks for it.
const int kCoarseSide = 2048;

// Changes kept for front ends that look less often than the view changes.
const size_t kKeptChanges = 64;

}  // namespace

int coarseLevelOf(int xRes, int yRes) {
  const int side = std::max(xRes, yRes);
  int level = 0;
  while (side >= 2 * kCoarseSide && levelSide(side, level + 1) >= kCoarseSide) {
    level++;
  }
  return level;
}

bool PANE_VIEW::updateStrokeRows(const EXPLORER_MODEL& model, VIEW view, const VIEW_STAMP& stamp,
                                 CELL_BOX& changed) {
  const int xRes = model.xRes();
  const int yRes = model.yRes();
  if (!_made || _view != view || _pyramid.finestMade() != 0 || _pyramid.xRes() != xRes ||
      _pyramid.yRes() != yRes) {
    return false;
  }
  VIEW_STAMP others = _stamp;
  others.picture = stamp.picture;
  if (others != stamp) {
    return false;  // more than the picture changed
  }
  const CELL_BOX box = model.paintedSince(_stamp.picture);
  const bool whole = box.x0 == 0 && box.y0 == 0 && box.x1 == xRes && box.y1 == yRes;
  if (box.empty() || whole || !computeViewRows(model, view, box.y0, box.y1, _rows)) {
    return false;
  }
  changed = _pyramid.replaceRows(_rows, box.y0, box);
  return true;
}

bool PANE_VIEW::update(const EXPLORER_MODEL& model, VIEW view, int wantedLevel,
                       const SPACE_SCALE& scale) {
  const VIEW_STAMP stamp = viewStamp(model, view);
  const SPACE_SCALE drawnWith = viewTakesScale(view) ? scale : SPACE_SCALE();
  const bool scaled = !drawnWith.isDefault();
  const bool current = _made && _stamp == stamp && _view == view && _scale == drawnWith;
  if (current && (wantedLevel < 0 || _pyramid.finestMade() <= wantedLevel)) {
    return false;
  }
  CELL_BOX changed;
  if (scaled) {
    // the limits may move with any cell: the whole view, scaled
    computeView(model, view, _values, _range);
    _ticks.clear();
    _scaleProblem.clear();
    applySpaceScale(drawnWith, _values, _range, _ticks, _scaleProblem);
    changed = _pyramid.replace(_values, poolingOfView(view));
  } else if (current || _scale != drawnWith || !updateStrokeRows(model, view, stamp, changed)) {
    _ticks.clear();
    _scaleProblem.clear();
    const POOLING pooling = poolingOfView(view);
    const int xRes = model.xRes();
    const int yRes = model.yRes();
    const int coarse = coarseLevelOf(xRes, yRes);
    // A smaller field seen zoomed out gets the levels from the one drawn up
    // for a view that changes everywhere with a stroke (the magnitude): its
    // level 0 is made when a closer look needs it. The picture keeps its
    // level 0, which a stroke changes in a few rows.
    const int first = coarse > 0 ? coarse : (view == VIEW::PICTURE ? 0 : std::max(0, wantedLevel));
    if (!current && first > 0 && (wantedLevel < 0 || wantedLevel >= first) &&
        computeViewLevel(model, view, first, _values, _range)) {
      changed = _pyramid.startAt(_values, first, xRes, yRes, pooling);
    } else {
      computeView(model, view, _values, _range);
      changed = _pyramid.replace(_values, pooling);
    }
    // the levels a multiscale file holds, in place of those pooled here
    if (takeFileLevels(model, view, _range, _pyramid)) {
      changed = CELL_BOX{0, 0, xRes, yRes};
    }
  }
  _stamp = stamp;
  made(view, changed, drawnWith);
  return true;
}

void PANE_VIEW::made(VIEW view, const CELL_BOX& changed, const SPACE_SCALE& scale) {
  _view = view;
  _scale = scale;
  _made = true;
  _revision++;
  _changes.emplace_back(_revision, changed);
  while (_changes.size() > kKeptChanges) {
    _changes.pop_front();
  }
}

void PANE_VIEW::show(FIELD_2D& values, const VIEW_RANGE& range, VIEW view) {
  const CELL_BOX changed = _pyramid.replace(values, poolingOfView(view));
  _stamp = VIEW_STAMP();  // the model's view is made again when asked for
  _range = range;
  _ticks.clear();
  _scaleProblem.clear();
  made(view, changed, SPACE_SCALE());  // shown as given, unscaled
}

CELL_BOX PANE_VIEW::changedSince(long since) const {
  if (since >= _revision) {
    return CELL_BOX();
  }
  if (_changes.empty() || _changes.front().first > since + 1) {
    return CELL_BOX{0, 0, _pyramid.xRes(), _pyramid.yRes()};
  }
  CELL_BOX box;
  for (const auto& change : _changes) {
    if (change.first > since) {
      box = box.joined(change.second);
    }
  }
  return box;
}
