// The run every served session shares, whichever program hosts it (the
// --serve front end, or the Python module's servers): binding the
// listening address, and running the hub, the listener and the session's
// live and playback timers on an io_context until the hub stops it.
#ifndef WEB_RUN_H
#define WEB_RUN_H

#include <functional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "EXPLORER_SESSION.h"
#include "WEB_HTTP.h"

class WEB_HUB;

// Binds and listens on HOST:PORT (a literal or a name; PORT 0 a free one);
// false with the reason.
bool listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, int port,
              std::string& reason);

// Serves `session` to the connections `acceptor` takes until the hub stops
// (a page's quit, or hub.stop()); `started` is called with the hub before
// the loop runs, on the calling thread, which then owns the session.
void runSession(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor& acceptor,
                EXPLORER_SESSION& session, const WEB_SITE& site,
                const std::function<void(WEB_HUB&)>& started);

#endif
