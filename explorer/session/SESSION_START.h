// Setting a session up as the command line asks: its panes' first views and
// colour map, then its picture: the first frame of a live stream, the frame
// of a stack asked for (several files, or a file of several frames), or the
// file alone (the default picture when none is given), with the mask,
// filter and analysis given; and the lines that say what was read. Each
// step prints its messages on standard output; a step that fails has
// printed why, and the program ends with status 1.
#ifndef SESSION_START_H
#define SESSION_START_H

#include <string>

#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_SESSION.h"

// Everything up to the picture. A front end that opens at once and shows
// the loading's progress (`loadLater`) gets a file alone back in
// `fileToLoad` instead of its being read here: it loads it itself
// (BACKGROUND_LOAD, MODEL_LOADING.h), with the options' mask, filter and
// analysis, and says what was read. False when a step failed.
bool startSession(EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options,
                  const std::string& programPath, bool loadLater, std::string& fileToLoad);

// Once the picture is there: a stack's or a live stream's mask, filter and
// analysis (a file alone had them from its loading), the playback rate,
// and the lines that say what the session shows. False when the mask
// cannot be read.
bool finishSessionStart(EXPLORER_SESSION& session, const EXPLORER_OPTIONS& options);

#endif
