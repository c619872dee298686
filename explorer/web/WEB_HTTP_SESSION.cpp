/*
 * Runs one connection as a cycle: read starts an asynchronous read, onRead answers the request or
 * hands the connection over, and write sends the answer, then reads again or shuts down. The
 * handler of each pending operation holds a shared_ptr to the session, so the session lives as
 * long as an operation is pending and ends with the last one.
 */
#include "WEB_HTTP_SESSION.h"

#include <chrono>

#include "WEB_HUB.h"
#include "WEB_SOCKET.h"

namespace beast = boost::beast;
namespace http = beast::http;

WEB_HTTP_SESSION::WEB_HTTP_SESSION(boost::asio::ip::tcp::socket&& socket,
                                   std::unique_ptr<CONNECTION_PLACE> place, WEB_HUB& hub,
                                   const WEB_SITE& site)
    : _stream(std::move(socket)), _place(std::move(place)), _hub(hub), _site(site) {}

void WEB_HTTP_SESSION::read() {
  // A Beast parser takes a single message, so each request gets a new one; _buffer is kept, as it
  // may already hold bytes of the next request.
  _parser.emplace();
  _parser->header_limit(kLargestRequestHead);
  // A request that announces a body fails with the parser's body_limit error and is answered 400
  // in onRead.
  _parser->body_limit(0);
  _stream.expires_after(std::chrono::seconds(kRequestSeconds));
  auto self = shared_from_this();
  http::async_read(_stream, _buffer, *_parser,
                   [self](beast::error_code error, size_t) { self->onRead(error); });
}

void WEB_HTTP_SESSION::onRead(beast::error_code error) {
  if (error == http::error::header_limit) {
    errorAnswer(http::status::request_header_fields_too_large, _response);
    write(false);
    return;
  }
  // Only errors of the HTTP parser's category get an answer; the two excluded mean the page
  // closed, between requests or within one. Timeouts and socket errors have other categories and
  // go to the plain shutdown below.
  if (error && error.category() == http::make_error_code(http::error::end_of_stream).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message) {
    errorAnswer(http::status::bad_request, _response);  // a request the parser refused
    write(false);
    return;
  }
  if (error) {
    shutdown();  // gone, or silent too long
    return;
  }
  WEB_REQUEST request = _parser->release();
  if (answerRequest(_site, request, _response)) {
    // The stream and the place move to the WebSocket; no operation is started here, so the session
    // ends once this handler returns.
    std::make_shared<WEB_SOCKET>(std::move(_stream), std::move(_place), _hub)
        ->start(std::move(request));
    return;
  }
  write(_response.keep_alive());
}

void WEB_HTTP_SESSION::write(bool keepAlive) {
  _response.keep_alive(keepAlive);
  _stream.expires_after(std::chrono::seconds(kRequestSeconds));
  auto self = shared_from_this();
  http::async_write(_stream, _response, [self, keepAlive](beast::error_code error, size_t) {
    if (error || !keepAlive) {
      self->shutdown();
      return;
    }
    self->read();
  });
}

void WEB_HTTP_SESSION::shutdown() {
  beast::error_code ignored;
  _stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  _stream.close();
}
