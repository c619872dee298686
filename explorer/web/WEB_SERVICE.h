// WEB_SERVICE: a served session inside a host process (the Python module's
// fieldviewer.serve): the session on a picture handed over in memory (no
// file), served from a thread of its own that owns the session from then
// on, until stop() or a page's quit. It takes no signals: those stay the
// host's (a notebook kernel's interrupt, for one). Its token is made as
// the program's is (WEB_TOKEN.h).
#ifndef WEB_SERVICE_H
#define WEB_SERVICE_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "EXPLORER_OPTIONS.h"
#include "EXPLORER_SESSION.h"
#include "FIELD_FILE.h"
#include "WEB_HTTP.h"

class WEB_HUB;

struct WEB_SERVICE_PLACE {
  std::string host = "127.0.0.1";
  int port = 0;                // 0: a free one
  std::string webFolder;       // the page's files (holding index.html)
  std::string frameAncestors;  // who may frame the page (WEB_FRAMING.h)
};

class WEB_SERVICE {
 public:
  WEB_SERVICE() = default;
  ~WEB_SERVICE() { stop(); }
  WEB_SERVICE(const WEB_SERVICE&) = delete;
  WEB_SERVICE& operator=(const WEB_SERVICE&) = delete;

  // Sets the session up on `picture` (named `name`) with the options' views,
  // colour map, mask, filter and analysis (a file, a stack or a live stream
  // among them is refused), binds the place and starts serving; once only.
  // False with the reason, serving nothing.
  bool start(LOADED_FIELD&& picture, const std::string& name, const EXPLORER_OPTIONS& options,
             const WEB_SERVICE_PLACE& place, std::string& reason);

  int port() const { return _port; }
  const std::string& token() const { return _site.token; }
  // True from start() until stopped (by stop() or a page's quit).
  bool running() const { return _running.load(); }
  // Tells the pages `stopped`, closes them and waits for the thread; from
  // any thread but the service's, any number of times.
  void stop();

 private:
  EXPLORER_SESSION _session;  // before the loop: outlives what the loop still holds
  boost::asio::io_context _io{1};
  boost::asio::ip::tcp::acceptor _acceptor{_io};
  WEB_SITE _site;
  int _port = 0;
  WEB_HUB* _hub = nullptr;  // set on the thread before its loop runs
  bool _started = false;
  std::atomic<bool> _running{false};
  std::mutex _stopping;
  std::thread _thread;
};

#endif
