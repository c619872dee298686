// WEB_HUB: the server's middle, on the one thread that owns the session: it
// counts the connections (kMostConnections at once), keeps the pages'
// WebSockets by client number and is the driver's outbox to them, hands
// each page's messages to the session driver (closing that page's
// connection alone, with the reason on standard error, when one is bad),
// sends the state at most kStatesASecond times a second, and stops the
// server: `stopped` to every page, their connections closed, then the loop.
#ifndef WEB_HUB_H
#define WEB_HUB_H

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "EXPLORER_SESSION.h"
#include "WEB_OUTBOX.h"
#include "WEB_SESSION_DRIVER.h"
#include "WEB_SOCKET.h"

const int kMostConnections = 128;
const int kStatesASecond = 60;

class WEB_HUB : public WEB_OUTBOX, public WEB_SOCKET_OWNER {
 public:
  WEB_HUB(boost::asio::io_context& io, EXPLORER_SESSION& session);

  // A connection's place among the kMostConnections; null when all are
  // taken (or the server stops).
  std::unique_ptr<CONNECTION_PLACE> admit();

  // A WebSocket that has shaken hands: its client number.
  int opened(const std::shared_ptr<WEB_SOCKET>& socket) override;
  void closed(int client) override;
  // A text message from the page.
  void received(int client, const std::string& text) override;
  // Something changed the session outside the pages (a live or playback
  // frame): a state follows.
  void changed();
  // The state now, if one is due.
  void stateNow();

  WEB_SESSION_DRIVER& driver() override { return _driver; }
  bool stopping() const override { return _stopping; }
  // Says `stopped` to every page and closes their connections; the loop
  // stops once all are closed, or after a grace for pages that do not answer.
  void stop();

  void send(int client, WEB_FRAME frame) override;
  void tilesWaiting(int client) override;
  void viewReplaced(int client, int pane) override;

 private:
  // After anything the pages or the clock did: stop on quit, else a state
  // when one is due, no sooner than 1/kStatesASecond after the last.
  void afterEvent();
  void finishStop();

  boost::asio::io_context& _io;
  WEB_SESSION_DRIVER _driver;
  std::map<int, std::weak_ptr<WEB_SOCKET>> _sockets;
  int _nextClient = 1;
  std::shared_ptr<int> _connections = std::make_shared<int>(0);
  boost::asio::steady_timer _stateTimer;
  bool _stateScheduled = false;
  std::chrono::steady_clock::time_point _lastState;
  bool _stopping = false;
  boost::asio::steady_timer _stopTimer;
};

#endif
