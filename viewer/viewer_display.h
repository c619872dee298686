// Drawing the window: the idle pass that uploads the shown field as the
// texture, the display pass that draws it with the optional grid and value
// readout, and the bitmap text helper. Needs the GLUT window's GL context.
#ifndef VIEWER_DISPLAY_H
#define VIEWER_DISPLAY_H

#include <string>

#include "FIELD_2D.h"

void glutIdle();
void updateTexture(const FIELD_2D& shown);
void glutDisplay();
void drawGrid();
void printGlString(std::string text);

#endif
