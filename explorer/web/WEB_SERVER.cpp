/*
 * Takes the command line's server from its checks to its exit status. The token, the framing
 * setting and the web folder are settled first, then the address is bound, then the session is
 * loaded, and only after that is the link printed and the loop entered. runSession blocks until
 * the hub stops, so what follows it is the shutdown.
 */
#include "WEB_SERVER.h"

#include <csignal>
#include <cstdio>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>

#include "EXPLORER_SESSION.h"
#include "SESSION_START.h"
#include "WEB_FOLDER.h"
#include "WEB_FRAMING.h"
#include "WEB_HUB.h"
#include "WEB_RUN.h"
#include "WEB_TOKEN.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;

int runServer(const EXPLORER_OPTIONS& options, const std::string& programPath) {
  std::string token, reason;
  if (!sessionToken(token, reason)) {
    std::fprintf(stderr, "fieldexplorer: %s\n", reason.c_str());
    return 2;
  }
  std::string frameAncestors;
  if (!framingFromEnvironment(frameAncestors, reason)) {
    std::fprintf(stderr, "fieldexplorer: %s\n", reason.c_str());
    return 2;
  }
  std::string looked;
  const std::string root = findWebFolder(programPath, looked);
  if (root.empty()) {
    std::printf(" Cannot serve: no web folder with the page's index.html (looked in %s)\n",
                looked.c_str());
    return 1;
  }
  net::io_context io(1);
  // from the start: a signal while the picture loads ends the run as soon as it serves
  net::signal_set signals(io, SIGINT, SIGTERM);
  tcp::acceptor acceptor(io);
  // bound before the picture is read: a taken port is said at once
  const bool ipv6 = options.serveHost.find(':') != std::string::npos;
  // An IPv6 literal needs brackets before a port: ::1 on port 8080 prints as [::1]:8080, while
  // listenOn is given the bare form.
  const std::string host = ipv6 ? "[" + options.serveHost + "]" : options.serveHost;
  if (!listenOn(acceptor, options.serveHost, options.servePort, reason)) {
    std::printf(" Cannot serve on %s:%d: %s\n", host.c_str(), options.servePort, reason.c_str());
    return 1;
  }

  // static: a stack's readers are stopped at exit before the formats go
  static EXPLORER_SESSION session;
  std::string fileToLoad;
  if (!startSession(session, options, programPath, false, fileToLoad) ||
      !finishSessionStart(session, options)) {
    return 1;
  }
  // Asked of the socket and not of the options: with port 0 the system picks the port, and the
  // link has to carry the one picked.
  const tcp::endpoint bound = acceptor.local_endpoint();
  std::printf(" Serving on http://%s:%d/?token=%s\n", host.c_str(), bound.port(), token.c_str());
  if (!bound.address().is_loopback()) {
    std::printf(
        " The token is the only guard of this session on %s: rather keep the default 127.0.0.1 "
        "and tunnel: ssh -L %d:localhost:%d %s\n",
        options.serveHost.c_str(), bound.port(), bound.port(), options.serveHost.c_str());
  }
  // Output to a pipe is held in a buffer, so without this flush a program waiting for the link
  // might not see it while the loop runs.
  std::fflush(stdout);

  const WEB_SITE site{root, token, frameAncestors};
  runSession(io, acceptor, session, site, [&signals](WEB_HUB& hub) {
    signals.async_wait([&hub](boost::system::error_code error, int) {
      // A cancelled wait also calls this handler, with an error set; only a real signal may reach
      // the hub.
      if (!error) {
        hub.stop();
      }
    });
  });

  // The session is static, so returning would not release its stack; it is let go here.
  session.stack.reset();
  std::printf(" Stopped serving\n");
  std::fflush(stdout);
  return 0;
}
