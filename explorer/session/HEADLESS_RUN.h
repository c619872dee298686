// The headless run (--save, --profile): the session set up as the command
// line asks, every view asked for written beside its target and all renamed
// once whole (SAVED_VIEWS.h, STACK_SAVES.h for a stack), and what was
// written said on standard output. No window, no display.
#ifndef HEADLESS_RUN_H
#define HEADLESS_RUN_H

#include <string>

#include "EXPLORER_OPTIONS.h"

// The program's exit status: 0 when every file was written, 1 otherwise
// (with the message naming the culprit).
int runHeadless(const EXPLORER_OPTIONS& options, const std::string& programPath);

#endif
