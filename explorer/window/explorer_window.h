// The explorer's window: GLUT and its callbacks, with the Dear ImGui panel
// drawn over the two panes. Returns the process's exit status. Given a
// loading under way, the window opens at once and shows its progress,
// leaving the model alone until the loading has finished.
#ifndef EXPLORER_WINDOW_H
#define EXPLORER_WINDOW_H

#include "EXPLORER_STATE.h"
#include "MODEL_LOADING.h"

int runExplorerWindow(EXPLORER_STATE& state, const char* programName, BACKGROUND_LOAD* loading);

#endif
