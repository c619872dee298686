// The session's messages: each command reports what it did as console lines,
// printed on standard output and kept for the panel (and any front end).
#ifndef SESSION_MESSAGES_H
#define SESSION_MESSAGES_H

#include <string>

#include "EXPLORER_SESSION.h"

// Prints a line on standard output (a leading blank, flushed) and keeps it
// for the panel.
void say(EXPLORER_SESSION& session, const std::string& line);

#endif
