// Drawing the session's panes in the window: the session keeps each pane's
// view with its levels of detail up to date (PANE_VIEW.h); the window
// uploads the tiles of the level its zoom needs that lie on screen,
// coloured through the view's map (PANE_TILES), again only over the cells
// that changed since it last drew, and draws them with square cells as its
// camera says.
#ifndef EXPLORER_DISPLAY_H
#define EXPLORER_DISPLAY_H

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

// Brings both panes' views and the textures on screen up to date; call
// with the GL context current. True when a pane was remade.
bool updatePaneTextures(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer);
// Draws both panes into the current viewport (the whole window).
void drawPanes(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer);
void releasePaneTextures();

#endif
