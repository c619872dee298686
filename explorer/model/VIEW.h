// VIEW: the views the explorer can show in a pane or save. Everything else
// a view is (its name, pane, colour map, pooling, how it is made and saved,
// what it costs a cell) stands in its row of the view table (VIEW_TABLE.h).
#ifndef VIEW_H
#define VIEW_H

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

#endif
