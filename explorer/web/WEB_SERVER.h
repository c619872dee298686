// The --serve front end: one explorer session, with no window and no X
// display, served to web browsers (docs/web_protocol.md) over Boost.Beast
// on one thread that owns the session: every session call, the making of
// the panes' views and the encoding of tiles happen on it, between the
// asynchronous reads and writes of every page, so no page waits for another
// and no lock is needed. The live stream and a stack's playback run on its
// timers as the window's. SIGINT and SIGTERM end it as a page's `quit`
// does.
#ifndef WEB_SERVER_H
#define WEB_SERVER_H

#include <string>

#include "EXPLORER_OPTIONS.h"

// The program's exit status: 0 once stopped, 1 when the picture, the web
// folder or the address fails, 2 for a FIELDEXPLORER_TOKEN or
// FIELDEXPLORER_FRAME_ANCESTORS refused (WEB_FRAMING.h: who may frame it).
int runServer(const EXPLORER_OPTIONS& options, const std::string& programPath);

#endif
