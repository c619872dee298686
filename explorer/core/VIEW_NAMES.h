// The views the explorer can show in a pane or save, by name, with the side
// they belong to and their default colour map.
#ifndef VIEW_NAMES_H
#define VIEW_NAMES_H

#include <string>

#include "COLORMAP.h"

enum class VIEW {
  PICTURE,
  FILTERED,
  DIFFERENCE,
  WINDOWED,
  PERIODIC,
  SMOOTH,
  MAGNITUDE,
  PHASE,
  REAL,
  IMAGINARY,
  MASK,
  WEIGHTED,
  SPECTROGRAM  // the radial profile of every frame of a stack (PROFILE_HISTORY.h)
};

struct VIEW_INFO {
  VIEW view;
  const char* name;
  bool spectrumSide;  // shown in the right-hand pane
  COLORMAP defaultMap;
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

#endif
