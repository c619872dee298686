/*
 * Drives one page's connection from handshake to end as a chain of asynchronous steps. The read
 * side hands one text at a time to the hub and reads again once it has been handled. The write
 * side sends the front of the queue, and each finished write pulls more tiles and starts the next.
 * Closing sets a flag that refuses new frames, lets what is left of the queue go out, then sends
 * the close frame; end() tells the hub once.
 */
#include "WEB_SOCKET.h"

#include <chrono>
#include <cstdio>

#include "WEB_MESSAGE.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// A reason can quote what a page sent: in the log and in the close frame
// (which must be UTF-8, of at most 123 bytes) only printable ASCII of it.
std::string plain(const std::string& reason, size_t most) {
  std::string text = reason.substr(0, most);
  for (char& c : text) {
    if (c < 0x20 || c > 0x7e) {
      c = '?';
    }
  }
  return text;
}

void logClosed(const std::string& reason) {
  std::fprintf(stderr, " Closed a connection: %s\n", plain(reason, 200).c_str());
  std::fflush(stderr);
}

}  // namespace

// The place is held until the socket is destroyed, not just until end(). The hub is kept by
// reference, so it must outlive the socket.
WEB_SOCKET::WEB_SOCKET(beast::tcp_stream&& stream, std::unique_ptr<CONNECTION_PLACE> place,
                       WEB_SOCKET_OWNER& hub)
    : _ws(std::move(stream)), _place(std::move(place)), _hub(hub) {}

void WEB_SOCKET::start(WEB_REQUEST request) {
  // the WebSocket keeps its own time: the handshakes and pings
  beast::get_lowest_layer(_ws).expires_never();
  websocket::stream_base::timeout timeout;
  // Beast applies this limit to the closing handshake too, so a page that does not answer the
  // close frame is not waited for without end.
  timeout.handshake_timeout = std::chrono::seconds(10);
  timeout.idle_timeout = std::chrono::seconds(kIdleSeconds);
  timeout.keep_alive_pings = true;
  _ws.set_option(timeout);
  _ws.read_message_max(kLargestMessageBytes);
  // Each handler holds self, which keeps the socket alive while its operation is pending. The
  // socket must already be owned by a shared_ptr, or this throws.
  auto self = shared_from_this();
  _ws.async_accept(request, [self](beast::error_code error) {
    if (error) {
      self->end();
      return;
    }
    // The hub may have begun to stop during the handshake. _client is still 0 here, so end()
    // reports no client that was not opened.
    if (self->_hub.stopping()) {
      self->close(websocket::close_code::going_away, "the server stops", false);
      return;
    }
    self->_client = self->_hub.opened(self);
    self->read();
  });
}

void WEB_SOCKET::read() {
  auto self = shared_from_this();
  _ws.async_read(_buffer, [self](beast::error_code error, size_t) { self->onRead(error); });
}

void WEB_SOCKET::onRead(beast::error_code error) {
  if (error) {
    std::string reason;
    if (error == websocket::error::message_too_big) {
      reason = "a message over 8 KiB";
    } else if (error == beast::error::timeout) {
      reason = "no answer for " + std::to_string(kIdleSeconds) + " s";
    } else if (error != websocket::error::closed && error != net::error::operation_aborted &&
               error != net::error::eof && error != net::error::connection_reset) {
      reason = error.message();
    }
    // Once this side is closing, read errors are expected, and a fault was logged by close().
    if (!reason.empty() && !_closing) {
      logClosed(reason);
    }
    end();
    return;
  }
  if (_closing) {
    return;
  }
  if (!_ws.got_text()) {
    close(websocket::close_code::policy_error, "a binary message", true);
    return;
  }
  const std::string text = beast::buffers_to_string(_buffer.data());
  // Emptied before the next read, which appends to the buffer.
  _buffer.consume(_buffer.size());
  _hub.received(_client, text);
  // Handling the text may have closed or ended the socket, and then no read may follow.
  if (!_closing && !_ended) {
    read();
  }
}

void WEB_SOCKET::push(WEB_FRAME frame) {
  if (frame.kind == FRAME_KIND::STATE) {
    // the newer state goes last, after what was queued before it; an older
    // one not yet being written goes
    for (size_t i = _writing ? 1 : 0; i < _queue.size(); i++) {
      // Each push of a state removes the one waiting, so at most one is found.
      if (_queue[i].kind == FRAME_KIND::STATE) {
        _queue.erase(_queue.begin() + static_cast<long>(i));
        break;
      }
    }
  }
  if (frame.kind == FRAME_KIND::TILE) {
    _queuedTileBytes += frame.bytes.size();
  }
  _queue.push_back(std::move(frame));
  if (_queue.size() > kMostQueuedFrames) {
    close(websocket::close_code::policy_error, "a page that does not keep up", true);
  }
}

void WEB_SOCKET::send(WEB_FRAME frame) {
  if (_closing || _ended) {
    return;
  }
  push(std::move(frame));
  write();
}

void WEB_SOCKET::pull() {
  if (_closing || _ended || _client == 0) {
    return;
  }
  // The limit is tested before each tile, so the last one pulled may pass it: with one byte less
  // than the limit waiting, a whole tile is still added.
  while (_queuedTileBytes < kQueuedTileBytes && !_closing) {
    WEB_FRAME frame;
    if (!_hub.driver().nextTileFrame(_client, frame)) {
      break;
    }
    push(std::move(frame));
  }
  write();
}

void WEB_SOCKET::dropOvertaken(int pane) {
  for (size_t i = _writing ? 1 : 0; i < _queue.size();) {
    const WEB_FRAME& frame = _queue[i];
    const bool ofPane = frame.tile.pane == pane;
    if (ofPane && frame.kind == FRAME_KIND::TILE &&
        !_hub.driver().tileWanted(_client, frame.tile)) {
      // The driver is told before the erase, which ends the life of what `frame` refers to.
      _hub.driver().tileDropped(_client, frame.tile);
      _queuedTileBytes -= frame.bytes.size();
      _queue.erase(_queue.begin() + static_cast<long>(i));
    } else if (ofPane && frame.kind == FRAME_KIND::VIEWED) {
      _queue.erase(_queue.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}

void WEB_SOCKET::write() {
  if (_writing || _ended) {
    return;
  }
  if (_queue.empty()) {
    if (_closing) {
      closeNow();
    }
    return;
  }
  // Beast allows one message write at a time; the flag holds back other calls until onWrite().
  _writing = true;
  WEB_FRAME& frame = _queue.front();
  _ws.binary(frame.binary());
  auto self = shared_from_this();
  _ws.async_write(net::buffer(frame.bytes),
                  [self](beast::error_code error, size_t) { self->onWrite(error); });
}

void WEB_SOCKET::onWrite(beast::error_code error) {
  _writing = false;
  if (error || _ended) {
    end();
    return;
  }
  if (_queue.front().kind == FRAME_KIND::TILE) {
    _queuedTileBytes -= _queue.front().bytes.size();
  }
  _queue.pop_front();
  pull();
  // While closing, pull() returns at once, so this call sends the last text or the close frame. If
  // pull() began a write, it does nothing.
  write();
}

void WEB_SOCKET::close(websocket::close_code code, const std::string& reason, bool fault,
                       const std::string& lastText) {
  if (_closing || _ended) {
    return;
  }
  _closing = true;
  if (fault) {
    logClosed(reason);
  }
  _closeReason = websocket::close_reason(code, plain(reason, 120));
  // The front stays while it is being written, because async_write still reads its bytes.
  while (_queue.size() > (_writing ? 1u : 0u)) {
    _queue.pop_back();
  }
  _queuedTileBytes =
      _writing && _queue.front().kind == FRAME_KIND::TILE ? _queue.front().bytes.size() : 0;
  if (!lastText.empty()) {
    WEB_FRAME frame;
    frame.bytes = lastText;
    // Queued directly, since send() refuses frames once _closing is set.
    _queue.push_back(std::move(frame));
  }
  write();
}

void WEB_SOCKET::closeNow() {
  // When a push inside pull() closes the socket, pull() still calls write() afterwards; the second
  // arrival must not start another close.
  if (_ended || _closeSent) {
    return;
  }
  _closeSent = true;
  auto self = shared_from_this();
  _ws.async_close(_closeReason, [self](beast::error_code) { self->end(); });
}

void WEB_SOCKET::end() {
  if (_ended) {
    return;
  }
  // Set before the stream is closed: that cancels the pending operations, whose handlers come back
  // to end() and must find it done.
  _ended = true;
  // whatever is still under way on it ends now
  beast::get_lowest_layer(_ws).close();
  if (_client != 0) {
    _hub.closed(_client);
  }
}
