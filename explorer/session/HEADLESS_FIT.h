// The power law fit of a headless --profile run (--fit A:B): worked out
// before anything is written, so that a range of too few bins writes
// nothing, and printed once the files are there.
#ifndef HEADLESS_FIT_H
#define HEADLESS_FIT_H

#include <string>

#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_SESSION.h"

// True with `line` the line to print ("slope -1.67 +- 0.02 over periods 4
// to 64"; empty without --fit); false with `error` when the range holds
// too few bins, or --fit or --compensate is given for a stack's profiles.
bool headlessFit(const EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options,
                 std::string& line, std::string& error);

#endif
