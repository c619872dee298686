// The session's panes brought up to date: what a front end asks for before
// it draws. Each pane's view (PANE_VIEW.h) is made again only when what it
// shows changed, its finer levels when a front end's zoom asks for them.
#ifndef SESSION_VIEWS_H
#define SESSION_VIEWS_H

#include "EXPLORER_SESSION.h"

// Both panes: the views the session shows now, down to the levels the
// front end wants (-1 each, or no array: none asked for yet). True when a
// pane's cells changed.
bool updatePaneViews(EXPLORER_SESSION& session, const int* wantedLevels = nullptr);

// The view a pane shows (0 space, 1 spectrum).
VIEW paneViewOf(const EXPLORER_SESSION& session, int pane);

#endif
