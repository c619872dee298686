// The view table: every view the explorer can show in a pane or save is one
// row of it, with its name, the pane it belongs to, its colour map, how it
// is pooled when drawn zoomed out, how it is made from the model (as a
// picture in [0, 1], as a coarse level alone, as values for a data file),
// what of the model it is made from, and what of the model it needs held,
// for the memory check. Code that needs "every view" walks the table.
//
// Pooling (VIEW_PYRAMID.h): a space view by the mean of the cells under a
// pixel (a fine pattern shows as its mean, no moire); a spectrum view by
// the largest value, so that an isolated peak stays visible at every zoom;
// the signed real and imaginary views by the value of largest magnitude
// (farthest from their zero at 0.5); the phase by the mean, which needs no
// other view.
#ifndef VIEW_TABLE_H
#define VIEW_TABLE_H

#include <string>

#include "COLORMAP.h"
#include "EXPLORER_MODEL.h"
#include "FIELD_2D.h"
#include "VIEW.h"
#include "VIEW_MAPS.h"
#include "VIEW_PYRAMID.h"

// What of the model a view is made from: its stamp takes these revisions.
enum MADE_FROM : unsigned {
  FROM_PICTURE = 1,
  FROM_FILTER = 2,
  FROM_ANALYSIS = 4,
  FROM_FRAMES = 8,  // the spectrogram and the frame shown
};

// What the model holds beyond the picture and its spectrum while a view or
// an option needs it.
enum class MODEL_PART { NONE, FILTERED, WEIGHTS, WINDOWED, DECOMPOSITION };

struct VIEW_INFO {
  VIEW view;
  const char* name;
  bool spectrumSide;  // shown in the right-hand pane
  COLORMAP defaultMap;
  POOLING pooling;
  unsigned madeFrom;  // MADE_FROM bits
  MODEL_PART part;
  // The view as values in [0, 1] of the field's size, and its range.
  void (*compute)(const EXPLORER_MODEL& model, FIELD_2D& out, VIEW_RANGE& range);
  // Level `level` of its pyramid made without the whole view; null for the
  // views a big field does not open with.
  void (*computeLevel)(const EXPLORER_MODEL& model, int level, FIELD_2D& out, VIEW_RANGE& range);
  // Its values for a data file whose first row is the top of the picture
  // or the bottom (VIEW_DATA.h).
  void (*computeData)(const EXPLORER_MODEL& model, bool firstRowAtTop, FIELD_2D& out);
  // Rows [y0, y1) of the view as compute makes them, into `rows` (the
  // field's width by y1 - y0), for a view whose other cells stay as they
  // were when those rows of the picture change (a stroke); false, with
  // nothing made, when they may not (a raw field's range may move). Null
  // for the views a stroke changes everywhere.
  bool (*computeRows)(const EXPLORER_MODEL& model, int y0, int y1, FIELD_2D& rows);
};

// Every view, space side first.
const VIEW_INFO* viewTable(int& count);
const VIEW_INFO& viewInfo(VIEW view);
bool viewFromName(const std::string& name, VIEW& view);
// "picture, filtered, ..."
std::string viewNames();
// The names of the views of one side.
std::string viewNamesOfSide(bool spectrumSide);
// The view after `view` among those of the same side, in the table's order.
VIEW nextViewOnSide(VIEW view, bool spectrumSide);

POOLING poolingOfView(VIEW view);
// The colour map a view is drawn with: the one given, else the view's own.
COLORMAP mapForView(VIEW view, bool mapGiven, COLORMAP given);

// What the view is made from now: equal stamps, the same view. A filter
// change leaves the spectrum views' stamps as they were, a stroke the mask
// view's.
using VIEW_STAMP = EXPLORER_MODEL::REVISIONS;
VIEW_STAMP viewStamp(const EXPLORER_MODEL& model, VIEW view);

// The rows' functions, for one view.
void computeView(const EXPLORER_MODEL& model, VIEW view, FIELD_2D& out, VIEW_RANGE& range);
// False, with nothing made, for a view without a level of its own.
bool computeViewLevel(const EXPLORER_MODEL& model, VIEW view, int level, FIELD_2D& out,
                      VIEW_RANGE& range);
void computeViewData(const EXPLORER_MODEL& model, VIEW view, bool firstRowAtTop, FIELD_2D& out);
// False, with nothing made, for a view without rows of its own (computeRows).
bool computeViewRows(const EXPLORER_MODEL& model, VIEW view, int y0, int y1, FIELD_2D& rows);

// The bytes a cell a part costs while it is held (peak resident sizes
// measured at 4096^2 and 8192^2, rounded up).
long long partBytesPerCell(MODEL_PART part);

#endif
