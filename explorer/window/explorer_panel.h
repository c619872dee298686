// The explorer's control panel, a Dear ImGui window on the left: the file
// shown, the views and colour maps, the colour bars with each pane's value
// range, the brush, the readout under the pointer, the messages and the keys.
#ifndef EXPLORER_PANEL_H
#define EXPLORER_PANEL_H

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"

// Builds the panel for this frame (between ImGui::NewFrame and Render).
void buildPanel(EXPLORER_SESSION& session, EXPLORER_VIEWER& viewer);

#endif
