// The explorer's window: a front end over one session (EXPLORER_SESSION.h),
// GLUT and its callbacks with the Dear ImGui panel drawn over the two panes.
// It sets the session up as the command line asks; a field alone loads on a
// thread of its own while the window opens at once and shows its progress.
// Returns the process's exit status.
#ifndef EXPLORER_WINDOW_H
#define EXPLORER_WINDOW_H

#include "EXPLORER_OPTIONS.h"

int runExplorerWindow(const EXPLORER_OPTIONS& options, const char* programName);

#endif
