// WEB_SOCKET: one page's WebSocket (Boost.Beast). It reads text messages of
// at most kLargestMessageBytes and hands them to the hub; a larger one, a
// binary one or one the driver refuses closes it (1009 or 1008). It writes
// one frame at a time from its queue, never blocking the session's thread:
// a newer state replaces one not yet written, tiles are pulled from the
// driver only while less than kQueuedTileBytes wait (so a slow page is sent
// no more than it takes, and a newer view drops the tiles it no longer
// asks for), and a page that lets kMostQueuedFrames pile up, or does not
// answer pings within kIdleSeconds, is closed.
#ifndef WEB_SOCKET_H
#define WEB_SOCKET_H

#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "WEB_HTTP.h"
#include "WEB_OUTBOX.h"
#include "WEB_SESSION_DRIVER.h"

class WEB_SOCKET;

// What a page's WebSocket answers to (the hub, WEB_HUB.h).
class WEB_SOCKET_OWNER {
 public:
  virtual ~WEB_SOCKET_OWNER() = default;
  virtual bool stopping() const = 0;
  // Shaken hands: the page's client number.
  virtual int opened(const std::shared_ptr<WEB_SOCKET>& socket) = 0;
  virtual void closed(int client) = 0;
  virtual void received(int client, const std::string& text) = 0;
  virtual WEB_SESSION_DRIVER& driver() = 0;
};

const size_t kQueuedTileBytes = size_t(1) << 20;
const size_t kMostQueuedFrames = 4096;
const int kIdleSeconds = 30;

class WEB_SOCKET : public std::enable_shared_from_this<WEB_SOCKET> {
 public:
  // Takes the connection an upgrade request came on, and its place among
  // the hub's connections.
  WEB_SOCKET(boost::beast::tcp_stream&& stream, std::unique_ptr<CONNECTION_PLACE> place,
             WEB_SOCKET_OWNER& hub);

  void start(WEB_REQUEST request);
  void send(WEB_FRAME frame);
  // Tiles from the driver while the queue has room.
  void pull();
  // Queued tiles (and `viewed`) of the pane the driver no longer wants sent.
  void dropOvertaken(int pane);
  // Closes with `code` and `reason` once the frame being written is out,
  // dropping the others, after `lastText` when it is given. A page's
  // fault is logged on standard error (" Closed a connection: REASON").
  void close(boost::beast::websocket::close_code code, const std::string& reason, bool fault,
             const std::string& lastText = "");

 private:
  void read();
  void onRead(boost::beast::error_code error);
  void write();
  void onWrite(boost::beast::error_code error);
  // The connection is gone: the hub forgets it.
  void end();
  void push(WEB_FRAME frame);
  void closeNow();

  boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
  std::unique_ptr<CONNECTION_PLACE> _place;
  WEB_SOCKET_OWNER& _hub;
  int _client = 0;
  boost::beast::flat_buffer _buffer;
  std::deque<WEB_FRAME> _queue;
  size_t _queuedTileBytes = 0;
  bool _writing = false;
  bool _closing = false;
  bool _ended = false;
  bool _closeSent = false;
  boost::beast::websocket::close_reason _closeReason;
};

#endif
