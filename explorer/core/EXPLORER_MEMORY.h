// EXPLORER_MEMORY: the bytes a cell of the picture costs the explorer, for
// the size check before a picture is read. What the model holds depends on
// what is asked of it: every run holds the picture and its half spectrum;
// the mask, the filtered field, the analysed spectrum and the periodic plus
// smooth decomposition only once a view or an option needs them; the window
// its panes' views and textures on top. The figures are peak resident sizes
// measured at 4096^2 and 8192^2 (GNU time's maximum resident size, and the
// window's VmHWM once it has drawn), rounded up.
#ifndef EXPLORER_MEMORY_H
#define EXPLORER_MEMORY_H

#include "EXPLORER_OPTIONS.h"

// Every run: the picture (float), the half spectrum (complex double, half
// the cells), one view's values while it is written (float), and the
// decoder's rows while the file is read.
const long long kBaseBytesPerCell = 20;
// The mask's weights (float), made once a view or the filter needs them.
const long long kMaskBytesPerCell = 4;
// The filtered field: weighted half spectrum, its inverse in doubles, the
// filter's half table and the filtered cells (the filtered and difference
// views), and the mask.
const long long kFilterBytesPerCell = 26 + kMaskBytesPerCell;
// The filter's weights at every cell, and the mask (the mask and weighted
// views).
const long long kWeightsBytesPerCell = 4 + kMaskBytesPerCell;
// The windowed field and its spectrum (--window, the windowed view).
const long long kWindowedBytesPerCell = 16;
// The periodic and smooth parts in doubles, the solve's transforms and the
// periodic part's spectrum (--periodic-smooth, the periodic and smooth views).
const long long kPeriodicSmoothBytesPerCell = 64;
// The window's two panes: their views, colour rows and textures.
const long long kWindowPanesBytesPerCell = 28;

// What a run of these options holds a cell: headless, what its saves, its
// profile and its analysis need; in the window, what its first views and
// the filter, mask and analysis it starts with need, and its panes.
long long explorerBytesPerCell(const EXPLORER_OPTIONS& options);

// The window's figure when no options are known (a picture read again).
long long windowBytesPerCell();

#endif
