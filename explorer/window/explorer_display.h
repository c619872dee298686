// Drawing the explorer's panes: each pane's view is computed from the model
// when it or its settings changed and kept with its levels of detail
// (VIEW_PYRAMID.h, pooled as VIEW_POOLING.h says); the tiles of the level the
// zoom needs that lie on screen are coloured through the view's map and
// uploaded (PANE_TILES), then drawn with square cells as the camera says.
#ifndef EXPLORER_DISPLAY_H
#define EXPLORER_DISPLAY_H

#include "EXPLORER_STATE.h"

// Brings both panes' views (their pyramids) up to date, without GL: what
// updatePaneTextures does first, which a loading thread can do beforehand.
// True when a pane was remade.
bool updatePaneViews(EXPLORER_STATE& state);
// Brings both panes' views and the textures on screen up to date; call
// with the GL context current. True when a pane was remade.
bool updatePaneTextures(EXPLORER_STATE& state);
// Draws both panes into the current viewport (the whole window).
void drawPanes(const EXPLORER_STATE& state);
void releasePaneTextures();

#endif
