// EXPLORER_MEMORY: the bytes a cell of the picture costs the explorer, for
// the size check before a picture is read. What the model holds depends on
// what is asked of it: every run holds the picture and its half spectrum;
// the parts a view or an option needs (the view table's MODEL_PART: the
// mask, the filtered field, the analysed spectrum, the periodic plus smooth
// decomposition) only once asked for; the window its panes' views and
// textures on top. The figures are peak resident sizes measured at 4096^2
// and 8192^2 (GNU time's maximum resident size, and the window's VmHWM once
// it has drawn), rounded up.
#ifndef EXPLORER_MEMORY_H
#define EXPLORER_MEMORY_H

#include "EXPLORER_OPTIONS.h"

// Every run: the picture (float), the half spectrum (complex double, half
// the cells), one view's values while it is written (float), and the
// decoder's rows while the file is read.
const long long kBaseBytesPerCell = 20;
// The window's two panes: their views, colour rows and textures.
const long long kWindowPanesBytesPerCell = 28;

// What a run of these options holds a cell: headless, what its saves, its
// profile and its analysis need; in the window, what its first views and
// the filter, mask and analysis it starts with need, and its panes.
long long explorerBytesPerCell(const EXPLORER_OPTIONS& options);

// The window's figure when no options are known (a picture read again).
long long windowBytesPerCell();

#endif
