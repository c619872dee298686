// PANE_VIEW: the view one pane of the session shows, kept up to date with
// the model: its values with their levels of detail (VIEW_PYRAMID, pooled as
// the view table says) and its range. It is made again only when what the
// view is made from changed, and its finer levels only when a front end's
// zoom asks for them; a big field seen whole gets only its coarse levels.
//
// Several front ends may draw one pane: each keeps the revision it last
// drew and asks for the cells changed since (an edit recolours only the
// tiles over the cells it changed: a painted stroke touches a few rows).
#ifndef PANE_VIEW_H
#define PANE_VIEW_H

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "EXPLORER_MODEL.h"
#include "FIELD_2D.h"
#include "SPACE_SCALE.h"
#include "VIEW.h"
#include "VIEW_MAPS.h"
#include "VIEW_PYRAMID.h"
#include "VIEW_TABLE.h"

class PANE_VIEW {
 public:
  // Brings the pane up to date for `view` of the model, with its levels
  // down to `wantedLevel` (-1: none asked for yet, the coarse ones of a big
  // field do). True when its cells changed. When strokes are all that
  // changed a view whose other cells stay (the picture's), only their rows
  // are made again, and only their box counts as changed; a view a stroke
  // changes everywhere (the magnitude) of a field seen zoomed out is made
  // from the level drawn up. A space view is drawn through `scale`
  // (SPACE_SCALE.h); any scale but the default one makes the whole view
  // each time, its limits being those of all its cells.
  bool update(const EXPLORER_MODEL& model, VIEW view, int wantedLevel,
              const SPACE_SCALE& scale = SPACE_SCALE());

  // Shows `values` (view values in [0, 1], NaN missing) as `view` instead
  // of a view of the model: a volume's slices. `values` gets the old
  // level 0 back.
  void show(FIELD_2D& values, const VIEW_RANGE& range, VIEW view);

  bool made() const { return _made; }
  VIEW view() const { return _view; }
  const VIEW_PYRAMID& pyramid() const { return _pyramid; }
  const VIEW_RANGE& range() const { return _range; }
  // The colour bar's marks of a scaled view (none without a scale), and
  // why the scale asked for could not be applied ("" when it was).
  const std::vector<SCALE_TICK>& ticks() const { return _ticks; }
  const std::string& scaleProblem() const { return _scaleProblem; }
  // Grows with every change of its cells.
  long revision() const { return _revision; }
  // The level-0 cells changed after revision `since`: the whole view when
  // that is older than the changes kept.
  CELL_BOX changedSince(long since) const;

 private:
  // The view is now `view`, drawn with `scale`, its level-0 cells in
  // `changed` new.
  void made(VIEW view, const CELL_BOX& changed, const SPACE_SCALE& scale);
  // The strokes' rows of the view made again alone into the pyramid, the
  // box they changed into `changed`: true when done.
  bool updateStrokeRows(const EXPLORER_MODEL& model, VIEW view, const VIEW_STAMP& stamp,
                        CELL_BOX& changed);

  VIEW_STAMP _stamp;
  VIEW _view = VIEW::PICTURE;
  bool _made = false;
  VIEW_PYRAMID _pyramid;
  FIELD_2D _values;  // the view as computed, before the pyramid takes it
  FIELD_2D _rows;    // a stroke's rows of the view, likewise
  VIEW_RANGE _range;
  SPACE_SCALE _scale;  // the scale the view was drawn through
  std::vector<SCALE_TICK> _ticks;
  std::string _scaleProblem;
  long _revision = 0;
  std::deque<std::pair<long, CELL_BOX>> _changes;  // the latest last
};

// The level a big field's views are first made at (0 for a field small
// enough to be made whole).
int coarseLevelOf(int xRes, int yRes);

#endif
