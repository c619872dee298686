/*
 * Joins the pages' sockets to the session driver, in both directions, under the client numbers
 * handed out by opened. Events from the pages and the clock end in afterEvent, which either begins
 * the stop or arms one timer for the next state. Sockets are held weakly, so every use locks the
 * pointer first and skips a socket that has gone. Once _stopping is set it stays set: messages are
 * ignored, no place is given, and the last closed, or the grace timer, stops the loop.
 */
#include "WEB_HUB.h"

#include "WEB_STATE.h"

namespace websocket = boost::beast::websocket;

namespace {

// How long pages have to see `stopped` and close before the server ends anyway.
const auto kStopGrace = std::chrono::seconds(2);

}  // namespace

WEB_HUB::WEB_HUB(boost::asio::io_context& io, EXPLORER_SESSION& session)
    : _io(io), _driver(session, *this), _stateTimer(io), _stopTimer(io) {}

std::unique_ptr<CONNECTION_PLACE> WEB_HUB::admit() {
  if (_stopping || *_connections >= kMostConnections) {
    return nullptr;
  }
  return std::make_unique<CONNECTION_PLACE>(_connections);
}

int WEB_HUB::opened(const std::shared_ptr<WEB_SOCKET>& socket) {
  const int client = _nextClient++;
  // Entered before the driver hears of the client, so that a frame it sends during connect finds
  // its socket.
  _sockets[client] = socket;
  _driver.connect(client);
  return client;
}

void WEB_HUB::closed(int client) {
  _sockets.erase(client);
  _driver.disconnect(client);
  if (_stopping && _sockets.empty()) {
    finishStop();
  }
}

void WEB_HUB::received(int client, const std::string& text) {
  if (_stopping) {
    return;
  }
  std::string reason;
  if (!_driver.receive(client, text, reason)) {
    const auto found = _sockets.find(client);
    if (found != _sockets.end()) {
      if (const auto socket = found->second.lock()) {
        socket->close(websocket::close_code::policy_error, reason, true);
      }
    }
  }
  afterEvent();
}

void WEB_HUB::changed() {
  _driver.changed();
  afterEvent();
}

void WEB_HUB::afterEvent() {
  if (_stopping) {
    return;
  }
  if (_driver.quitting()) {
    stop();
    return;
  }
  // One wait serves all changes made while it is pending: they go out together in the state it
  // sends.
  if (_stateScheduled || !_driver.stateDue()) {
    return;
  }
  _stateScheduled = true;
  // At 60 a second the gap is 1000000 / 60 = 16666 microseconds: with the last state 5 ms ago the
  // timer waits about 11.7 ms, and with a time already past it fires at once.
  _stateTimer.expires_at(_lastState + std::chrono::microseconds(1000000 / kStatesASecond));
  _stateTimer.async_wait([this](boost::system::error_code error) {
    // Cleared on a cancelled wait too, or no later state could be scheduled.
    _stateScheduled = false;
    if (!error && !_stopping) {
      stateNow();
    }
  });
}

void WEB_HUB::stateNow() {
  _lastState = std::chrono::steady_clock::now();
  _driver.sendState();
}

void WEB_HUB::stop() {
  if (_stopping) {
    return;
  }
  // Set before the sockets are closed, since closed finishes the stop only when it sees this flag.
  _stopping = true;
  _stateTimer.cancel();
  const std::string stopped = stoppedMessage();
  // Walks a copy, because a closed that comes during the loop erases from _sockets and would
  // invalidate the iterator.
  for (const auto& entry : std::map<int, std::weak_ptr<WEB_SOCKET>>(_sockets)) {
    if (const auto socket = entry.second.lock()) {
      socket->close(websocket::close_code::going_away, "the server stops", false, stopped);
    }
  }
  // With no socket left no further closed would come to finish the stop, so it is done here.
  if (_sockets.empty()) {
    finishStop();
    return;
  }
  _stopTimer.expires_after(kStopGrace);
  _stopTimer.async_wait([this](boost::system::error_code error) {
    // finishStop cancels this timer, and the cancelled wait arrives with an error, so it does not
    // finish a second time.
    if (!error) {
      finishStop();
    }
  });
}

void WEB_HUB::finishStop() {
  _stopTimer.cancel();
  _io.stop();
}

void WEB_HUB::send(int client, WEB_FRAME frame) {
  const auto found = _sockets.find(client);
  if (found != _sockets.end()) {
    if (const auto socket = found->second.lock()) {
      socket->send(std::move(frame));
    }
  }
}

void WEB_HUB::tilesWaiting(int client) {
  const auto found = _sockets.find(client);
  if (found != _sockets.end()) {
    if (const auto socket = found->second.lock()) {
      socket->pull();
    }
  }
}

void WEB_HUB::viewReplaced(int client, int pane) {
  const auto found = _sockets.find(client);
  if (found != _sockets.end()) {
    if (const auto socket = found->second.lock()) {
      socket->dropOvertaken(pane);
    }
  }
}
