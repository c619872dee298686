// WEB_HTTP_SESSION: one TCP connection's HTTP requests, read with a limit
// of kLargestRequestHead bytes on the request line and headers (431, then
// the connection closes) and kRequestSeconds to arrive; each answered as
// WEB_HTTP.h says, kept alive when the page asks, or handed over as a
// WebSocket (WEB_SOCKET.h) when it is an upgrade the server accepts. It
// holds one of the hub's connection places until it ends or hands it over.
#ifndef WEB_HTTP_SESSION_H
#define WEB_HTTP_SESSION_H

#include <memory>
#include <optional>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "WEB_HTTP.h"
#include "WEB_OUTBOX.h"

class WEB_HUB;

const unsigned kLargestRequestHead = 8192;
const int kRequestSeconds = 10;

class WEB_HTTP_SESSION : public std::enable_shared_from_this<WEB_HTTP_SESSION> {
 public:
  WEB_HTTP_SESSION(boost::asio::ip::tcp::socket&& socket, std::unique_ptr<CONNECTION_PLACE> place,
                   WEB_HUB& hub, const WEB_SITE& site);
  void start() { read(); }

 private:
  void read();
  void onRead(boost::beast::error_code error);
  void write(bool keepAlive);
  void shutdown();

  boost::beast::tcp_stream _stream;
  std::unique_ptr<CONNECTION_PLACE> _place;
  WEB_HUB& _hub;
  const WEB_SITE& _site;
  boost::beast::flat_buffer _buffer;
  std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> _parser;
  WEB_RESPONSE _response;
};

#endif
