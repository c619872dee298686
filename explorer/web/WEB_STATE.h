// The JSON messages a page is sent (docs/web_protocol.md). Above all the
// `state`: the session as a page draws it, its panes (view, map, pooling,
// range, revision, the pyramid's levels, the finest made), the colour maps'
// tables, the address fragment's session part, what was read, the frame
// and playback, the filter and analysis, the brushes, the live status, the
// radial profile and the messages. Then `readout`, `message`, `viewed` and
// `stopped`. Text from files (names, lines) that is not UTF-8 has its bad
// bytes replaced.
#ifndef WEB_STATE_H
#define WEB_STATE_H

#include <string>

#include "EXPLORER_SESSION.h"

// The state without what differs from page to page ("revision",
// "answered", "mapTables"): equal texts, nothing a page draws changed.
std::string stateBody(const EXPLORER_SESSION& session);

// The message a page is sent: the body with the state's revision, how many
// of the page's messages were handled, and the colour maps' tables when
// `withMaps` (the maps never change: a page gets them once).
std::string stateMessage(const std::string& body, long revision, long answered, bool withMaps);

std::string readoutMessage(int pane, const std::string& text);
std::string textMessage(const std::string& text);
std::string viewedMessage(int pane, long view, int level, long revision);
std::string stoppedMessage();

// Standard base64 (with '=' padding) of `size` bytes.
std::string base64(const unsigned char* bytes, size_t size);

#endif
