// The explorer's window: GLUT and its callbacks, with the Dear ImGui panel
// drawn over the two panes. Returns the process's exit status.
#ifndef EXPLORER_WINDOW_H
#define EXPLORER_WINDOW_H

#include "EXPLORER_STATE.h"

int runExplorerWindow(EXPLORER_STATE& state, const char* programName);

#endif
