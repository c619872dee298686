#include "PANE_VIEW.h"

#include <algorithm>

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

bool PANE_VIEW::update(const EXPLORER_MODEL& model, VIEW view, int wantedLevel) {
  const VIEW_STAMP stamp = viewStamp(model, view);
  const bool current = _made && _stamp == stamp && _view == view;
  if (current && (wantedLevel < 0 || _pyramid.finestMade() <= wantedLevel)) {
    return false;
  }
  const POOLING pooling = poolingOfView(view);
  const int xRes = model.xRes();
  const int yRes = model.yRes();
  const int coarse = coarseLevelOf(xRes, yRes);
  CELL_BOX changed;
  if (!current && coarse > 0 && (wantedLevel < 0 || wantedLevel >= coarse) &&
      computeViewLevel(model, view, coarse, _values, _range)) {
    changed = _pyramid.startAt(_values, coarse, xRes, yRes, pooling);
  } else {
    computeView(model, view, _values, _range);
    changed = _pyramid.replace(_values, pooling);
  }
  _stamp = stamp;
  _view = view;
  _made = true;
  _revision++;
  _changes.emplace_back(_revision, changed);
  while (_changes.size() > kKeptChanges) {
    _changes.pop_front();
  }
  return true;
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
