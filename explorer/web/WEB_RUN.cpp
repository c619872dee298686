/*
 * Opens the listening socket and runs the server's loop. listenOn must have succeeded before
 * runSession is given the acceptor. The hub, the listener and both timers are locals of
 * runSession, and the handlers refer to them, so they last for the whole run. Two repeating
 * timers, one for live data and one for playback, tell the hub when the session has changed.
 */
#include "WEB_RUN.h"

#include <boost/asio/steady_timer.hpp>

#include "SESSION_CLOCK.h"
#include "WEB_HUB.h"
#include "WEB_LISTENER.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Calls `tick` again after the milliseconds it gives, until the hub stops.
void repeat(net::steady_timer& timer, WEB_HUB& hub, std::function<unsigned()> tick, unsigned wait) {
  timer.expires_after(std::chrono::milliseconds(wait));
  // The timer and the hub are held by reference and must outlive the wait; tick is copied into
  // each handler.
  timer.async_wait([&timer, &hub, tick](boost::system::error_code error) {
    if (!error && !hub.stopping()) {
      // tick runs first and its result becomes the next wait, so the time it takes adds to the
      // interval.
      repeat(timer, hub, tick, tick());
    }
  });
}

}  // namespace

bool listenOn(tcp::acceptor& acceptor, const std::string& host, int port, std::string& reason) {
  boost::system::error_code error;
  tcp::endpoint endpoint;
  // A numeric address is used directly; otherwise the host is looked up as a name and the first
  // endpoint found is taken.
  const net::ip::address address = net::ip::make_address(host, error);
  if (!error) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(acceptor.get_executor());
    const auto found = resolver.resolve(host, std::to_string(port), error);
    if (error || found.empty()) {
      reason = "cannot find " + host + (error ? ": " + error.message() : "");
      return false;
    }
    endpoint = found.begin()->endpoint();
  }
  // The steps stop at the first error, and their order matters: the socket must be open to take an
  // option, and reuse_address must be set before bind to have effect.
  if (acceptor.open(endpoint.protocol(), error) ||
      acceptor.set_option(tcp::acceptor::reuse_address(true), error) ||
      acceptor.bind(endpoint, error) ||
      acceptor.listen(net::socket_base::max_listen_connections, error)) {
    reason = error.message();
    return false;
  }
  return true;
}

void runSession(net::io_context& io, tcp::acceptor& acceptor, EXPLORER_SESSION& session,
                const WEB_SITE& site, const std::function<void(WEB_HUB&)>& started) {
  WEB_HUB hub(io, session);
  WEB_LISTENER listener(acceptor, hub, site);
  listener.start();
  net::steady_timer live(io), playback(io);
  if (session.live.active()) {
    repeat(
        live, hub,
        [&hub, &session] {
          if (pollLive(session)) {
            hub.changed();
          }
          return kLivePollMilliseconds;
        },
        kLivePollMilliseconds);
  }
  PLAYBACK_CLOCK clock;
  repeat(
      playback, hub,
      [&hub, &clock, &session] {
        const PLAYBACK_TICK tick = clock.tick(session);
        // Newly filled profiles call for a state only while the spectrogram is on view; a shown
        // frame always does.
        if (tick.frameShown || (tick.profileFilled && session.spectrumView == VIEW::SPECTROGRAM)) {
          hub.changed();
        }
        return tick.waitMilliseconds;
      },
      0);
  // Called before the loop runs, so no handler has run yet and no connection has been taken.
  started(hub);
  // Blocks until the hub's finishStop stops the loop.
  io.run();
}
