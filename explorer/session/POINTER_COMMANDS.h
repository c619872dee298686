// The session's pointer commands: a front end's pointer over its panes
// (EXPLORER_VIEWER.h: its camera and size lay them out, PANE_LAYOUT.h), the
// readout under it, and the strokes that paint the picture and the mask.
#ifndef POINTER_COMMANDS_H
#define POINTER_COMMANDS_H

#include <string>

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

// The readout of the viewer's pointer, one line; empty off the panes.
std::string pointerReadout(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer);
// Says it (`v`).
void printReadout(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer);

// Pointer at pixel (px, py) of the viewer: which pane and cell.
void pointAt(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, int px, int py);

// A paint stroke at pixel (px, py): paints the picture when it lies over
// the space pane. True when a cell changed.
bool paintAt(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, int px, int py);

// A mask stroke over the spectrum pane from pixel (px0, py0) to (px1, py1):
// stops, or with `pass` passes, the frequencies under the mask brush. False
// when the stroke starts off the spectrum pane.
bool paintMaskAt(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer, int px0, int py0, int px1,
                 int py1, bool pass);

#endif
